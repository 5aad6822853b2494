// The scene: the stroke table as an extruded wireframe. Each group of four records is drawn as
// a front edge, a back edge and two depth edges between the planes, in the colour the phase
// picks from the ramp.
#pragma once

#include <cstdint>

#include "strokes/strokes.h"
#include "viewer/transform.h"

// Palette entries 1-255: blue to green to yellow to red to blue, entry 255 pure blue.
void loadramp();

// The colour index of a frame: the integer part of the phase, low 8 bits.
int phasecolour(double phase);

// Draws every group of the table as four 3D lines. Each distinct scene point is projected once
// per call; the screen coordinates are exactly those of line3d.
void drawstrokes(const ViewState& view, const StrokeTable& table);

// The reference drawing that drawstrokes must match pixel for pixel: every line through line3d,
// each end point by its own whole transform. Kept for the tests and the benchmarks.
void drawstrokesreference(const ViewState& view, const StrokeTable& table);

// A 16-bit sum, wrapping as the file's coordinates do.
inline std::int16_t add16(std::int16_t a, int b) { return static_cast<std::int16_t>(a + b); }
