// The headless backend: the screen lives in memory only. Tests read what was shown and can make
// the display fail to open.
#pragma once

#include "device/screen.h"

// The picture last shown, and how many pictures have been shown since the display opened.
const Screen& headlessshown();
int headlesspresents();

// Calls `hook` each time the program lets the window catch up with its input (every kbhit,
// pointer read and wait), so a test can script what the user does; nullptr for none.
void headlessonpump(void (*hook)());

// The window's title as last set.
const char* headlesstitle();

// Makes the next opening of the display fail, as with no display at all.
void headlessfailopen(bool fail);
