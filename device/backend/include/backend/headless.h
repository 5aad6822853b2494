// The headless backend: the screen lives in memory only. Tests read what was shown, play the
// window system at each pump, and can make the display fail to open.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <functional>
#include <vector>

#include "backend/events.h"
#include "device/screen.h"

// The picture last shown, and how many pictures have been shown since the display opened.
const Screen& headlessshown();
int headlesspresents();

// How each picture since the display opened was handed over, in order: whole, when the window
// held no earlier picture to draw only the changes onto, or as changes to the one before.
enum class ShownAs { whole, changes };
const std::vector<ShownAs>& headlessshownas();

// While checking is on, counts the pictures that differ from the picture before them outside the
// area the core said held every difference: a backend that trusts that area would show such a
// picture wrongly. Off by default, since it compares the whole screen each picture.
void headlesscheckareas(bool check);
int headlessmisplaced();

// Calls `hook` with the window's event queue each time the device lets the window catch up with
// its input (every kbhit, pointer read and wait), so a test can script what the user does; an
// empty function for none.
void headlessonpump(std::function<void(EventQueue&)> hook);

// Calls `hook` each time the device waits for the next refresh, where the page's program is
// suspended and the page may run code of the device's meanwhile; an empty function for none.
void headlessonpace(std::function<void()> hook);

// The window's title as last set.
const char* headlesstitle();

// Makes the next opening of the display fail, as with no display at all.
void headlessfailopen(bool fail);

// Breaks the display's connection, as a window system does from inside one of its calls: the
// device ends the process.
void headlesslosedisplay();
