// The viewer: loads the colour ramp and "slova.dat", then shows the strokes as a spinning,
// pulsing, colour-cycling extruded wireframe, one frame per display refresh, until Esc.
#pragma once

#include "strokes/strokes.h"
#include "viewer/transform.h"

// Opens the 256-colour mode ("SVGA256", mode 2) and loads the colour ramp.
void openviewerscreen();

// One code read from the console, by the key table; Esc clears `running`.
void applykey(ViewState& view, bool& running, int code);

// The animation's step at the start of every frame: phase, scale and spin. With no key pressed
// this is all that carries over from one frame to the next.
void advanceview(ViewState& view);

// The same step for a frame that is not drawn: phase and spin only. The scale is set anew at the
// start of every frame, so a frame skipped needs none, and the skip costs no sine.
void skipview(ViewState& view);

// One frame: phase, scale and spin, clear, at most one key, colour, strokes.
void viewerframe(ViewState& view, const StrokeTable& table, bool& running);

// The whole program; returns the exit status.
int viewermain();
