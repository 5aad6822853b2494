// The window's pixels put on an X11 window by the program itself rather than through SDL's
// surface, whose shared memory any local user could read and paint and which trusts that a
// segment id names the same memory to the server (the backend falls back on it only for a window
// of its own that this cannot take). Two ways, chosen once when the window is taken up:
//
// - Memory shared with the server, used only once the server has shown it reads this very
//   memory: a random pattern written here is put on a pixmap from the memory and read back over
//   the socket. The memory is passed as a descriptor where the server takes one (MIT-SHM 1.2),
//   else as a System V segment of mode 0600, marked for removal before the server is told of it,
//   so that nothing outlives the program whichever way and at whatever moment it ends.
// - The pixels sent in the requests themselves (a remote server, a server in another IPC
//   namespace, a visual of 16 or 24 bits), converted to the window's pixel format.
//
// Either way a frame's put is followed by a request whose reply says the server is done with
// it, and that reply is only waited for when the pixels are written next (a frame later it has
// long arrived), so a frame costs one write to the server and no round trip.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <SDL.h>

#include <cstdint>

namespace xshm {

// Takes up the X11 window. False (and nothing kept) when the window is not on X11 or its pixels
// are not of a TrueColor or DirectColor visual of 16, 24 or 32 bits with the server's byte order
// the processor's: then the window's surface is the way.
bool open(SDL_Window* window);

// Whether the window is taken up.
bool active();

// Whether the pixels reach the server through memory shared with it.
bool shared();

// The window's pixels as 0xXXRRGGBB at w x h, `pitch` bytes a row, once the server is done with
// the last put. `fresh` is set when they are new (first use, another size): their contents are
// then unknown. Null when they cannot be had (the connection is broken).
std::uint32_t* pixels(int w, int h, int& pitch, bool& fresh);

// Puts the rectangle [left, right) x [top, bottom) of the pixels on the window.
// (Kept apart from the screen's types: X's headers name a type Screen of their own.)
void put(int left, int top, int right, int bottom);

// Whether the window system may have something for the program: always when the window is not
// taken up; otherwise once the requests Xlib holds are sent and what the server sent is read (one
// read, which also takes the reply the next pixels wait for), whether an event is in Xlib's queue.
// No event waiting means the window system's own look at its events would find none.
bool eventswaiting();

// Lets go of the window and the memory, before the window is destroyed.
void close();

}  // namespace xshm
