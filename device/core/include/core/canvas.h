// The canvases as the device core drives them: which one the classic drawing calls draw into, and
// the graphics mode's, whose presenter shows it.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include "backend/events.h"
#include "core/present.h"
#include "device/canvas.h"
#include "device/screen.h"

// The graphics mode's screen: a fresh presenter (the backend's display opened with the window's
// title), its canvas bound as the current one. False when no display can be had; what the
// window reported meanwhile is in `events`. Closed: the display closes and no canvas is bound;
// the last screen is kept for devicescreen.
bool openscreen(const char* title, EventQueue& events, bool sixteen_colours);
void closescreen();
bool screenopen();

// The presenter of the open screen; null while the graphics mode is closed.
Presenter* screenpresenter();

// Called whenever the program looks for a key: the presenter's showifdue while the screen is
// open and its canvas bound.
void showifdue();

// The picture last shown since the screen opened; null before the first and once it closed.
const Screen* shownscreen();

// The classic drawing calls draw into the current canvas: the presenter's while the graphics
// mode is open, another while drawoffscreen runs, none otherwise (a drawing call then ends the
// process with the graphics layer's error). True while a canvas other than the presenter's is
// current: the program's input and the window are not touched, and nothing waits.
bool drawingoffscreen();
