// The headless backend: the screen lives in memory only. Tests read what was shown, play the
// window system at each pump, and can make the display fail to open.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <functional>

#include "backend/events.h"
#include "device/screen.h"

// The picture last shown, how many pictures have been shown since the display opened, and how
// many of those were to be drawn whole (no earlier picture in the window to draw only changes to).
const Screen& headlessshown();
int headlesspresents();
int headlesswholepresents();

// Calls `hook` with the window's event queue each time the device lets the window catch up with
// its input (every kbhit, pointer read and wait), so a test can script what the user does; an
// empty function for none.
void headlessonpump(std::function<void(EventQueue&)> hook);

// The window's title as last set.
const char* headlesstitle();

// Makes the next opening of the display fail, as with no display at all.
void headlessfailopen(bool fail);

// Breaks the display's connection, as a window system does from inside one of its calls: the
// device ends the process.
void headlesslosedisplay();
