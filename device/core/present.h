// The screen as the device core drives it: fresh when the graphics mode opens, shown when due,
// and the picture last shown, for the window to show again or save.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include "device/screen.h"

// Starts a fresh screen, all colour 0: with the standard 16-colour palette (repeated over all
// 256 entries) or an all-black one.
void openscreen(bool sixteen_colours);
void closescreen();
bool screenopen();

// Called whenever the program looks for a key: shows the screen if that is due, else waits for
// the next refresh, so a polling loop never spins.
void showifdue();

// True while drawoffscreen runs: the program's input and the window are not touched.
bool drawingoffscreen();

// The picture last shown since the screen opened; null before the first and once it closed.
const Screen* shownscreen();
