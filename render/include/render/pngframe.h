// One frame as a PNG file for render's series, through the device's PNG writer. Compressed for
// speed: a series spends most of its time in zlib, and at these settings the files stay within
// a tenth of the size the library's defaults give, in less time.
#pragma once

#include <cstdio>

#include "device/png.h"
#include "device/screen.h"

extern const PngCompression frame_compression;

// Writes the whole PNG stream of the screen enlarged `scale` times to `out`, flushed; false as
// writepng says.
inline bool writeframepng(std::FILE* out, const Screen& screen, int scale) {
    return writepng(out, screen, scale, &frame_compression);
}
