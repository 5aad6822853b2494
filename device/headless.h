// The headless backend: the screen lives in memory only. Tests read what was shown and can make
// the display fail to open.
#pragma once

#include "device/screen.h"

// The picture last shown, and how many pictures have been shown since the display opened.
const Screen& headlessshown();
int headlesspresents();

// Makes the next opening of the display fail, as with no display at all.
void headlessfailopen(bool fail);
