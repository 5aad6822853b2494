// A quick way to the screen position of a point, in front of either extended arithmetic: the
// same transform in double precision, each stage with a bound on how far it can lie from the exact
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

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "arithmetic/projection.h"

#if FLT_EVAL_METHOD == 0
#define SLOVA_QUICK_POINT 1
#else
#define SLOVA_QUICK_POINT 0
#endif

namespace quick {

// A screen position as the transform gives it, and one point in both planes
// (arithmetic/projection.h).
using Point = ScreenPoint;
using Planes = PlanePoints;

// Below this a double result may have lost bits to underflow: counted in every bound.
constexpr double underflow = 0x1p-1000;

// The float of a sum of two products p1 + p2, formed as ((p1 rounded) + (p2 rounded)) rounded,
// where `sum` is that in double and `size` is |p1| + |p2|. Each chain (double, or extended with
// its 64-bit significand) is within 2.01 of its unit roundoff times `size` of the exact sum, so
// the two lie within 2.1 * 2^-53 * size of each other; the bound used is about four times that.
// Rounding to float never reverses an order, so when both ends of the bound round to one float,
// everything between them does too. Forming the ends in double moves each by at most 1.5 * 2^-53
// * size, which the margin covers.
[[gnu::always_inline]] inline bool single(double sum, double size, float& out) {
    const double bound = size * 0x1p-50 + underflow;
    // Well inside the float's normal range, ends included, so each conversion is defined; zero
    // and NaN fail too.
    const double magnitude = std::fabs(sum);
    if (!(magnitude >= 0x1p-100 && magnitude <= 0x1p100 && bound < magnitude * 0.5)) return false;
    const float low = static_cast<float>(sum - bound), high = static_cast<float>(sum + bound);
    if (low != high) return false;
    out =
        static_cast<float>(sum);  // between the ends, so the same float, without the bound's delay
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

// The viewing distance D of the depth d = D + z2 that point() and planes() form, and that the
// bound on d is worked out for: 500 + z2 is exact in extended precision only over the range of z2
// checked there, which depends on D. A transform that uses this path checks at compile time
// that its own distance is this one.
constexpr double distance = 500.0;

// The point (x, y, z) by the whole transform; false when some stage is too near a boundary to
// be sure of, and then `out` is not to be used.
[[gnu::always_inline]] inline bool point(const Projection& t, double x, double y, double z,
                                         Point& out) {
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
    out.x = 0;
    out.y = 0;
    out.valid = d > 0;
    if (!out.valid) return true;
    return coordinate(t.cy, y2, d, t.scale, out.y) && coordinate(t.cx, x2, d, t.scale, out.x);
}

// The same transform for the point (x, z) in two planes, y = yfront and y = yback, side by side:
// each lane of a pair of doubles takes exactly the operations, and so the roundings, of point()
// for its plane, and both must pass every bound. Two lanes at once halve the instructions.
namespace pair {

using Doubles = double __attribute__((vector_size(16)));
using Floats = float __attribute__((vector_size(8)));
using Masks = long long __attribute__((vector_size(16)));  // a comparison's lanes: 0 or -1

[[gnu::always_inline]] inline Doubles magnitude(Doubles v) {
    return reinterpret_cast<Doubles>(reinterpret_cast<Masks>(v) & 0x7fffffffffffffffLL);
}
[[gnu::always_inline]] inline bool both(Masks m) { return (m[0] & m[1]) != 0; }
[[gnu::always_inline]] inline Doubles widened(Floats f) {
    return __builtin_convertvector(f, Doubles);
}

// single() for both lanes; the sum's two products are p and q, either a pair or one value for
// both.
[[gnu::always_inline]] inline bool singles(Doubles sum, Doubles size, Floats& out) {
    const Doubles bound = size * 0x1p-50 + underflow;
    const Doubles m = magnitude(sum);
    if (!both((m >= 0x1p-100) & (m <= 0x1p100) & (bound < m * 0.5))) return false;
    const Floats low = __builtin_convertvector(sum - bound, Floats);
    const Floats high = __builtin_convertvector(sum + bound, Floats);
    const auto same = low == high;
    if (!(same[0] & same[1])) return false;
    // The sum lies between the ends, so it rounds to the same float; converting it directly keeps
    // the bound off the way to the next stage.
    out = __builtin_convertvector(sum, Floats);
    return true;
}

// coordinate() for both lanes, where `valid` marks the lanes in front of the eye; the others
// are not looked at (their coordinates are not used).
[[gnu::always_inline]] inline bool coordinates(int centre, Floats v, Doubles d, double scale,
                                               Masks valid, std::int16_t (&out)[2]) {
    const Doubles product = widened(v) / d * scale;
    Doubles value = static_cast<double>(centre) + product;
    if (!both(~valid | (magnitude(value) < 0x1p50))) return false;
    value = valid ? value : Doubles{0, 0};  // every lane converts to an integer
    const Doubles size = std::fabs(static_cast<double>(centre)) + magnitude(product);
    const Doubles bound = size * 0x1p-49 + underflow;
    const std::int64_t whole[2] = {static_cast<std::int64_t>(value[0]),
                                   static_cast<std::int64_t>(value[1])};
    const Doubles fraction =
        magnitude(value - Doubles{static_cast<double>(whole[0]), static_cast<double>(whole[1])});
    if (!both(~valid | ((fraction > bound) & (fraction < 1 - bound)))) return false;
    out[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(whole[0]));
    out[1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(whole[1]));
    return true;
}

}  // namespace pair

// point() for (x, yfront, z) and (x, yback, z) at once: false when either plane's point is too
// near a boundary to be sure of, and then `out` is not to be used.
[[gnu::always_inline]] inline bool planes(const Projection& t, double x, double yfront,
                                          double yback, double z, Planes& out) {
    using pair::Doubles, pair::Floats, pair::magnitude;
    const Doubles y = {yfront, yback};
    Floats y1, z1, z2, x1, x2, y2;
    {
        const Doubles p = y * t.cosa;
        const double q = z * t.sina;
        if (!pair::singles(p - q, magnitude(p) + std::fabs(q), y1)) return false;
    }
    {
        const double p = z * t.cosa;
        const Doubles q = y * t.sina;
        if (!pair::singles(p + q, std::fabs(p) + magnitude(q), z1)) return false;
    }
    {
        const Doubles p = pair::widened(z1) * t.cosb;
        const double q = x * t.sinb;
        if (!pair::singles(p - q, magnitude(p) + std::fabs(q), z2)) return false;
    }
    {
        const double p = x * t.cosb;
        const Doubles q = pair::widened(z1) * t.sinb;
        if (!pair::singles(p + q, std::fabs(p) + magnitude(q), x1)) return false;
    }
    // 500 + z2 exact in extended precision, as in point().
    const Doubles wz2 = pair::widened(z2);
    const Doubles az2 = magnitude(wz2);
    if (!pair::both((wz2 == 0) | ((az2 >= 0x1p-30) & (az2 <= 0x1p60)))) return false;
    const Doubles d = distance + wz2;
    {
        const Doubles p = pair::widened(x1) * t.cosc, q = pair::widened(y1) * t.sinc;
        if (!pair::singles(p - q, magnitude(p) + magnitude(q), x2)) return false;
    }
    {
        const Doubles p = pair::widened(y1) * t.cosc, q = pair::widened(x1) * t.sinc;
        if (!pair::singles(p + q, magnitude(p) + magnitude(q), y2)) return false;
    }
    const pair::Masks valid = d > 0;
    std::int16_t sx[2] = {0, 0}, sy[2] = {0, 0};
    if (!pair::coordinates(t.cy, y2, d, t.scale, valid, sy) ||
        !pair::coordinates(t.cx, x2, d, t.scale, valid, sx))
        return false;
    out.front.x = sx[0];
    out.front.y = sy[0];
    out.front.valid = valid[0] != 0;
    out.back.x = sx[1];
    out.back.y = sy[1];
    out.back.valid = valid[1] != 0;
    return true;
}

// planes() for the n points (x[i], z[i]) at once, into out[i]; answered[i] is false where some
// bound did not hold for point i, and out[i] is then not to be used. Every lane of the batch takes
// point()'s own operations for its plane, so an answer is point()'s answer; a screen coordinate
// is converted through 32 bits, so a point is declined when one lies 2^31 or more from zero. The
// batch runs in the widest lanes the processor has (arithmetic/quickmany.cpp).
void planesmany(const Projection& t, double yfront, double yback, int n, const double* x,
                const double* z, Planes* out, bool* answered);

// The same in lanes of one width: 2 on every processor, 4 and 8 where lanesavailable() says so.
// Every width gives the same answers; the tests compare them.
bool lanesavailable(int width);
void planesmanyin(int width, const Projection& t, double yfront, double yback, int n,
                  const double* x, const double* z, Planes* out, bool* answered);

}  // namespace quick
