// What a display backend provides to the device core. One of three is linked into each program:
// the SDL window (sdl.cpp, with the window of another program's in foreign.cpp), the headless
// screen for render and the tests (headless.cpp), or the page's canvas (web.cpp). The core
// calls these functions; a backend answers them and tells the core what happened to its window
// only through the events it appends to the queue it is handed. It calls the core back only
// through the one function the core hands it for a lost display (ondisplaylost), and includes
// no header of core/: it sees its own headers, raster/ and the device's interface, and the build
// finds nothing else.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <string>

#include "backend/events.h"
#include "device/screen.h"
#include "raster/difference.h"

namespace backend {

// Opens the display with the window's title. False when no display can be had; a window that
// went away while it was opened (another program's) also appends a quit to `queue`.
bool open(const char* title, EventQueue& queue);

// Shows the screen at once. `previous` is the picture shown before it: the backend may send only
// what differs (a palette that differs changes everything). Null when the window holds no
// picture of the device's (none shown yet, or it was lost): everything is drawn, bars and all.
// `differs` holds every pixel where `screen` may differ from `previous`: the core knows what it
// drew since, so the backend compares nothing outside it.
void show(const Screen& screen, const Screen* previous, const ScreenArea& differs);

// Waits until the next picture may be shown: the next display refresh.
void pace();

// Appends the window's pending events to `queue`; waits up to `timeout_ms` for the first one
// (0: does not wait).
void pump(EventQueue& queue, int timeout_ms);

// Shows or hides the window system's pointer over the window.
void cursorvisible(bool visible);

// Makes the window's pointer a crosshair and, if the pointer is over the window, appends where
// it is to `queue`.
void resetpointer(EventQueue& queue);

void close();

// Shows `title` as the window's title.
void retitle(const char* title);

// Saves `screen`, the picture the user sees, under the program's name when the user asks for it,
// and returns the line that reports it, without a line break: "PROGRAM: saved NAME", or why
// nothing was saved. The desktop backends write the numbered PNG file of raster/screenshot.h (one
// definition for both, in picturefile.cpp); the page offers the canvas as a download.
std::string savepicture(const char* program, const Screen& screen);

// The function to call when the connection to the display breaks. It is called from inside
// whatever window-system call met the break, must not return, and the backend is not used again.
// Handed over by the core before open, so the backend needs nothing of the core.
void ondisplaylost(void (*lost)());

}  // namespace backend
