// Writes the screen as a PNG: 640x480 (times the scale, each pixel an N x N block), 8-bit
// palette colour, the palette's 256 entries as the window shows them (each 6-bit component v as
// (v << 2) | (v >> 4)). The one PNG writer: the device's screenshots and render's frames. The
// caller opens and closes the file, so it decides how the file comes to exist (renamed into
// place, never overwriting).
#pragma once

#include <cstdio>

#include "device/screen.h"

// How a picture is compressed: the PNG row filters allowed (libpng's PNG_FILTER_* bits), the
// zlib level (0-9) and strategy (Z_DEFAULT_STRATEGY, Z_RLE, ...).
struct PngCompression {
    int filters, level, strategy;
};

// Writes the whole PNG stream to `out`, flushed, enlarged `scale` times (1-8) and compressed as
// `compression` says, or as libpng does by default without one; false when libpng or the stream
// failed (errno then tells why for a failed write, and is EIO when libpng itself gave up).
bool writepng(std::FILE* out, const Screen& screen, int scale = 1,
              const PngCompression* compression = nullptr);
