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

// The stages' operations on `Width` lanes, in the compiler's vector types.
template <int Width>
struct Generic {
    static constexpr int width = Width;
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

    // Every lane; the lanes of both; the lanes where 500 + z2 is exact in extended precision, as
    // in point(); the lanes in front of the eye.
    [[gnu::always_inline]] static Masks every() { return ~Masks{}; }
    [[gnu::always_inline]] static Masks both(Masks a, Masks b) { return a & b; }
    [[gnu::always_inline]] static Masks exactdepth(Doubles z2) {
        const Doubles az2 = magnitude(z2);
        return (z2 == 0) | ((az2 >= 0x1p-30) & (az2 <= 0x1p60));
    }
    [[gnu::always_inline]] static Masks infront(Doubles d) { return d > 0; }
    // A mask as a long long a lane, 0 or -1, and back.
    [[gnu::always_inline]] static void storemask(long long* to, Masks m) {
        __builtin_memcpy(to, &m, sizeof m);
    }
    [[gnu::always_inline]] static Masks loadmask(const long long* from) {
        Masks m;
        __builtin_memcpy(&m, from, sizeof m);
        return m;
    }
    [[gnu::always_inline]] static void storewholes(int* to, Wholes w) {
        __builtin_memcpy(to, &w, sizeof w);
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
};

// The lanes a stage takes at a time: their numbers stay in the first cache.
constexpr int block = 64;

// The stages for `lanes` lanes, a multiple of the width of S, lane j the point j / 2 in the plane
// j % 2, its x and z at x[j / 2] and z[j / 2]; its screen position to sx[j], sy[j] and whether it
// is in front of the eye and every bound held to valid[j] and ok[j].
template <class S>
[[gnu::always_inline]] inline void run(const Projection& t, typename S::Doubles y, int lanes,
                                       const double* x, const double* z, int* sx, int* sy,
                                       long long* valid, long long* ok) {
    using Doubles = typename S::Doubles;
    using Masks = typename S::Masks;
    using Wholes = typename S::Wholes;
    constexpr int Width = S::width;
    alignas(64) double y1[block], z1[block], z2[block], x1[block];
    alignas(64) long long pass[block];
    const Doubles ycosa = y * t.cosa, ysina = y * t.sina;
    const Doubles aycosa = S::magnitude(ycosa), aysina = S::magnitude(ysina);
    for (int j = 0; j < lanes; j += Width) {
        Masks fine = S::every();
        const Doubles zj = S::spread(z + j / 2);
        {
            const Doubles q = zj * t.sina;
            S::store(y1 + j, S::single(ycosa - q, aycosa + S::magnitude(q), fine));
        }
        {
            const Doubles p = zj * t.cosa;
            S::store(z1 + j, S::single(p + ysina, S::magnitude(p) + aysina, fine));
        }
        S::storemask(pass + j, fine);
    }
    for (int j = 0; j < lanes; j += Width) {
        Masks fine = S::loadmask(pass + j);
        const Doubles xj = S::spread(x + j / 2), z1j = S::load(z1 + j);
        {
            const Doubles p = z1j * t.cosb, q = xj * t.sinb;
            S::store(z2 + j, S::single(p - q, S::magnitude(p) + S::magnitude(q), fine));
        }
        {
            const Doubles p = xj * t.cosb, q = z1j * t.sinb;
            S::store(x1 + j, S::single(p + q, S::magnitude(p) + S::magnitude(q), fine));
        }
        S::storemask(pass + j, fine);
    }
    for (int j = 0; j < lanes; j += Width) {
        Masks fine = S::loadmask(pass + j);
        const Doubles x1j = S::load(x1 + j), y1j = S::load(y1 + j), z2j = S::load(z2 + j);
        fine = S::both(fine, S::exactdepth(z2j));
        const Doubles d = distance + z2j;
        Doubles x2, y2;
        {
            const Doubles p = x1j * t.cosc, q = y1j * t.sinc;
            x2 = S::single(p - q, S::magnitude(p) + S::magnitude(q), fine);
        }
        {
            const Doubles p = y1j * t.cosc, q = x1j * t.sinc;
            y2 = S::single(p + q, S::magnitude(p) + S::magnitude(q), fine);
        }
        const Masks front = S::infront(d);
        const Wholes wy = S::coordinate(t.cy, y2, d, t.scale, front, fine);
        const Wholes wx = S::coordinate(t.cx, x2, d, t.scale, front, fine);
        S::storewholes(sy + j, wy);
        S::storewholes(sx + j, wx);
        S::storemask(valid + j, front);
        S::storemask(ok + j, fine);
    }
}

// The stages in lanes of Width: the compiler's vector types, or with AVX-512 its own masks.
template <int Width>
struct Stages : Generic<Width> {};

#ifdef __AVX512F__
template <>
struct Stages<8> : Generic<8> {
    using Masks = __mmask8;

    [[gnu::always_inline]] static __m512d as(Doubles v) { return reinterpret_cast<__m512d>(v); }
    [[gnu::always_inline]] static Doubles from(__m512d v) { return reinterpret_cast<Doubles>(v); }
    [[gnu::always_inline]] static __m512d all(double v) { return _mm512_set1_pd(v); }

    [[gnu::always_inline]] static Masks every() { return 0xff; }
    [[gnu::always_inline]] static Masks both(Masks a, Masks b) { return _kand_mask8(a, b); }
    [[gnu::always_inline]] static Masks exactdepth(Doubles z2) {
        const __m512d az2 = as(magnitude(z2));
        const Masks range = _mm512_mask_cmp_pd_mask(
            _mm512_cmp_pd_mask(az2, all(0x1p-30), _CMP_GE_OQ), az2, all(0x1p60), _CMP_LE_OQ);
        return _kor_mask8(_mm512_cmp_pd_mask(as(z2), _mm512_setzero_pd(), _CMP_EQ_OQ), range);
    }
    [[gnu::always_inline]] static Masks infront(Doubles d) {
        return _mm512_cmp_pd_mask(as(d), _mm512_setzero_pd(), _CMP_GT_OQ);
    }
    [[gnu::always_inline]] static void storemask(long long* to, Masks m) {
        _mm512_storeu_si512(to, _mm512_movm_epi64(m));
    }
    [[gnu::always_inline]] static Masks loadmask(const long long* from) {
        return _mm512_movepi64_mask(_mm512_loadu_si512(from));
    }

    // Generic<8>::single() with the masks in the processor's mask registers: a lane that fails
    // is not converted at all.
    [[gnu::always_inline]] static Doubles single(Doubles sum, Doubles size, Masks& ok) {
        const __m512d s = as(sum);
        const __m512d bound = _mm512_add_pd(_mm512_mul_pd(as(size), all(0x1p-50)), all(underflow));
        const __m512d m = as(magnitude(sum));
        Masks inside = _mm512_cmp_pd_mask(m, all(0x1p-100), _CMP_GE_OQ);
        inside = _mm512_mask_cmp_pd_mask(inside, m, all(0x1p100), _CMP_LE_OQ);
        inside = _mm512_mask_cmp_pd_mask(inside, bound, _mm512_mul_pd(m, all(0.5)), _CMP_LT_OQ);
        const __m256 low = _mm512_maskz_cvtpd_ps(inside, _mm512_sub_pd(s, bound));
        const __m256 high = _mm512_maskz_cvtpd_ps(inside, _mm512_add_pd(s, bound));
        ok = _kand_mask8(ok, _mm256_mask_cmp_ps_mask(inside, low, high, _CMP_EQ_OQ));
        return from(_mm512_maskz_cvtps_pd(0xff, low));
    }

    // Generic<8>::coordinate() the same way.
    [[gnu::always_inline]] static Wholes coordinate(double centre, Doubles v, Doubles d,
                                                    double scale, Masks valid, Masks& ok) {
        const __m512d product = _mm512_mul_pd(_mm512_div_pd(as(v), as(d)), all(scale));
        const __m512d value = _mm512_add_pd(all(centre), product);
        const Masks taken = _mm512_mask_cmp_pd_mask(valid, as(magnitude(from(value))), all(0x1p31),
                                                    _CMP_LT_OQ);  // also NaN
        const __m256i whole = _mm512_maskz_cvttpd_epi32(taken, value);
        const __m512d size = _mm512_add_pd(all(std::fabs(centre)), as(magnitude(from(product))));
        const __m512d bound = _mm512_add_pd(_mm512_mul_pd(size, all(0x1p-49)), all(underflow));
        const __m512d fraction =
            as(magnitude(from(_mm512_sub_pd(value, _mm512_maskz_cvtepi32_pd(0xff, whole)))));
        Masks good = _mm512_mask_cmp_pd_mask(taken, fraction, bound, _CMP_GT_OQ);
        good = _mm512_mask_cmp_pd_mask(good, fraction, _mm512_sub_pd(all(1), bound), _CMP_LT_OQ);
        ok = _kand_mask8(ok, _kor_mask8(_knot_mask8(valid), good));
        return reinterpret_cast<Wholes>(whole);
    }
};
#endif

// planesmany() in lanes of Width.
template <int Width>
[[gnu::always_inline]] inline void planes(const Projection& t, double yfront, double yback, int n,
                                          const double* x, const double* z, Planes* out,
                                          bool* answered) {
    using S = Stages<Width>;
    constexpr int points = block / 2;
    typename S::Doubles y;
    for (int j = 0; j < Width; ++j)
        y[j] = j % 2 ? yback : yfront;
    alignas(64) int sx[block], sy[block];
    alignas(64) long long valid[block], ok[block];
    for (int first = 0; first < n; first += points) {
        const int count = n - first < points ? n - first : points;
        // Each point takes two lanes, so a stage takes Width / 2 points at a time; the points
        // past the last whole step are copied out with room after them, the room filled with
        // the last point, worked and not used.
        constexpr int step = Width / 2;
        const int whole_steps = count / step * step;
        run<S>(t, y, 2 * whole_steps, x + first, z + first, sx, sy, valid, ok);
        if (whole_steps < count) {
            double xs[step], zs[step];
            for (int i = 0; i < step; ++i) {
                const int from = first + (whole_steps + i < count ? whole_steps + i : count - 1);
                xs[i] = x[from];
                zs[i] = z[from];
            }
            run<S>(t, y, Width, xs, zs, sx + 2 * whole_steps, sy + 2 * whole_steps,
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
