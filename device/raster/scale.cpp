// Letterboxing and nearest-neighbour scaling of the screen into window pixels.
#include "raster/scale.h"

#include <algorithm>
#include <cstring>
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

RowSpan scalepicture(const Screen& screen, const Screen* previous, std::uint32_t* target, int pitch,
                     const Letterbox& box) {
    std::uint32_t colours[256];
    argbpalette(screen.palette, colours);
    const bool everything = previous == nullptr || !samepalette(screen.palette, previous->palette);
    // The screen column each window column shows.
    static thread_local std::vector<std::uint16_t> columns;
    columns.resize(static_cast<std::size_t>(box.w));
    for (int x = 0; x < box.w; ++x)
        columns[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>(static_cast<long long>(x) * screen_width / box.w);

    RowSpan band;
    int written_row = -1;  // the screen row the last window row written shows
    auto* base = reinterpret_cast<std::uint8_t*>(target);
    for (int y = 0; y < box.h; ++y) {
        const int row = static_cast<int>(static_cast<long long>(y) * screen_height / box.h);
        const std::uint8_t* source = screen.pixels[row];
        if (!everything &&
            std::memcmp(source, previous->pixels[row], sizeof screen.pixels[row]) == 0)
            continue;
        auto* out =
            reinterpret_cast<std::uint32_t*>(base + static_cast<long long>(box.y + y) * pitch) +
            box.x;
        if (row == written_row) {  // the row above shows the same screen row
            std::memcpy(out, reinterpret_cast<std::uint8_t*>(out) - pitch,
                        sizeof(std::uint32_t) * static_cast<std::size_t>(box.w));
        } else {
            for (int x = 0; x < box.w; ++x)
                out[x] = colours[source[columns[static_cast<std::size_t>(x)]]];
            written_row = row;
        }
        if (band.top == band.bottom) band.top = box.y + y;
        band.bottom = box.y + y + 1;
    }
    return band;
}
