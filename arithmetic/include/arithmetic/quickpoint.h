// A quick way to the screen position of a point where Extended is in software: the same
// transform in double precision, each stage with a bound on how far it can lie from the exact
// value, and so from what extended precision gives. Every rotated coordinate is stored in single
// precision and the screen position is truncated to an integer, so a stage whose double result
// lies well inside one float's (or one integer's) rounding interval has the very result the
// extended arithmetic has; the next stage then starts from the same numbers. When a stage is
// near a boundary, out of range, zero or not finite, the caller computes the point in extended
// precision instead: about one of the viewer's points in a million.
//
// The bounds hold for IEEE double arithmetic rounded to nearest with no excess precision and
// no contraction into multiply-adds, as the build requires.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#if FLT_EVAL_METHOD == 0
#define SLOVA_QUICK_POINT 1
#else
#define SLOVA_QUICK_POINT 0
#endif

namespace quick {

// Below this a double result may have lost bits to underflow: counted in every bound.
constexpr double underflow = 0x1p-1000;

// The float of a sum of two products p1 + p2, formed as ((p1 rounded) + (p2 rounded)) rounded,
// where `sum` is that in double and `size` is |p1| + |p2|. Each chain (double, or extended with
// its 64-bit significand) is within 2.01 of its unit roundoff times `size` of the exact sum, so
// the two lie within 2.1 * 2^-53 * size of each other; the bound used is four times that. All
// within the bound of `sum` round to the float nearest it when that float's rounding interval
// holds them: half its last place either side, a quarter below a power of two.
[[gnu::always_inline]] inline bool single(double sum, double size, float& out) {
    // Well inside the float's normal range, so the conversion is defined and exact rounding;
    // zero and NaN fail too.
    if (!(std::fabs(sum) >= 0x1p-100 && std::fabs(sum) <= 0x1p100)) return false;
    const float f = static_cast<float>(sum);
    const double near = f;
    const double magnitude = std::fabs(near);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const double power = std::bit_cast<float>(bits & 0x7f800000u);  // 2^exponent
    const bool narrow = (bits & 0x007fffffu) == 0 && std::fabs(sum) < magnitude;
    const double half = power * (narrow ? 0x1p-25 : 0x1p-24);
    // sum - near is exact: the two are within a factor of two of each other.
    if (!(std::fabs(sum - near) + (size * 0x1p-50 + underflow) < half)) return false;
    out = f;
    return true;
}

// The screen coordinate centre + q * scale, with q = v / d: in either chain three roundings,
// within 3.2 * 2^-53 * (|centre| + |q * scale|) of each other; the bound used is five times that.
// Truncated toward zero, all within the bound give the same integer when no integer lies
// within the bound of the double result.
[[gnu::always_inline]] inline bool coordinate(int centre, float v, double d, double scale,
                                              std::int16_t& out) {
    const double product = static_cast<double>(v) / d * scale;
    const double value = centre + product;
    if (!(std::fabs(value) < 0x1p50)) return false;  // also NaN
    const double size = std::fabs(static_cast<double>(centre)) + std::fabs(product);
    const double bound = size * 0x1p-49 + underflow;
    const std::int64_t whole = static_cast<std::int64_t>(value);
    const double fraction = std::fabs(value - static_cast<double>(whole));  // exact
    if (!(fraction > bound && fraction < 1 - bound)) return false;
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
    return true;
}

// The viewing distance the depth's bound in point() is worked out for; the transform that uses
// this path checks that its own distance is this one.
constexpr double distance = 500.0;

// The point (x, y, z) by the whole transform; false when some stage is too near a boundary to
// be sure of, and then `out` is not to be used. `t` holds the angles' sines and cosines (sina,
// cosa, ...), the screen centre (cx, cy) and the scale; `out` takes x, y and valid.
template <class View, class Point>
[[gnu::always_inline]] inline bool point(const View& t, double x, double y, double z, Point& out) {
    float y1, z1, z2, x1, x2, y2;
    {
        const double p = y * t.cosa, q = z * t.sina;
        if (!single(p - q, std::fabs(p) + std::fabs(q), y1)) return false;
    }
    {
        const double p = z * t.cosa, q = y * t.sina;
        if (!single(p + q, std::fabs(p) + std::fabs(q), z1)) return false;
    }
    {
        const double p = z1 * t.cosb, q = x * t.sinb;
        if (!single(p - q, std::fabs(p) + std::fabs(q), z2)) return false;
    }
    {
        const double p = x * t.cosb, q = z1 * t.sinb;
        if (!single(p + q, std::fabs(p) + std::fabs(q), x1)) return false;
    }
    // 500 + z2 has at most 64 significant bits when z2 is 0 or 2^-30 <= |z2| <= 2^60, so
    // extended precision holds it exactly and both chains round it to double once.
    const double az2 = std::fabs(static_cast<double>(z2));
    if (!(z2 == 0 || (az2 >= 0x1p-30 && az2 <= 0x1p60))) return false;
    const double d = distance + static_cast<double>(z2);
    {
        const double p = x1 * t.cosc, q = y1 * t.sinc;
        if (!single(p - q, std::fabs(p) + std::fabs(q), x2)) return false;
    }
    {
        const double p = y1 * t.cosc, q = x1 * t.sinc;
        if (!single(p + q, std::fabs(p) + std::fabs(q), y2)) return false;
    }
    out = {0, 0, d > 0};
    if (!out.valid) return true;
    return coordinate(t.cy, y2, d, t.scale, out.y) && coordinate(t.cx, x2, d, t.scale, out.x);
}

}  // namespace quick
