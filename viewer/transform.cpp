// Rotation and perspective of the viewer's scene.
#include "viewer/transform.h"

#include <cmath>

#include "device/graphics.h"

namespace {

using Extended = long double;  // the FPU's 64-bit-mantissa format on x86

// Angle in degrees to radians: the product is rounded to double before sine and cosine.
double radians(float degrees) {
    return static_cast<double>(static_cast<Extended>(degrees) * degrees_to_radians);
}

struct Rotated {
    float x2, y2;  // after all three rotations
    double d;      // distance from the eye along the view axis
};

Rotated rotate(const ViewTrig& t, double x, double y, double z) {
    const Extended ex = x, ey = y, ez = z;
    const float y1 = static_cast<float>(ey * t.cosa - ez * t.sina);
    const float z1 = static_cast<float>(ez * t.cosa + ey * t.sina);
    const float z2 = static_cast<float>(Extended{z1} * t.cosb - ex * t.sinb);
    const float x1 = static_cast<float>(ex * t.cosb + Extended{z1} * t.sinb);
    const double d = static_cast<double>(viewing_distance + Extended{z2});
    const float x2 = static_cast<float>(Extended{x1} * t.cosc - Extended{y1} * t.sinc);
    const float y2 = static_cast<float>(Extended{y1} * t.cosc + Extended{x1} * t.sinc);
    return {x2, y2, d};
}

Extended screenx(const ViewTrig& t, const Rotated& r) {
    return t.cx + (Extended{r.x2} / r.d) * t.scale;
}

Extended screeny(const ViewTrig& t, const Rotated& r) {
    return t.cy + (Extended{r.y2} / r.d) * t.scale;
}

// Truncation toward zero keeping the low 16 bits; false when the value has no integer.
// Converting the extended value directly makes the compiler switch the FPU's rounding mode
// twice per value; going through double and correcting by one is exact below 2^52 and several
// times faster. Inlined: an extended argument would cross the call through memory (inlining
// rotate as well was measured slower).
[[gnu::always_inline]] inline bool screencoordinate(Extended v, std::int16_t& out) {
    if (!(v > -9.2e18L && v < 9.2e18L)) return false;  // also catches NaN
    std::int64_t whole;
    if (v > -4.5e15L && v < 4.5e15L) {
        whole = static_cast<std::int64_t>(static_cast<double>(v));
        if (v >= 0 && Extended(whole) > v) --whole;
        if (v < 0 && Extended(whole) < v) ++whole;
    } else {
        whole = static_cast<std::int64_t>(v);
    }
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
    return true;
}

// The screen position of a rotated point: y first, then x, as line3d takes them.
[[gnu::always_inline]] inline ScreenPoint onscreen(const ViewTrig& t, const Rotated& r) {
    ScreenPoint p{0, 0, r.d > 0};
    if (p.valid)
        p.valid = screencoordinate(screeny(t, r), p.y) && screencoordinate(screenx(t, r), p.x);
    return p;
}

}  // namespace

ViewTrig viewtrig(const ViewState& view) {
    const double a = radians(view.anglex), b = radians(view.angley), c = radians(view.anglez);
    return {std::sin(a), std::cos(a),   std::sin(b),        std::cos(b), std::sin(c),
            std::cos(c), getmaxx() / 2, getmaxy() / 2 - 50, view.scale};
}

long double projectx(const ViewState& view, double x, double y, double z) {
    const ViewTrig t = viewtrig(view);
    return screenx(t, rotate(t, x, y, z));
}

long double projecty(const ViewState& view, double x, double y, double z) {
    const ViewTrig t = viewtrig(view);
    return screeny(t, rotate(t, x, y, z));
}

ScreenPoint projectpoint(const ViewTrig& trig, double x, double y, double z) {
    return onscreen(trig, rotate(trig, x, y, z));
}

// As written: each coordinate by its own whole transform, the second point first.
void line3d(const ViewState& view, double x1, double y1, double z1, double x2, double y2,
            double z2) {
    const ViewTrig t = viewtrig(view);
    if (!(rotate(t, x2, y2, z2).d > 0 && rotate(t, x1, y1, z1).d > 0)) return;
    const Extended y2s = projecty(view, x2, y2, z2), x2s = projectx(view, x2, y2, z2);
    const Extended y1s = projecty(view, x1, y1, z1), x1s = projectx(view, x1, y1, z1);
    std::int16_t sx1, sy1, sx2, sy2;
    if (screencoordinate(y2s, sy2) && screencoordinate(x2s, sx2) && screencoordinate(y1s, sy1) &&
        screencoordinate(x1s, sx1))
        line(sx1, sy1, sx2, sy2);
}

PlanePoints projectplanes(const ViewTrig& trig, double x, double yfront, double yback, double z) {
    // Two independent chains in one body, so the FPU works on one while the other waits.
    const Rotated f = rotate(trig, x, yfront, z);
    const Rotated b = rotate(trig, x, yback, z);
    return {onscreen(trig, f), onscreen(trig, b)};
}

void point3d(const ViewState& view, double x, double y, double z, int colour) {
    const ScreenPoint p = projectpoint(viewtrig(view), x, y, z);
    if (p.valid) putpixel(p.x, p.y, colour);
}
