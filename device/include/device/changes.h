// What differs between two pictures of the screen, for those that send or store only that part
// (the page's canvas, the GIF frames of render and of the page).
#pragma once

#include <cstdint>
#include <cstring>

#include "device/screen.h"

struct ScreenRect {
    int left, top, width, height;  // width 0: empty
};

// The smallest rectangle holding every pixel that differs between `was` and `now`; width 0 when
// none does. Whole rows are compared first, so an unchanged band above and below costs a memcmp
// a row.
inline ScreenRect changedrect(const std::uint8_t (&was)[screen_height][screen_width],
                              const std::uint8_t (&now)[screen_height][screen_width]) {
    int top = 0, bottom = screen_height - 1;
    while (top < screen_height && std::memcmp(was[top], now[top], screen_width) == 0)
        ++top;
    if (top == screen_height) return {0, 0, 0, 0};
    while (std::memcmp(was[bottom], now[bottom], screen_width) == 0)
        --bottom;
    int left = screen_width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        int x = 0;
        while (x < left && was[y][x] == now[y][x])
            ++x;
        if (x < left) left = x;
        x = screen_width - 1;
        while (x > right && was[y][x] == now[y][x])
            --x;
        if (x > right) right = x;
    }
    return {left, top, right - left + 1, bottom - top + 1};
}
