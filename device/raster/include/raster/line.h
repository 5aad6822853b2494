// Line drawing into a screen, clipped exactly.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <cstdint>

#include "device/screen.h"

// Draws the line into `screen`, clipped: lights exactly the on-screen pixels of the unclipped
// line, at a cost of its visible part only.
void drawline(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t colour);
