// The device's frame buffer and palette, shared by the drawing code and the backends.
#pragma once

#include <cstdint>

#include "device/graphics.h"

struct Rgb6 {
    std::uint8_t r, g, b;  // 0-63 each
};

struct Screen {
    std::uint8_t pixels[screen_height][screen_width] = {};  // colour indices
    Rgb6 palette[256] = {};
    std::uint8_t colour = 15;  // current drawing colour
};

// The device's one screen, readable by the backends (and by tests of what was drawn).
const Screen& devicescreen();

// The picture last handed to the backend: what the user sees, as opposed to the screen, which a
// program redrawing whole frames has cleared by the time it reads a key.
const Screen& shownscreen();

// A 6-bit component as the 8-bit value shown: 63 becomes 255.
constexpr std::uint8_t expand6(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Draws the line into `screen`, clipped: lights exactly the on-screen pixels of the unclipped
// line, at a cost of its visible part only.
void drawline(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t colour);

// Called whenever the program looks for a key: shows the screen if that is due, else waits for
// the next refresh, so a polling loop never spins.
void showifdue();
