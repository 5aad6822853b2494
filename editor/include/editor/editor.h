// The editor: a 640x480 grid on which dragging with the left button draws, and every drawn step
// is appended to "slova.dat" as one group of four records. The right button moves the pen
// without drawing; any key ends the program.
#pragma once

#include "editor/mouse.h"
#include "editor/strokefile.h"

struct PenState {
    std::int16_t px = 0, py = 0;  // where the next drawn step starts, screen pixels
    bool started = false;         // set at the first pass with the left button held
};

struct Editor {
    PointerSample pointer;
    PenState pen;
    StrokeOutput out;            // "slova.dat"
    bool loss_reported = false;  // the failed write has been told on stderr and in the title
};

// The blue 10-pixel grid, the light green 50-pixel grid and the two light red lines.
void drawgrid();

// One pass of the drawing loop: poll the pointer, extend or move the pen, blink the pointer dot.
// The groups of a finished stroke are written out as soon as the left button is up. The first
// failed write is told at once; drawing goes on, on the screen only. While a pipe named
// slova.dat is full the pen waits: no step is drawn or recorded until the pipe has room.
void editorpass(Editor& editor);

// The whole program; returns the exit status.
int editormain();
