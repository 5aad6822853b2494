// Letterboxing and nearest-neighbour scaling of the screen into window pixels.
#include "raster/scale.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "raster/difference.h"
#include "raster/intmath.h"

Letterbox letterbox(int window_w, int window_h) {
    Letterbox box;
    window_w = std::max(window_w, 1);
    window_h = std::max(window_h, 1);
    if (static_cast<long long>(window_w) * screen_height <=
        static_cast<long long>(window_h) * screen_width) {
        box.w = window_w;
        box.h = std::max(
            1, static_cast<int>(static_cast<long long>(window_w) * screen_height / screen_width));
    } else {
        box.h = window_h;
        box.w = std::max(
            1, static_cast<int>(static_cast<long long>(window_h) * screen_width / screen_height));
    }
    box.x = (window_w - box.w) / 2;
    box.y = (window_h - box.h) / 2;
    return box;
}

int screencolumn(const Letterbox& box, int window_x) {
    return static_cast<int>(floordiv(std::int64_t{window_x - box.x} * screen_width, box.w));
}

int screenrow(const Letterbox& box, int window_y) {
    return static_cast<int>(floordiv(std::int64_t{window_y - box.y} * screen_height, box.h));
}

void argbpalette(const Rgb6 (&palette)[256], std::uint32_t (&argb)[256]) {
    const ShownPalette shown = shownpalette(palette);
    for (int i = 0; i < 256; ++i)
        argb[i] = 0xFF000000u | std::uint32_t{shown[i].r} << 16 | std::uint32_t{shown[i].g} << 8 |
                  shown[i].b;
}

namespace {

// The first of `size` window pixels (a row or a column of the picture) that shows screen pixel
// `screen_index` or a later one, of `screen_size`: pixel i shows i * screen_size / size.
int firstshowing(int screen_index, int screen_size, int size) {
    return static_cast<int>((static_cast<long long>(screen_index) * size + screen_size - 1) /
                            screen_size);
}

// Writes screen row `source`'s pixels [left, right) into a window row `factor` (1 or 2) times as
// wide, and into the row below too when `below` is not null. With `before` (the row shown last,
// under the same palette) only the pixels whose index differs from it are written: a window pixel
// left alone already shows its colour, and the memory the window system reads is written only
// where the picture changed, so the server's copy of the rest stays in its cache. Without it the
// row is written whole and copied below.
template <int factor>
void writerow(std::uint32_t* out, std::uint32_t* below, const std::uint8_t* source,
              const std::uint8_t* before, int left, int right, const std::uint32_t* colours) {
    if (before == nullptr) {
        std::uint32_t* at = out;
        for (int x = left; x < right; ++x, at += factor) {
            const std::uint32_t c = colours[source[x]];
            at[0] = c;
            if (factor == 2) at[1] = c;
        }
        if (below != nullptr)
            std::memcpy(below, out, sizeof(std::uint32_t) * factor * (right - left));
        return;
    }
    for (int x = differencedetail::firstdiffering(source, before, left, right); x < right;
         x = differencedetail::firstdiffering(source, before, x + 1, right)) {
        const std::uint32_t c = colours[source[x]];
        std::uint32_t* at = out + (x - left) * factor;
        at[0] = c;
        if (factor == 2) at[1] = c;
        if (below != nullptr) {
            std::uint32_t* under = below + (x - left) * factor;
            under[0] = c;
            if (factor == 2) under[1] = c;
        }
    }
}

}  // namespace

WindowRect scalepicture(const Screen& screen, const Screen* previous, std::uint32_t* target,
                        int pitch, const Letterbox& box, const ScreenArea& differs) {
    std::uint32_t colours[256];
    argbpalette(screen.palette, colours);
    Difference d;
    const bool same_palette = previous != nullptr && samepalette(screen.palette, previous->palette);
    if (!same_palette) {
        std::fill(std::begin(d.row), std::end(d.row), true);
        d.area = wholescreen;
    } else {
        finddifference(screen, *previous, differs, d);
    }
    WindowRect rect;
    if (d.area.empty()) return rect;
    const int x0 = firstshowing(d.area.left, screen_width, box.w);
    const int x1 = firstshowing(d.area.right, screen_width, box.w);
    const int y0 = firstshowing(d.area.top, screen_height, box.h);
    const int y1 = firstshowing(d.area.bottom, screen_height, box.h);
    auto* base = reinterpret_cast<std::uint8_t*>(target);
    auto windowrow = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(base + static_cast<long long>(box.y + y) * pitch) +
               box.x;
    };
    // In the common windows of the screen's own size and of twice it, each screen pixel that
    // changed is looked up once and written to its one or four window pixels.
    const int factor = box.w == screen_width && box.h == screen_height           ? 1
                       : box.w == 2 * screen_width && box.h == 2 * screen_height ? 2
                                                                                 : 0;
    if (factor != 0) {
        for (int row = d.area.top; row < d.area.bottom; ++row) {
            if (!d.row[row]) continue;
            const std::uint8_t* before = same_palette ? previous->pixels[row] : nullptr;
            std::uint32_t* out = windowrow(row * factor) + x0;
            if (factor == 1) {
                writerow<1>(out, nullptr, screen.pixels[row], before, d.area.left, d.area.right,
                            colours);
            } else {
                writerow<2>(out, windowrow(row * 2 + 1) + x0, screen.pixels[row], before,
                            d.area.left, d.area.right, colours);
            }
        }
        rect = {box.x + x0, box.y + y0, box.x + x1, box.y + y1};
        return rect;
    }

    // The screen column each window column of the rectangle shows.
    static thread_local std::vector<std::uint16_t> columns;
    columns.resize(static_cast<std::size_t>(std::max(x1 - x0, 0)));
    for (int x = x0; x < x1; ++x)
        columns[static_cast<std::size_t>(x - x0)] =
            static_cast<std::uint16_t>(static_cast<long long>(x) * screen_width / box.w);

    int written_row = -1;  // the screen row the last window row written shows
    for (int y = y0; y < y1; ++y) {
        const int row = static_cast<int>(static_cast<long long>(y) * screen_height / box.h);
        if (!d.row[row]) continue;
        std::uint32_t* out = windowrow(y) + x0;
        if (row == written_row) {  // the row above shows the same screen row
            std::memcpy(out, reinterpret_cast<std::uint8_t*>(out) - pitch,
                        sizeof(std::uint32_t) * columns.size());
        } else {
            const std::uint8_t* source = screen.pixels[row];
            for (std::size_t x = 0; x < columns.size(); ++x)
                out[x] = colours[source[columns[x]]];
            written_row = row;
        }
        if (rect.top == rect.bottom) rect.top = box.y + y;
        rect.bottom = box.y + y + 1;
    }
    if (rect.top < rect.bottom) {
        rect.left = box.x + x0;
        rect.right = box.x + x1;
    }
    return rect;
}
