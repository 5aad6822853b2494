// What a display backend provides to the device layer. One backend is linked into each program:
// the SDL window, or the headless screen for tests.
#pragma once

#include "device/screen.h"

namespace backend {

// Opens the display with the program's window title. False when no display can be had.
bool open(const char* title);

// Shows the screen at once. `previous` is the picture shown before it: the backend may send only
// what differs (a palette that differs changes everything).
void show(const Screen& screen, const Screen& previous);

// Waits until the next picture may be shown: the next display refresh.
void pace();

// Moves the window's pending events into the key queue and pointer state; waits up to
// `timeout_ms` for the first one (0: does not wait).
void pump(int timeout_ms);

// Shows or hides the window system's pointer over the window.
void cursorvisible(bool visible);

// Makes the window's pointer a crosshair and, if the pointer is over the window, reports where.
void resetpointer();

void close();

// Shows `title` as the window's title; the name pictures are saved under stays as opened.
void retitle(const char* title);

}  // namespace backend
