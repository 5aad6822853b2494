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

}  // namespace

WindowRect scalepicture(const Screen& screen, const Screen* previous, std::uint32_t* target,
                        int pitch, const Letterbox& box, const ScreenArea& differs) {
    std::uint32_t colours[256];
    argbpalette(screen.palette, colours);
    Difference d;
    if (previous == nullptr || !samepalette(screen.palette, previous->palette)) {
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
    // The screen column each window column of the rectangle shows. In the common windows of
    // the screen's own width and of twice it, each screen pixel is simply looked up once and
    // written once or twice.
    const int factor = box.w == screen_width ? 1 : box.w == 2 * screen_width ? 2 : 0;
    static thread_local std::vector<std::uint16_t> columns;
    columns.resize(static_cast<std::size_t>(std::max(x1 - x0, 0)));
    for (int x = x0; x < x1 && factor == 0; ++x)
        columns[static_cast<std::size_t>(x - x0)] =
            static_cast<std::uint16_t>(static_cast<long long>(x) * screen_width / box.w);

    int written_row = -1;  // the screen row the last window row written shows
    auto* base = reinterpret_cast<std::uint8_t*>(target);
    for (int y = y0; y < y1; ++y) {
        const int row = static_cast<int>(static_cast<long long>(y) * screen_height / box.h);
        if (!d.row[row]) continue;
        auto* out =
            reinterpret_cast<std::uint32_t*>(base + static_cast<long long>(box.y + y) * pitch) +
            box.x + x0;
        if (row == written_row) {  // the row above shows the same screen row
            std::memcpy(out, reinterpret_cast<std::uint8_t*>(out) - pitch,
                        sizeof(std::uint32_t) * columns.size());
        } else if (factor == 1) {
            const std::uint8_t* source = screen.pixels[row];
            for (int x = d.area.left; x < d.area.right; ++x)
                *out++ = colours[source[x]];
            written_row = row;
        } else if (factor == 2) {
            const std::uint8_t* source = screen.pixels[row];
            for (int x = d.area.left; x < d.area.right; ++x, out += 2)
                out[0] = out[1] = colours[source[x]];
            written_row = row;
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
