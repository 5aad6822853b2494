// The viewer's geometry: three rotations and a perspective division take a scene point to the
// screen. Angles are in degrees, turned into radians with 3.14 for pi; sums and products are
// formed in extended precision (arithmetic/extended.h) and every rotated coordinate is stored in
// single precision, so the screen positions are the same to the pixel on every machine.
#pragma once

#include <cstdint>

#include "arithmetic/extended.h"
#include "arithmetic/projection.h"

struct ViewState {
    float anglex = 90.0f;         // A: rotation about the x axis, degrees, never wrapped
    float angley = 100.0f;        // B: rotation about the y axis; the spin adds 2 per frame
    float anglez = 180.0f;        // C: rotation about the z axis
    std::int16_t offsetx = 100;   // X: added to a record's first and third values
    std::int16_t offsety = 100;   // Y: the front plane's y
    std::int16_t offsetz = -100;  // Z: added to a record's second and fourth values
    std::int16_t depth = 20;      // T: from the front plane to the back plane, may be <= 0
    double scale = 0.0;           // S: projection scale, set at the start of every frame
    double phase = 0.0;           // animation phase, falls by 0.5 per frame
};

constexpr double degrees_to_radians = 3.14 / 180;  // k: 0.017444..., deliberately not pi/180
constexpr double viewing_distance = 500.0;         // D

// An angle in degrees in radians: the extended product with k, rounded to double.
double radians(float degrees);

// Where the scene's origin lands on the screen, in pixels.
struct ScreenCentre {
    int x, y;
};

// Everything a point's projection needs of one frame (arithmetic/projection.h): the sines and
// cosines of the three angles (arithmetic/trig.h), the screen centre and the scale. Made once a
// frame, shared by its points.
Projection projection(const ViewState& view, ScreenCentre centre);

// The screen x and y of a scene point, each by the whole transform.
Extended projectx(const ViewState& view, ScreenCentre centre, double x, double y, double z);
Extended projecty(const ViewState& view, ScreenCentre centre, double x, double y, double z);

// Projects a point with the angles' sines and cosines already known: the same arithmetic as
// projectx and projecty, bit for bit.
ScreenPoint projectpoint(const Projection& projection, double x, double y, double z);

// The point (x, z) in the front plane y = yfront and the back plane y = yback, projected side by
// side: each exactly as projectpoint gives it.
PlanePoints projectplanes(const Projection& projection, double x, double yfront, double yback,
                          double z);

// projectplanes for the n points (x[i], z[i]) into out[i]: the same points, for less time a point
// when there are many.
void projectplanesmany(const Projection& projection, double yfront, double yback, int n,
                       const double* x, const double* z, PlanePoints* out);

// The same transform in a chosen arithmetic E: SoftExtended, or long double where the hardware
// has the format (SLOVA_NATIVE_EXTENDED). The functions above use Extended; these let one
// program compare the two.
template <class E>
E projectxin(const Projection& projection, double x, double y, double z);
template <class E>
E projectyin(const Projection& projection, double x, double y, double z);
template <class E>
PlanePoints projectplanesin(const Projection& projection, double x, double yfront, double yback,
                            double z);

// The centre of the open screen: getmaxx() / 2, getmaxy() / 2 - 50, so the drawing sits above
// the middle. Only the drawing below asks the device for it.
ScreenCentre screencentre();

// Draws the line between two scene points in the current colour. A line with an end at or
// behind the eye is not drawn.
void line3d(const ViewState& view, double x1, double y1, double z1, double x2, double y2,
            double z2);

// Sets the pixel of a scene point to `colour`.
void point3d(const ViewState& view, double x, double y, double z, int colour);
