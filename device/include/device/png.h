// Writes the screen as a PNG: 640x480, 8-bit palette colour, the palette's 256 entries as the
// window shows them (each 6-bit component v as (v << 2) | (v >> 4)). The caller opens and closes
// the file, so it decides how the file comes to exist (renamed into place, never overwriting).
#pragma once

#include <cstdio>

#include "device/screen.h"

// Writes the whole PNG stream to `out`; false when libpng or the stream failed (errno then
// tells why for a failed write, and is EIO when libpng itself gave up).
bool writepng(std::FILE* out, const Screen& screen);
