// The device core's input as tests drive it: a fresh start, and window events put where a
// backend puts them.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include "backend/events.h"
#include "device/window.h"  // resetinput

// The events reported and not yet applied. A test appends to it as a backend does; the next poll
// (kbhit, getch, the pointer's state) applies them, before whatever the window reports then.
EventQueue& pendingevents();
