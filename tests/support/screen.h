// Helpers for tests that look at the device's screen, and the fixture that opens it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/screen.h"

// The two ways the programs open the screen: the detected driver (the editor's) and the
// 256-colour mode (the viewer's, "SVGA256" mode 2). Both give 640x480.
enum class ScreenMode { detected, svga256 };

// No input waiting, then the headless screen open in `mode`.
void opentestscreen(ScreenMode mode);

// Closes the screen and drops whatever input is left.
void closetestscreen();

// A test on the open screen, closed again after it.
template <ScreenMode mode>
struct OnScreen : ::testing::Test {
    void SetUp() override { opentestscreen(mode); }
    void TearDown() override { closetestscreen(); }
};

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
