// The numbers a point's projection takes for one frame: the sines and cosines of the three
// angles, the screen centre and the scale. The view transform fills one a frame; the quick point
// (arithmetic/quickpoint.h) and the transform's extended chain read it.
#pragma once

struct Projection {
    double sina, cosa;  // of the rotation about the x axis
    double sinb, cosb;  // about the y axis
    double sinc, cosc;  // about the z axis
    int cx, cy;         // the screen centre, in pixels
    double scale;
};
