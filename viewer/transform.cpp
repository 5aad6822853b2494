// Rotation and perspective of the viewer's scene.
#include "viewer/transform.h"

#include <algorithm>
#include <type_traits>

#include "arithmetic/quickpoint.h"
#include "arithmetic/trig.h"
#include "device/graphics.h"

static_assert(quick::distance == viewing_distance, "the quick path's bounds are for this distance");

namespace {

struct Rotated {
    float x2, y2;  // after all three rotations
    double d;      // distance from the eye along the view axis
};

// The types a projection's numbers are kept in for arithmetic E: E itself in software, so they
// are converted once for both planes; on the FPU the double and int as they are, since its
// arithmetic reads those straight from memory and a stored long double would cost a slower load.
template <class E>
struct OperandTypes {
    using Real = E;
    using Whole = E;
};
template <>
struct OperandTypes<long double> {
    using Real = double;
    using Whole = int;
};

// A Projection's numbers converted for arithmetic E.
template <class E>
struct ProjectionIn {
    using Real = typename OperandTypes<E>::Real;
    using Whole = typename OperandTypes<E>::Whole;
    Real sina, cosa, sinb, cosb, sinc, cosc;
    Whole cx, cy;
    Real scale;
    explicit ProjectionIn(const Projection& t)
        : sina{t.sina},
          cosa{t.cosa},
          sinb{t.sinb},
          cosb{t.cosb},
          sinc{t.sinc},
          cosc{t.cosc},
          cx(t.cx),
          cy(t.cy),
          scale{t.scale} {}
};

// The products of a point's x and z, which both planes share.
template <class E>
struct SharedProducts {
    E zsina, zcosa, xsinb, xcosb;
    SharedProducts(const ProjectionIn<E>& t, double x, double z)
        : zsina{E{z} * t.sina}, zcosa{E{z} * t.cosa}, xsinb{E{x} * t.sinb}, xcosb{E{x} * t.cosb} {}
};

template <class E>
[[gnu::always_inline]] inline Rotated rotate(const ProjectionIn<E>& t, const SharedProducts<E>& a,
                                             double y) {
    const E ey{y};
    const float y1 = static_cast<float>(ey * t.cosa - a.zsina);
    const float z1 = static_cast<float>(a.zcosa + ey * t.sina);
    const float z2 = static_cast<float>(E{z1} * t.cosb - a.xsinb);
    const float x1 = static_cast<float>(a.xcosb + E{z1} * t.sinb);
    const double d = static_cast<double>(E{viewing_distance} + E{z2});
    const float x2 = static_cast<float>(E{x1} * t.cosc - E{y1} * t.sinc);
    const float y2 = static_cast<float>(E{y1} * t.cosc + E{x1} * t.sinc);
    return {x2, y2, d};
}

template <class E>
Rotated rotate(const ProjectionIn<E>& t, double x, double y, double z) {
    return rotate<E>(t, SharedProducts<E>(t, x, z), y);
}

template <class E>
[[gnu::always_inline]] inline E screenx(const ProjectionIn<E>& t, const Rotated& r, const E& d) {
    return t.cx + (E{r.x2} / d) * t.scale;
}

template <class E>
[[gnu::always_inline]] inline E screeny(const ProjectionIn<E>& t, const Rotated& r, const E& d) {
    return t.cy + (E{r.y2} / d) * t.scale;
}

// Truncation toward zero keeping the low 16 bits; false when the value has no integer.
// Inlined: an extended argument would cross the call through memory.
template <class E>
[[gnu::always_inline]] inline bool screencoordinate(E v, std::int16_t& out) {
    if (!(v > E{-9.2e18} && v < E{9.2e18})) return false;  // also catches NaN
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(truncate64(v)));
    return true;
}

// The screen position of a rotated point: y first, then x, as line3d takes them.
template <class E>
[[gnu::always_inline]] inline ScreenPoint onscreen(const ProjectionIn<E>& t, const Rotated& r) {
    ScreenPoint p{0, 0, r.d > 0};
    const E d{r.d};
    if (p.valid)
        p.valid = screencoordinate(screeny<E>(t, r, d), p.y) &&
                  screencoordinate(screenx<E>(t, r, d), p.x);
    return p;
}

}  // namespace

// Whether a point goes through the double-precision filter (arithmetic/quickpoint.h) before
// arithmetic E, decided at build time for each arithmetic by the frame benchmark: in software the
// filter saves most of a frame's projection, and on the FPU its two lanes of double are faster than
// the 80-bit chain as well.
template <class E>
constexpr bool quickfirst = false;
template <>
constexpr bool quickfirst<SoftExtended> = SLOVA_QUICK_POINT;
#if SLOVA_NATIVE_EXTENDED
template <>
constexpr bool quickfirst<long double> = SLOVA_QUICK_POINT;
#endif

template <class E>
E projectxin(const Projection& projection, double x, double y, double z) {
    const ProjectionIn<E> numbers(projection);
    const Rotated r = rotate<E>(numbers, x, y, z);
    return screenx<E>(numbers, r, E{r.d});
}

template <class E>
E projectyin(const Projection& projection, double x, double y, double z) {
    const ProjectionIn<E> numbers(projection);
    const Rotated r = rotate<E>(numbers, x, y, z);
    return screeny<E>(numbers, r, E{r.d});
}

template <class E>
PlanePoints projectplanesin(const Projection& projection, double x, double yfront, double yback,
                            double z) {
    // Two independent chains in one body, so the processor works on one while the other waits.
    if constexpr (quickfirst<E>) {
        quick::Planes q;
        if (quick::planes(projection, x, yfront, yback, z, q)) [[likely]]
            return q;
    }
    // Converted only here: in software the conversions would cost the quick path a fifth.
    const ProjectionIn<E> numbers(projection);
    if constexpr (std::is_same_v<E, SoftExtended>) {
        // The products both planes share, formed once: a third of the rotation's.
        const SharedProducts<E> across(numbers, x, z);
        const Rotated f = rotate<E>(numbers, across, yfront);
        const Rotated b = rotate<E>(numbers, across, yback);
        return {onscreen<E>(numbers, f), onscreen<E>(numbers, b)};
    }
    // On the FPU, products kept for the second plane would go through memory: formed again.
    const Rotated f = rotate<E>(numbers, x, yfront, z);
    const Rotated b = rotate<E>(numbers, x, yback, z);
    return {onscreen<E>(numbers, f), onscreen<E>(numbers, b)};
}

template SoftExtended projectxin<SoftExtended>(const Projection&, double, double, double);
template SoftExtended projectyin<SoftExtended>(const Projection&, double, double, double);
template PlanePoints projectplanesin<SoftExtended>(const Projection&, double, double, double,
                                                   double);
#if SLOVA_NATIVE_EXTENDED
template long double projectxin<long double>(const Projection&, double, double, double);
template long double projectyin<long double>(const Projection&, double, double, double);
template PlanePoints projectplanesin<long double>(const Projection&, double, double, double,
                                                  double);
#endif

double radians(float degrees) {
    return static_cast<double>(Extended{degrees} * Extended{degrees_to_radians});
}

Projection projection(const ViewState& view, ScreenCentre centre) {
    static const bool prepared = (prepareextended(), true);  // once, before the first frame
    (void)prepared;
    const double a = radians(view.anglex), b = radians(view.angley), c = radians(view.anglez);
    return {sine(a),   cosine(a), sine(b),  cosine(b), sine(c),
            cosine(c), centre.x,  centre.y, view.scale};
}

Extended projectx(const ViewState& view, ScreenCentre centre, double x, double y, double z) {
    return projectxin<Extended>(projection(view, centre), x, y, z);
}

Extended projecty(const ViewState& view, ScreenCentre centre, double x, double y, double z) {
    return projectyin<Extended>(projection(view, centre), x, y, z);
}

ScreenPoint projectpoint(const Projection& projection, double x, double y, double z) {
    const ProjectionIn<Extended> numbers(projection);
    return onscreen<Extended>(numbers, rotate<Extended>(numbers, x, y, z));
}

ScreenCentre screencentre() { return {getmaxx() / 2, getmaxy() / 2 - 50}; }

// Each coordinate by its own whole transform, the second point first: the order and the
// repetition are the rule that drawstrokes is measured against.
void line3d(const ViewState& view, double x1, double y1, double z1, double x2, double y2,
            double z2) {
    const ScreenCentre centre = screencentre();
    const Projection t = projection(view, centre);
    const ProjectionIn<Extended> numbers(t);
    if (!(rotate<Extended>(numbers, x2, y2, z2).d > 0 &&
          rotate<Extended>(numbers, x1, y1, z1).d > 0))
        return;
    const Extended y2s = projecty(view, centre, x2, y2, z2),
                   x2s = projectx(view, centre, x2, y2, z2);
    const Extended y1s = projecty(view, centre, x1, y1, z1),
                   x1s = projectx(view, centre, x1, y1, z1);
    std::int16_t sx1, sy1, sx2, sy2;
    if (screencoordinate(y2s, sy2) && screencoordinate(x2s, sx2) && screencoordinate(y1s, sy1) &&
        screencoordinate(x1s, sx1))
        line(sx1, sy1, sx2, sy2);
}

PlanePoints projectplanes(const Projection& projection, double x, double yfront, double yback,
                          double z) {
    return projectplanesin<Extended>(projection, x, yfront, yback, z);
}

void projectplanesmany(const Projection& projection, double yfront, double yback, int n,
                       const double* x, const double* z, PlanePoints* out) {
    if constexpr (quickfirst<Extended>) {
        constexpr int block = 64;
        bool answered[block];
        for (int first = 0; first < n; first += block) {
            const int count = std::min(block, n - first);
            quick::planesmany(projection, yfront, yback, count, x + first, z + first, out + first,
                              answered);
            for (int i = 0; i < count; ++i)
                if (!answered[i])
                    out[first + i] = projectplanesin<Extended>(projection, x[first + i], yfront,
                                                               yback, z[first + i]);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = projectplanesin<Extended>(projection, x[i], yfront, yback, z[i]);
}

void point3d(const ViewState& view, double x, double y, double z, int colour) {
    const ScreenPoint p = projectpoint(projection(view, screencentre()), x, y, z);
    if (p.valid) putpixel(p.x, p.y, colour);
}
