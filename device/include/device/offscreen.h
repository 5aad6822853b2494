// A picture drawn aside: the device's drawing calls going to a canvas of the caller's while the
// device's own screen, its colour and what the window shows stay as they were. A program that
// shows one animation can so make frames of another (a file of them, a still) between its own.
#pragma once

#include <functional>

#include "device/screen.h"

class Canvas;  // device/canvas.h

// Runs `draw` with every drawing call (colour, palette, lines, pixels, clears) going to `canvas`
// instead of the device's screen, whether or not the graphics mode is open; then the calls go
// where they went before. Nothing is shown and no input is read meanwhile: a clear only clears
// and kbhit finds no key, so `draw` never waits. Drawing aside inside `draw` binds another canvas
// the same way.
void drawoffscreen(Canvas& canvas, const std::function<void()>& draw);

// The same into a fresh canvas over `target`: the colour starts at 15, as on a fresh screen.
void drawoffscreen(Screen& target, const std::function<void()>& draw);
