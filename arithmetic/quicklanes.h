// The batch of the quick point (quick::planesmany) for any number of lanes, included only by
// the files that build one width each, with the instructions of that width: each copy is private
// to its file, so no function built for wider lanes is shared with code that runs on every
// processor.
#pragma once

#include <cmath>
#include <cstdint>
#ifdef __AVX512F__
#include <immintrin.h>
#endif

#include "arithmetic/quickpoint.h"

namespace quick {

// The batch in lanes of 4 and of 8, each built for the instructions of its width where the build
// makes them (SLOVA_WIDE_LANES).
void planeslanes4(const Projection& t, double yfront, double yback, int n, const double* x,
                  const double* z, Planes* out, bool* answered);
void planeslanes8(const Projection& t, double yfront, double yback, int n, const double* x,
                  const double* z, Planes* out, bool* answered);

namespace {  // NOLINT: one private copy per width's file, as above

// How the batch works: each lane is one point in one plane, and each
// stage is taken for every lane before the next (a point's chain is long and each stage waits on
// the last, so a point at a time leaves the processor idle, where the same stage of many lanes
// has no such wait). No stage branches: each lane collects whether every bound held. Every lane
// takes point()'s own operations for its plane, so an answer is point()'s answer; a screen
// coordinate is converted through 32 bits, so a point is declined when one lies 2^31 or more from
// zero.
namespace many {

// The vector types of `Width` lanes.
template <int Width>
struct Lanes;
#define SLOVA_QUICK_LANES(WIDTH)                                         \
    template <>                                                          \
    struct Lanes<WIDTH> {                                                \
        typedef double Doubles __attribute__((vector_size(8 * WIDTH)));  \
        typedef float Floats __attribute__((vector_size(4 * WIDTH)));    \
        typedef int Wholes __attribute__((vector_size(4 * WIDTH)));      \
        typedef long long Masks __attribute__((vector_size(8 * WIDTH))); \
    }
SLOVA_QUICK_LANES(2);
SLOVA_QUICK_LANES(4);
SLOVA_QUICK_LANES(8);
#undef SLOVA_QUICK_LANES

template <int Width>
struct Stages {
    using Doubles = typename Lanes<Width>::Doubles;
    using Floats = typename Lanes<Width>::Floats;
    using Wholes = typename Lanes<Width>::Wholes;
    using Masks = typename Lanes<Width>::Masks;

    [[gnu::always_inline]] static Doubles magnitude(Doubles v) {
        return reinterpret_cast<Doubles>(reinterpret_cast<Masks>(v) & 0x7fffffffffffffffLL);
    }
    [[gnu::always_inline]] static Doubles kept(Masks m, Doubles v) { return m ? v : Doubles{}; }
    // The float nearest each lane, widened back (exactly).
    [[gnu::always_inline]] static Doubles tofloat(Doubles v) {
#ifdef __AVX512F__
        // In one instruction each way, where the compiler would widen eight floats in halves.
        if constexpr (Width == 8)
            return reinterpret_cast<Doubles>(_mm512_maskz_cvtps_pd(
                0xff, _mm512_maskz_cvtpd_ps(0xff, reinterpret_cast<__m512d>(v))));
#endif
        return __builtin_convertvector(__builtin_convertvector(v, Floats), Doubles);
    }

    // single() without a branch: the float of `sum`, widened, with `ok` cleared in a lane whose
    // bound does not hold. A lane that fails is converted as 0, so that every conversion is of a
    // value in the float's range. Where the bound holds, both ends and the sum between them round
    // to the one float, so the low end's is the sum's.
    [[gnu::always_inline]] static Doubles single(Doubles sum, Doubles size, Masks& ok) {
        const Doubles bound = size * 0x1p-50 + underflow;
        const Doubles m = magnitude(sum);
        const Masks inside = (m >= 0x1p-100) & (m <= 0x1p100) & (bound < m * 0.5);
        const Doubles s = kept(inside, sum), b = kept(inside, bound);
        const Doubles low = tofloat(s - b);
        ok &= inside & (low == tofloat(s + b));
        return low;
    }

    // coordinate() without a branch, where `valid` marks the lanes in front of the eye: a lane
    // behind it is converted as 0 and its bounds are not asked.
    [[gnu::always_inline]] static Wholes coordinate(double centre, Doubles v, Doubles d,
                                                    double scale, Masks valid, Masks& ok) {
        const Doubles product = v / d * scale;
        const Doubles value = centre + product;
        const Masks inside = magnitude(value) < 0x1p31;  // also NaN
        const Doubles taken = kept(valid & inside, value);
        const Doubles size = std::fabs(centre) + magnitude(product);
        const Doubles bound = size * 0x1p-49 + underflow;
        const Wholes whole = __builtin_convertvector(taken, Wholes);
        const Doubles fraction = magnitude(taken - __builtin_convertvector(whole, Doubles));
        ok &= ~valid | (inside & (fraction > bound) & (fraction < 1 - bound));
        return whole;
    }

    [[gnu::always_inline]] static Doubles load(const double* v) {
        Doubles d;
        __builtin_memcpy(&d, v, sizeof d);
        return d;
    }
    [[gnu::always_inline]] static void store(double* to, Doubles v) {
        __builtin_memcpy(to, &v, sizeof v);
    }

    // Width / 2 points' values, each in the two lanes of its point.
    [[gnu::always_inline]] static Doubles spread(const double* v) {
        if constexpr (Width == 2) {
            return Doubles{v[0], v[0]};
        } else {
            typename Lanes<Width / 2>::Doubles half;
            __builtin_memcpy(&half, v, sizeof half);
            if constexpr (Width == 4)
                return __builtin_shufflevector(half, half, 0, 0, 1, 1);
            else
                return __builtin_shufflevector(half, half, 0, 0, 1, 1, 2, 2, 3, 3);
        }
    }

    // The lanes a stage takes at a time: their numbers stay in the first cache.
    static constexpr int block = 64;

    // `lanes` lanes, a multiple of Width, lane j the point j / 2 in the plane j % 2, its x and z
    // at x[j / 2] and z[j / 2]; its screen position to sx[j], sy[j] and whether it is in front of
    // the eye and every bound held to valid[j] and ok[j].
    [[gnu::always_inline]] static void run(const Projection& t, Doubles y, int lanes,
                                           const double* x, const double* z, int* sx, int* sy,
                                           long long* valid, long long* ok) {
        alignas(64) double y1[block], z1[block], z2[block], x1[block];
        alignas(64) long long pass[block];
        const Doubles ycosa = y * t.cosa, ysina = y * t.sina;
        const Doubles aycosa = magnitude(ycosa), aysina = magnitude(ysina);
        for (int j = 0; j < lanes; j += Width) {
            Masks fine = ~Masks{};
            const Doubles zj = spread(z + j / 2);
            {
                const Doubles q = zj * t.sina;
                store(y1 + j, single(ycosa - q, aycosa + magnitude(q), fine));
            }
            {
                const Doubles p = zj * t.cosa;
                store(z1 + j, single(p + ysina, magnitude(p) + aysina, fine));
            }
            __builtin_memcpy(pass + j, &fine, sizeof fine);
        }
        for (int j = 0; j < lanes; j += Width) {
            Masks fine;
            __builtin_memcpy(&fine, pass + j, sizeof fine);
            const Doubles xj = spread(x + j / 2), z1j = load(z1 + j);
            {
                const Doubles p = z1j * t.cosb, q = xj * t.sinb;
                store(z2 + j, single(p - q, magnitude(p) + magnitude(q), fine));
            }
            {
                const Doubles p = xj * t.cosb, q = z1j * t.sinb;
                store(x1 + j, single(p + q, magnitude(p) + magnitude(q), fine));
            }
            __builtin_memcpy(pass + j, &fine, sizeof fine);
        }
        for (int j = 0; j < lanes; j += Width) {
            Masks fine;
            __builtin_memcpy(&fine, pass + j, sizeof fine);
            const Doubles x1j = load(x1 + j), y1j = load(y1 + j), z2j = load(z2 + j);
            // 500 + z2 exact in extended precision, as in point().
            const Doubles az2 = magnitude(z2j);
            fine &= (z2j == 0) | ((az2 >= 0x1p-30) & (az2 <= 0x1p60));
            const Doubles d = distance + z2j;
            Doubles x2, y2;
            {
                const Doubles p = x1j * t.cosc, q = y1j * t.sinc;
                x2 = single(p - q, magnitude(p) + magnitude(q), fine);
            }
            {
                const Doubles p = y1j * t.cosc, q = x1j * t.sinc;
                y2 = single(p + q, magnitude(p) + magnitude(q), fine);
            }
            const Masks front = d > 0;
            const Wholes wy = coordinate(t.cy, y2, d, t.scale, front, fine);
            const Wholes wx = coordinate(t.cx, x2, d, t.scale, front, fine);
            __builtin_memcpy(sy + j, &wy, sizeof wy);
            __builtin_memcpy(sx + j, &wx, sizeof wx);
            __builtin_memcpy(valid + j, &front, sizeof front);
            __builtin_memcpy(ok + j, &fine, sizeof fine);
        }
    }
};

// planesmany() in lanes of Width.
template <int Width>
[[gnu::always_inline]] inline void planes(const Projection& t, double yfront, double yback, int n,
                                          const double* x, const double* z, Planes* out,
                                          bool* answered) {
    using S = Stages<Width>;
    constexpr int points = S::block / 2;
    typename S::Doubles y;
    for (int j = 0; j < Width; ++j)
        y[j] = j % 2 ? yback : yfront;
    alignas(64) int sx[S::block], sy[S::block];
    alignas(64) long long valid[S::block], ok[S::block];
    for (int first = 0; first < n; first += points) {
        const int count = n - first < points ? n - first : points;
        // Each point takes two lanes, so a stage takes Width / 2 points at a time; the points
        // past the last whole step are copied out with room after them, the room filled with
        // the last point, worked and not used.
        constexpr int step = Width / 2;
        const int whole_steps = count / step * step;
        S::run(t, y, 2 * whole_steps, x + first, z + first, sx, sy, valid, ok);
        if (whole_steps < count) {
            double xs[step], zs[step];
            for (int i = 0; i < step; ++i) {
                const int from = first + (whole_steps + i < count ? whole_steps + i : count - 1);
                xs[i] = x[from];
                zs[i] = z[from];
            }
            S::run(t, y, Width, xs, zs, sx + 2 * whole_steps, sy + 2 * whole_steps,
                   valid + 2 * whole_steps, ok + 2 * whole_steps);
        }
        auto whole = [](int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); };
        for (int i = 0; i < count; ++i) {
            const int f = 2 * i, b = 2 * i + 1;
            answered[first + i] = (ok[f] & ok[b]) != 0;
            out[first + i] = {{whole(sx[f]), whole(sy[f]), valid[f] != 0},
                              {whole(sx[b]), whole(sy[b]), valid[b] != 0}};
        }
    }
}

}  // namespace many

}  // namespace
}  // namespace quick
