// The numbers a point's projection takes for one frame: the sines and cosines of the three
// angles, the screen centre and the scale. The view transform fills one a frame; the quick point
// (arithmetic/quickpoint.h) and the transform's extended chain read it.
#pragma once

#include <cstdint>

struct Projection {
    double sina, cosa;  // of the rotation about the x axis
    double sinb, cosb;  // about the y axis
    double sinc, cosc;  // about the z axis
    int cx, cy;         // the screen centre, in pixels
    double scale;
};

// A point's place on the screen: x and y truncated toward zero to their low 16 bits; `valid`
// false at or behind the eye, or too far off for an integer, where x and y mean nothing.
struct ScreenPoint {
    std::int16_t x, y;
    bool valid;
};

// One point (x, z) in the front plane and the back plane.
struct PlanePoints {
    ScreenPoint front, back;
};
