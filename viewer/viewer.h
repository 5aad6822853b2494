// The viewer: loads the colour ramp and "slova.dat", then shows the strokes as a spinning,
// pulsing, colour-cycling extruded wireframe, one frame per display refresh, until Esc.
#pragma once

#include "strokes/strokes.h"
#include "viewer/transform.h"

// Opens the 256-colour mode ("SVGA256", mode 2) and loads the colour ramp.
void openviewerscreen();

// Tells the loader's outcome on stderr, naming the program and the file: the reason the file
// could not be read (then returns false), or that the table was cut at its size.
bool reportload(const LoadResult& loaded, const char* program, const char* path);

// Says on stderr, for a table that holds no strokes (the picture stays black), how to make some,
// and that PATH~ holds the drawing before the editor's last run when there is such a file.
void reportempty(const StrokeTable& table, const char* program, const char* path);

// Palette entries 1-255: blue to green to yellow to red to blue, entry 255 pure blue.
void loadramp();

// One code read from the console, by the key table; Esc clears `running`.
void applykey(ViewState& view, bool& running, int code);

// The colour index of a frame: the integer part of the phase, low 8 bits.
int phasecolour(double phase);

// Draws every group of the table as four 3D lines. Each distinct scene point is projected once
// per call; the screen coordinates are exactly those of line3d.
void drawstrokes(const ViewState& view, const StrokeTable& table);

// The same drawing, every line through line3d as written.
void drawstrokesliterally(const ViewState& view, const StrokeTable& table);

// The animation's step at the start of every frame: phase, scale and spin. With no key pressed
// this is all that carries over from one frame to the next.
void advanceview(ViewState& view);

// One frame: phase, scale and spin, clear, at most one key, colour, strokes.
void viewerframe(ViewState& view, const StrokeTable& table, bool& running);

// The whole program; returns the exit status.
int viewermain();
