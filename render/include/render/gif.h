// Device screens as one animated GIF through giflib: 640x480 (times the scale, each pixel an
// N x N block), GIF89a, a global colour table of
// the first screen's 256 palette entries as the window shows them ((v << 2) | (v >> 4)), and an
// application extension that makes players loop for ever.
//
// The frames are cut as GifCanvas plans them (device/gifframe.h), the page's GIF writer's too:
// the first covers the whole canvas, each later one only the rectangle that changed, drawn over
// it (disposal: leave in place, no transparency: for frames of one colour on black, marking the
// unchanged pixels transparent makes the file larger, not smaller). Decoded, every frame is
// exactly the screen given, index for index.
//
// The caller opens and closes the stream, so it decides how the file comes to exist. A failed
// write makes every later call fail; errno then tells why (EIO when giflib itself gave up).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "device/screen.h"

struct GifAnimation;

struct GifAnimationDeleter {
    void operator()(GifAnimation* gif) const;
};
using GifAnimationPtr = std::unique_ptr<GifAnimation, GifAnimationDeleter>;

// Writes the header, the first screen's palette and the looping extension, for screens enlarged
// `scale` times (1-8). nullptr on failure.
GifAnimationPtr gifbegin(std::FILE* out, const Screen& first, int scale = 1);

// Appends one frame shown for `delay` hundredths of a second (0-65535).
bool gifframe(GifAnimation& gif, const Screen& screen, int delay);

// Writes the trailer and flushes the stream; false when this or an earlier write failed.
bool gifend(GifAnimationPtr gif);
