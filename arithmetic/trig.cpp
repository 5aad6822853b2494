// Sine and cosine in fixed point: the argument is reduced by its exact product with 2/pi,
// folded into [0, pi/4], and the Taylor series is summed in N 64-bit words. The error of a
// pass is bounded, and when the value rounds differently at the two ends of that bound the pass
// is repeated with twice the words (Ziv's strategy).
#include "arithmetic/trig.h"

#include <array>
#include <bit>
#include <cstdint>

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

// 2/pi to 1664 bits, most significant word first: 2/pi = sum of two_over_pi[i] * 2^(-64(i+1)).
constexpr u64 two_over_pi[] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561,
    0xb7246e3a424dd2e0, 0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484,
    0xe99c7026b45f7e41, 0x3991d639835339f4, 0x9c845f8bbdf9283b, 0x1ff897ffde05980f,
    0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d, 0x7527bac7ebe5f17b,
    0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d,
    0xa9e391615ee61b08, 0x6599855f14a06840, 0x8dffd8804d732731, 0x06061556ca73a8c9,
    0x60e27bc08c6b47c4, 0x19c367cddce8092a};
constexpr int two_over_pi_words = sizeof two_over_pi / sizeof two_over_pi[0];

// pi/2 - 1 to 512 bits, most significant word first.
constexpr u64 half_pi_minus_one[] = {0x921fb54442d18469, 0x898cc51701b839a2, 0x52049c1114cf98e8,
                                     0x04177d4c76273644, 0xa29410f31c6809bb, 0xdf2a33679a748636,
                                     0x605614dbe4be286e, 0x9fc26adadaa3848b};

// A fraction in [0, 1) of N words, least significant first: sum of w[i] * 2^(64(i - N)).
// Every operation truncates, losing less than one unit of the last word.
template <int N>
struct Fixed {
    u64 w[N] = {};
};

template <int N>
Fixed<N> multiply(const Fixed<N>& a, const Fixed<N>& b) {
    u64 full[2 * N] = {};
    for (int i = 0; i < N; ++i) {
        u64 carry = 0;
        for (int j = 0; j < N; ++j) {
            const u128 t = static_cast<u128>(a.w[i]) * b.w[j] + full[i + j] + carry;
            full[i + j] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        full[i + N] = carry;
    }
    Fixed<N> r;
    for (int i = 0; i < N; ++i)
        r.w[i] = full[i + N];
    return r;
}

template <int N>
Fixed<N> subtract(const Fixed<N>& a, const Fixed<N>& b) {  // a >= b
    Fixed<N> r;
    u64 borrow = 0;
    for (int i = 0; i < N; ++i) {
        const u64 d = a.w[i] - b.w[i];
        const u64 nb = (a.w[i] < b.w[i]) | (d < borrow);
        r.w[i] = d - borrow;
        borrow = nb;
    }
    return r;
}

template <int N>
Fixed<N> add(const Fixed<N>& a, const Fixed<N>& b) {  // a + b < 1
    Fixed<N> r;
    u64 carry = 0;
    for (int i = 0; i < N; ++i) {
        const u64 s = a.w[i] + b.w[i];
        const u64 nc = (s < a.w[i]) | (s + carry < s);
        r.w[i] = s + carry;
        carry = nc;
    }
    return r;
}

// 1/d, d < 2^32, 32 bits at a time.
template <int N>
constexpr Fixed<N> reciprocal(std::uint32_t d) {
    Fixed<N> r;
    u64 rem = 1;
    for (int i = N - 1; i >= 0; --i) {
        const u64 qh = (rem << 32) / d;
        rem = (rem << 32) % d;
        const u64 ql = (rem << 32) / d;
        rem = (rem << 32) % d;
        r.w[i] = qh << 32 | ql;
    }
    return r;
}

// Terms of the series: the first left out is below 2^-(64N + 4) for |theta| <= pi/4.
constexpr int terms(int n) { return n == 2 ? 16 : n == 4 ? 29 : 48; }

// The series' factors, multiplied rather than divided by: 1/((2i)(2i + 1)) for the sine,
// 1/((2i - 1)(2i)) for the cosine, i = 1 .. terms(N).
template <int N, bool Cosine>
struct Factors {
    static constexpr auto table = [] {
        std::array<Fixed<N>, terms(N) + 1> t{};
        for (int i = 1; i <= terms(N); ++i)
            t[i] = reciprocal<N>(
                static_cast<std::uint32_t>(Cosine ? (2 * i - 1) * 2 * i : 2 * i * (2 * i + 1)));
        return t;
    }();
};

// 64 bits of 2/pi ending at bit `last` (bit 1 being the first after the point); bits before
// the point are 0.
u64 twooverpibits(int last) {
    const int start = last - 64;  // bits start+1 .. last
    const int word = start >> 6, offset = start & 63;
    auto at = [](int i) { return i >= 0 && i < two_over_pi_words ? two_over_pi[i] : u64{0}; };
    if (offset == 0) return at(word);
    return at(word) << offset | at(word + 1) >> (64 - offset);
}

// x = m * 2^s reduced by quarter turns: frac(x * 2/pi) in N words and the quarter turn, in 0-3.
// The fraction is below the true one by less than 1.001 units of its last word.
template <int N>
Fixed<N> reduce(u64 m, int s, int& quarter) {
    // Only x * 2/pi modulo 4 matters: bits of 2/pi at 2^-(s-1) and above give multiples of 4.
    // The bits down to 2^-(s + 64(N + 1)) leave an error below m * 2^-64(N + 1) < 2^-(64N + 11).
    constexpr int words = N + 2;
    const int last = s + 64 * (N + 1);
    u64 window[words];  // least significant first
    for (int i = 0; i < words; ++i)
        window[i] = twooverpibits(last - 64 * i);
    u64 carry = 0;
    for (int i = 0; i < words; ++i) {  // m * window, modulo 2^(64 words)
        const u128 t = static_cast<u128>(window[i]) * m + carry;
        window[i] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
    quarter = static_cast<int>(window[words - 1] & 3);
    Fixed<N> r;
    for (int i = 0; i < N; ++i)
        r.w[i] = window[i + 1];
    return r;
}

template <int N>
Fixed<N> halfpiminusone() {
    Fixed<N> c;
    for (int i = 0; i < N; ++i)
        c.w[i] = half_pi_minus_one[N - 1 - i];
    return c;
}

// A value W / 2^(64N) with one more word for its integer part (0 or 1), least significant first.
template <int N>
struct Wide {
    u64 w[N + 1] = {};
};

// Rounds W / 2^(64N) > 0 to the nearest double, ties to even.
template <int N>
double nearest(const Wide<N>& v) {
    int top = N;
    while (top > 0 && v.w[top] == 0)
        --top;
    const int lead = std::countl_zero(v.w[top]);
    // The 64 bits from the leading one, then whether anything below them is set.
    const u64 next = top > 0 ? v.w[top - 1] : 0;
    const u64 head = lead == 0 ? v.w[top] : v.w[top] << lead | next >> (64 - lead);
    bool sticky = (next << lead) != 0 && lead != 0;
    if (lead == 0) sticky = next != 0;
    for (int i = top - 2; i >= 0 && !sticky; --i)
        sticky = v.w[i] != 0;
    u64 m = head >> 11;
    const u64 rest = head & 0x7ff;
    if (rest > 0x400 || (rest == 0x400 && (sticky || (m & 1)))) ++m;
    // head's leading one is worth 2^(64(top - N) + 63 - lead).
    int e = 64 * (top - N) + 63 - lead;
    if (m >> 53) {
        m >>= 1;
        ++e;
    }
    const u64 bits = static_cast<u64>(e + 1023) << 52 | (m & ((u64{1} << 52) - 1));
    return std::bit_cast<double>(bits);
}

template <int N>
Wide<N> offset(const Wide<N>& v, u64 by, bool up) {
    Wide<N> r = v;
    u64 carry = by;
    for (int i = 0; i <= N && carry; ++i) {
        const u64 old = r.w[i];
        r.w[i] = up ? old + carry : old - carry;
        carry = up ? r.w[i] < old : r.w[i] > old;
    }
    return r;
}

constexpr u64 error_bound = 64;  // units of the last word; the analysis gives under 8

// One pass: the sine (cosine = false) or cosine of |x| = m * 2^s, its sign, and whether it
// rounds the same at both ends of its error bound (or this is the last pass).
template <int N>
bool pass(u64 m, int s, bool cosine, bool last, double& out) {
    int quarter;
    Fixed<N> r = reduce<N>(m, s, quarter);
    // x = (quarter + r) * pi/2. Past half a quarter turn, fold: x = (quarter + 1) * pi/2 - theta.
    const bool folded = r.w[N - 1] >> 63;
    if (folded) {
        r = subtract(Fixed<N>{}, r);  // 1 - r, modulo 1 (r > 0 here)
        quarter = (quarter + 1) & 3;
    }
    const Fixed<N> theta = add(r, multiply(r, halfpiminusone<N>()));  // r * pi/2, <= pi/4
    // sin(q pi/2 + t) by q: sin t, cos t, -sin t, -cos t; cos(a) = sin(a + pi/2). Folded,
    // sin(q pi/2 - t) by q: -sin t, cos t, sin t, -cos t.
    const int k = quarter + (cosine ? 1 : 0);
    const bool use_cos = (k & 1) != 0;
    bool negative = (k & 2) != 0;
    if (folded) negative = (k & 3) == 0 || (k & 3) == 3;  // -sin t, cos t, sin t, -cos t
    const Fixed<N> z = multiply(theta, theta);
    Fixed<N> u;  // 1 - u is the rest of the series after its first term
    Wide<N> value;
    if (use_cos) {
        for (int i = terms(N); i >= 1; --i)
            u = multiply(subtract(z, multiply(z, u)), Factors<N, true>::table[i]);
        const Fixed<N> c = subtract(Fixed<N>{}, u);  // 1 - u modulo 1
        for (int i = 0; i < N; ++i)
            value.w[i] = c.w[i];
        bool zero = true;
        for (int i = 0; i < N; ++i)
            zero = zero && u.w[i] == 0;
        value.w[N] = zero ? 1 : 0;
    } else {
        for (int i = terms(N); i >= 1; --i)
            u = multiply(subtract(z, multiply(z, u)), Factors<N, false>::table[i]);
        const Fixed<N> sv = subtract(theta, multiply(theta, u));
        for (int i = 0; i < N; ++i)
            value.w[i] = sv.w[i];
    }
    double result;
    if (last) {
        result = nearest(value);
    } else {
        bool small = value.w[N] == 0;  // below the error bound: no sign of its own to trust
        for (int i = 1; i < N && small; ++i)
            small = value.w[i] == 0;
        if (small && value.w[0] <= error_bound) return false;
        const double low = nearest(offset(value, error_bound, false));
        const double high = nearest(offset(value, error_bound, true));
        if (low != high) return false;
        result = low;
    }
    out = negative ? -result : result;
    return true;
}

// Infinities and NaNs give NaN, tiny arguments their limits; `words` 0 runs Ziv's passes.
double evaluate(double x, bool cosine, int words) {
    const u64 bits = std::bit_cast<u64>(x);
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    if (biased == 0x7ff) return std::bit_cast<double>(u64{0x7ff8} << 48);
    const bool negative = bits >> 63;
    // Below 2^-26, x - x^3/6 lies within half a last place of x; below 2^-27 1 - x^2/2 lies within
    // half a last place of 1.
    if (biased < 1023 - 27 || (!cosine && biased < 1023 - 26)) return cosine ? 1.0 : x;
    const u64 m = (bits & ((u64{1} << 52) - 1)) | u64{1} << 52;
    const int s = biased - 1075;  // |x| = m * 2^s
    double result;
    if (words == 2) {
        pass<2>(m, s, cosine, true, result);
    } else if (words == 4) {
        pass<4>(m, s, cosine, true, result);
    } else if (words == 8) {
        pass<8>(m, s, cosine, true, result);
    } else if (!pass<2>(m, s, cosine, false, result) && !pass<4>(m, s, cosine, false, result)) {
        pass<8>(m, s, cosine, true, result);
    }
    return negative && !cosine ? -result : result;
}

}  // namespace

double sine(double x) { return evaluate(x, false, 0); }
double cosine(double x) { return evaluate(x, true, 0); }
double sinein(double x, int words) { return evaluate(x, false, words); }
double cosinein(double x, int words) { return evaluate(x, true, words); }
