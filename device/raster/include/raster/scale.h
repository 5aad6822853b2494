// The screen scaled into a window's pixels: where the 4:3 picture lands in a window of any size
// (centred, black bars around it), window points back to screen pixels, and nearest-neighbour
// scaling of the indices through the palette into 32-bit 0xAARRGGBB pixels, redrawing only the
// part that changed since the last picture.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <cstdint>

#include "device/screen.h"
#include "raster/difference.h"

// The picture's place in the window, in window pixels.
struct Letterbox {
    int x = 0, y = 0, w = screen_width, h = screen_height;
};

// The largest 4:3 rectangle that fits, centred; at least one pixel each way.
Letterbox letterbox(int window_w, int window_h);

// The screen pixel under a window pixel; outside the picture it lies off the screen's edges
// (below 0 or beyond 639 / 479), as a pointer dragged out of the window does.
int screencolumn(const Letterbox& box, int window_x);
int screenrow(const Letterbox& box, int window_y);

// The palette as 32-bit 0xAARRGGBB pixels, opaque.
void argbpalette(const Rgb6 (&palette)[256], std::uint32_t (&argb)[256]);

// A rectangle of window pixels, [left, right) x [top, bottom); empty when it has no area.
struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

// Writes the picture into `target` (a window's pixels, `pitch` bytes a row) at `box`: all of it
// when `previous` is null or its palette differs, otherwise only the window pixels of screen
// pixels whose indices differ from `previous`; the two are compared inside `differs` alone, the
// area outside which the caller knows them equal. Returns a rectangle that holds every window pixel
// written, and nothing outside it is written: the window system is sent that rectangle alone, as
// one update, so that nobody sees half a frame. In a window at least the screen's size it is the
// smallest rectangle holding every pixel that changed (a smaller window leaves some screen pixels
// unshown, which still count).
WindowRect scalepicture(const Screen& screen, const Screen* previous, std::uint32_t* target,
                        int pitch, const Letterbox& box, const ScreenArea& differs = wholescreen);
