// The window's pixels in memory shared with a local X server, put on the window without waiting
// for the server: a frame's put is followed by a request whose reply says the server is done with
// the pixels, and that reply is only waited for when the pixels are written next (a frame later it
// has long arrived), so a frame costs one write to the server and no round trip.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <SDL.h>

#include <cstdint>

namespace xshm {

// Takes up an X11 window of the program's own. False (and nothing kept) when the window is not on
// X11, the server shares no memory with this process (a remote one), or its pixels are not 32-bit
// 0xXXRRGGBB: then the window's surface is the way.
bool open(SDL_Window* window);

// Whether the window is taken up.
bool active();

// The window's pixels at w x h, `pitch` bytes a row, once the server is done with the last put.
// `fresh` is set when they are new (first use, another size): their contents are then unknown.
// Null when they cannot be had; `active()` is false from then on.
std::uint32_t* pixels(int w, int h, int& pitch, bool& fresh);

// Puts the rectangle [left, right) x [top, bottom) of the pixels on the window, in one request.
// (Kept apart from the screen's types: X's headers name a type Screen of their own.)
void put(int left, int top, int right, int bottom);

// Lets go of the window and the memory, before the window is destroyed.
void close();

}  // namespace xshm
