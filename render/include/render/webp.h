// Device screens as one animated, lossless WebP through libwebp's animation encoder: each frame
// the screen's 640x480 pixels (times the scale) in the palette's colours as the window shows
// them, fully opaque, on a black background, looping for ever. Lossless with the colours of every
// pixel kept exactly, so decoded, every frame is the screen given, colour for colour.
//
// The encoder holds the animation until webpend, which writes it whole: the caller opens and
// closes the stream, so it decides how the file comes to exist. A failed write makes webpend fail
// with errno telling why (ENOMEM or EIO when libwebp itself gave up).
#pragma once

#include <cstdio>
#include <memory>

#include "device/screen.h"

struct WebpAnimation;

struct WebpAnimationDeleter {
    void operator()(WebpAnimation* webp) const;
};
using WebpAnimationPtr = std::unique_ptr<WebpAnimation, WebpAnimationDeleter>;

// An empty animation of screens enlarged `scale` times (1-8). nullptr on failure.
WebpAnimationPtr webpbegin(int scale);

// Appends one frame shown for `duration` milliseconds (0 or more).
bool webpframe(WebpAnimation& webp, const Screen& screen, int duration);

// Assembles the animation and writes it to `out`, flushed; false when this or an earlier step
// failed.
bool webpend(WebpAnimationPtr webp, std::FILE* out);

// The time at which frame `index` (from 0) of an animation starts, in milliseconds, when each
// frame stands for `step` of the viewer's frames at 60 per second: rounded up to a whole
// millisecond, so that at step 1 the frames last 17, 17 and 16 ms in turn and every third frame
// starts on the viewer's own time.
long long viewertime(long long index, long long step);
