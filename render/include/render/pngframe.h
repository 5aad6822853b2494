// One frame as a PNG file for render's series: the screen's 640x480 pixels (times the scale,
// each pixel an N x N block), 8-bit palette colour, the palette's 256 entries as the window shows
// them. Compressed for speed: a series spends most of its time in zlib, and at these settings the
// files stay within a tenth of the size the library's defaults give, in less time.
#pragma once

#include <cstdio>

#include "device/screen.h"

// How a frame is compressed: the PNG row filters allowed (libpng's PNG_FILTER_* bits), the zlib
// level (0-9) and strategy (Z_DEFAULT_STRATEGY, Z_RLE, ...).
struct PngCompression {
    int filters, level, strategy;
};
extern const PngCompression frame_compression;

// Writes the whole PNG stream to `out`, flushed; false when libpng or the stream failed (errno
// then tells why for a failed write, and is EIO when libpng itself gave up).
bool writeframepng(std::FILE* out, const Screen& screen, int scale,
                   const PngCompression& compression = frame_compression);
