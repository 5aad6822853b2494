// Letterboxing and nearest-neighbour scaling of the screen into window pixels.
#include "raster/scale.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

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

// Where two pictures of one palette differ: the rows that differ, and the screen rectangle
// [left, right) x [top, bottom) holding every pixel that differs (empty when none does).
struct Difference {
    bool row[screen_height] = {};
    int left = screen_width, right = 0, top = screen_height, bottom = 0;
};

std::uint64_t word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The first x in [from, to) where the rows differ, else `to`; eight pixels at a time.
int firstdiffering(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = from;
    while (x + 8 <= to && word(a + x) == word(b + x))
        x += 8;
    while (x < to && a[x] == b[x])
        ++x;
    return x;
}

// One past the last x in [from, to) where the rows differ, else `from`.
int lastdiffering(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = to;
    while (x - 8 >= from && word(a + x - 8) == word(b + x - 8))
        x -= 8;
    while (x > from && a[x - 1] == b[x - 1])
        --x;
    return x;
}

// A row that differs is searched only beyond the columns already known to differ, so the cost
// after the first such row is the comparison plus the margins left and right of the figure.
void finddifference(const Screen& now, const Screen& before, Difference& d) {
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* a = now.pixels[y];
        const std::uint8_t* b = before.pixels[y];
        if (std::memcmp(a, b, screen_width) == 0) continue;
        d.row[y] = true;
        if (d.top == screen_height) d.top = y;
        d.bottom = y + 1;
        if (d.left > d.right) {  // the first row that differs
            d.left = firstdiffering(a, b, 0, screen_width);
            d.right = lastdiffering(a, b, d.left, screen_width);
            continue;
        }
        d.left = std::min(d.left, firstdiffering(a, b, 0, d.left));
        d.right = std::max(d.right, lastdiffering(a, b, d.right, screen_width));
    }
}

// The first of `size` window pixels (a row or a column of the picture) that shows screen pixel
// `screen_index` or a later one, of `screen_size`: pixel i shows i * screen_size / size.
int firstshowing(int screen_index, int screen_size, int size) {
    return static_cast<int>((static_cast<long long>(screen_index) * size + screen_size - 1) /
                            screen_size);
}

}  // namespace

WindowRect scalepicture(const Screen& screen, const Screen* previous, std::uint32_t* target,
                        int pitch, const Letterbox& box) {
    std::uint32_t colours[256];
    argbpalette(screen.palette, colours);
    Difference d;
    if (previous == nullptr || !samepalette(screen.palette, previous->palette)) {
        std::fill(std::begin(d.row), std::end(d.row), true);
        d.left = d.top = 0;
        d.right = screen_width;
        d.bottom = screen_height;
    } else {
        finddifference(screen, *previous, d);
    }
    WindowRect rect;
    if (d.top >= d.bottom) return rect;
    const int x0 = firstshowing(d.left, screen_width, box.w);
    const int x1 = firstshowing(d.right, screen_width, box.w);
    const int y0 = firstshowing(d.top, screen_height, box.h);
    const int y1 = firstshowing(d.bottom, screen_height, box.h);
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
            for (int x = d.left; x < d.right; ++x)
                *out++ = colours[source[x]];
            written_row = row;
        } else if (factor == 2) {
            const std::uint8_t* source = screen.pixels[row];
            for (int x = d.left; x < d.right; ++x, out += 2)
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
