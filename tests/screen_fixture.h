// Helpers for tests that look at the device's screen.
#pragma once

#include <string>
#include <vector>

#include "device/screen.h"

// A rectangle of the screen as text, one string per row: '.' for colour 0, '#' for any other.
inline std::vector<std::string> picture(const Screen& screen, int x0, int y0, int w, int h) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string row;
        for (int x = x0; x < x0 + w; ++x)
            row += screen.pixels[y][x] == 0 ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

// How many pixels have a colour other than 0, and whether all of those have `colour`.
struct Lit {
    int count = 0;
    bool all_in_colour = true;
};

inline Lit litpixels(const Screen& screen, int colour) {
    Lit lit;
    for (const auto& row : screen.pixels)
        for (std::uint8_t p : row)
            if (p != 0) {
                ++lit.count;
                if (p != colour) lit.all_in_colour = false;
            }
    return lit;
}
