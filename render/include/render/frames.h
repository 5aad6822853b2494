// render's frame loop: the viewer's animation drawn frame by frame on the open device.
#pragma once

#include <functional>

#include "device/screen.h"
#include "strokes/strokes.h"
#include "viewer/viewtext.h"

// Draws frames first, first + step, ... (`count` of them) of the viewer's animation of `table`
// on the open device and hands each finished screen to `take` with its frame number. The
// animation runs from `start` (the beginning, or a frame and its view as the viewer drew it, no
// later than `first`) with no key pressed. Frames before the first are only stepped through; every
// `skip_report`th of them is told to `skipping`. Stops and returns false as soon as `take` fails or
// a quit is requested (checked between frames).
using FrameSink = std::function<bool(long long frame, const Screen& screen)>;
using SkipSink = std::function<void(long long frame)>;
constexpr long long skip_report = 1 << 16;
bool drawframes(const StrokeTable& table, long long first, long long count, long long step,
                const FrameSink& take, const SkipSink& skipping = {}, const ViewMoment& start = {});
