// Extended precision: a binary format with a 64-bit significand (explicit integer bit) and a
// 15-bit exponent, rounded to nearest-even after every operation. `Extended` is the type the
// view transform computes in; its results are the same bits on every machine.
//
// Where the hardware has this format (x86-64 with GCC or Clang, whose long double is the x87
// extended format), `Extended` is that long double and the FPU's precision control must be
// 64-bit: extendedready() checks the control word. Everywhere else, and when the build option
// SLOVA_SOFT_EXTENDED is on, `Extended` is SoftExtended, the same arithmetic on 64-bit and
// 128-bit integers.
//
// SoftExtended keeps only the operations the transform uses: exact conversion from 64-bit
// integers, float and double; + - * / rounded to nearest-even; conversion to float and double
// rounded to nearest-even; truncation toward zero to a 64-bit integer; comparisons. Infinities,
// NaNs and denormals behave as in the hardware format: an invalid operation gives the negative
// quiet NaN, a NaN operand is passed on quieted (the larger significand of two), a result below
// 2^-16382 is rounded to a multiple of 2^-16445, one above the largest finite value is infinite.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    __SIZEOF_LONG_DOUBLE__ == 16 && __LDBL_MANT_DIG__ == 64
#define SLOVA_NATIVE_EXTENDED 1
#else
#define SLOVA_NATIVE_EXTENDED 0
#endif

// 64x64-bit products and 128-bit windows; the compilers this builds with all have it.
__extension__ typedef unsigned __int128 Uint128;

// The format's own encoding: the significand, then the sign and the biased exponent.
struct ExtendedBits {
    std::uint64_t significand;
    std::uint16_t signexponent;
    bool operator==(const ExtendedBits&) const = default;
};

#define SLOVA_SOFT_INLINE [[gnu::always_inline]] inline

class SoftExtended {
  public:
    SoftExtended() = default;  // +0
    explicit SoftExtended(double v);
    explicit SoftExtended(float v);
    explicit SoftExtended(std::int64_t v);
    explicit SoftExtended(int v) : SoftExtended(static_cast<std::int64_t>(v)) {}

    explicit operator double() const;
    explicit operator float() const;

    friend SoftExtended operator+(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a, SoftExtended b);
    friend SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend SoftExtended operator/(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a) { return a.negated(); }
    // The product with a double is the product with its exact conversion.
    friend SoftExtended operator*(SoftExtended a, double b) { return a * SoftExtended(b); }
    friend SoftExtended operator/(SoftExtended a, double b) { return a / SoftExtended(b); }

    friend bool operator==(SoftExtended a, SoftExtended b) { return compare(a, b) == 0; }
    friend bool operator!=(SoftExtended a, SoftExtended b) { return compare(a, b) != 0; }
    friend bool operator<(SoftExtended a, SoftExtended b) { return compare(a, b) == -1; }
    friend bool operator>(SoftExtended a, SoftExtended b) { return compare(a, b) == 1; }
    friend bool operator<=(SoftExtended a, SoftExtended b) {
        const int c = compare(a, b);
        return c == -1 || c == 0;
    }
    friend bool operator>=(SoftExtended a, SoftExtended b) {
        const int c = compare(a, b);
        return c == 1 || c == 0;
    }

    // Toward zero; INT64_MIN (the hardware's "integer indefinite") for NaN, infinities and
    // values outside the 64-bit range.
    friend std::int64_t truncate64(SoftExtended v);

    ExtendedBits bits() const;
    static SoftExtended frombits(ExtendedBits b);

  private:
    // value = (-1)^sign * significand * 2^(exponent - 63); significand's top bit is set for
    // every finite nonzero value, which keeps a denormal's exponent below -16382.
    static constexpr std::int32_t zero_exponent = -0x40000000;
    static constexpr std::int32_t special_exponent =
        0x40000000;  // infinity (significand 2^63) or NaN
    static constexpr std::int32_t max_exponent = 16383;
    static constexpr std::int32_t min_exponent = -16382;  // below: denormal
    static constexpr std::uint64_t half_word = std::uint64_t{1} << 63;

    std::uint64_t significand = 0;
    std::int32_t exponent = zero_exponent;
    std::uint32_t sign = 0;  // 0 or 1

    SoftExtended(std::uint32_t s, std::int32_t e, std::uint64_t m)
        : significand(m), exponent(e), sign(s) {}
    SoftExtended negated() const { return {sign ^ 1, exponent, significand}; }
    bool ordinary() const {  // finite and nonzero, in one comparison
        constexpr std::uint32_t zero = static_cast<std::uint32_t>(zero_exponent);
        return static_cast<std::uint32_t>(exponent) - zero - 1 <
               static_cast<std::uint32_t>(special_exponent) - zero - 1;
    }
    bool isnan() const {
        return exponent == special_exponent && significand != std::uint64_t{1} << 63;
    }

    static SoftExtended infinity(std::uint32_t s) {
        return {s, special_exponent, std::uint64_t{1} << 63};
    }
    static SoftExtended zero(std::uint32_t s) { return {s, zero_exponent, 0}; }
    static SoftExtended defaultnan() { return {1, special_exponent, std::uint64_t{3} << 62}; }
    static SoftExtended propagate(SoftExtended a, SoftExtended b);

    // Rounds (-1)^s * m * 2^(e - 127) to the format, where m's top bit is set (its bottom bit
    // may stand for lost bits below it).
    static SoftExtended round(std::uint32_t s, std::int32_t e, Uint128 m);
    static SoftExtended roundrare(std::uint32_t s, std::int32_t e, Uint128 m);
    static SoftExtended addrare(SoftExtended a, SoftExtended b);
    static SoftExtended subrare(SoftExtended a, SoftExtended b);
    static SoftExtended mulrare(SoftExtended a, SoftExtended b);
    static SoftExtended divrare(SoftExtended a, SoftExtended b);
    double todoublerare() const;
    float tofloatrare() const;

    // -1, 0, 1, or 2 when unordered (a NaN).
    static int compare(SoftExtended a, SoftExtended b) {
        if (a.isnan() || b.isnan()) return 2;
        if (a.exponent == zero_exponent && b.exponent == zero_exponent) return 0;  // -0 == +0
        if (a.sign != b.sign) return a.sign ? -1 : 1;
        int c = 0;
        if (a.exponent != b.exponent)
            c = a.exponent < b.exponent ? -1 : 1;
        else if (a.significand != b.significand)
            c = a.significand < b.significand ? -1 : 1;
        return a.sign ? -c : c;
    }
};

// The common cases are inline, forced: the transform runs a few hundred thousand of them per
// frame, and a call would keep the two planes' chains from overlapping.

SLOVA_SOFT_INLINE SoftExtended SoftExtended::round(std::uint32_t s, std::int32_t e, Uint128 m) {
    if (e < min_exponent || e > max_exponent) [[unlikely]]
        return roundrare(s, e, m);
    std::uint64_t hi = static_cast<std::uint64_t>(m >> 64);
    const std::uint64_t lo = static_cast<std::uint64_t>(m);
    // Up when above half, or at half with an odd significand.
    if (lo > (std::uint64_t{1} << 63) || (lo == (std::uint64_t{1} << 63) && (hi & 1))) {
        if (++hi == 0) {
            hi = std::uint64_t{1} << 63;
            if (++e > max_exponent) return infinity(s);
        }
    }
    return {s, e, hi};
}

SLOVA_SOFT_INLINE SoftExtended operator*(SoftExtended a, SoftExtended b) {
    if (!a.ordinary() || !b.ordinary()) [[unlikely]]
        return SoftExtended::mulrare(a, b);
    Uint128 p = static_cast<Uint128>(a.significand) * b.significand;
    std::int32_t e = a.exponent + b.exponent + 1;
    if (!(p >> 127)) {  // [2^126, 2^128): one bit to normalise, exactly
        p <<= 1;
        --e;
    }
    return SoftExtended::round(a.sign ^ b.sign, e, p);
}

SLOVA_SOFT_INLINE SoftExtended operator+(SoftExtended a, SoftExtended b) {
    if (!a.ordinary() || !b.ordinary()) [[unlikely]]
        return SoftExtended::addrare(a, b);
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        const SoftExtended t = a;
        a = b;
        b = t;
    }
    // |a| >= |b|. Both in a 128-bit window with 64 bits below a's last place; what falls out of
    // the window is kept as one sticky bit at its bottom, which rounds as the lost bits would.
    const Uint128 wa = static_cast<Uint128>(a.significand) << 64;
    const std::uint32_t shift = static_cast<std::uint32_t>(a.exponent - b.exponent);
    Uint128 wb;
    if (shift < 64) {
        wb = (static_cast<Uint128>(b.significand) << 64) >> shift;
    } else if (shift < 128) {
        wb = b.significand >> (shift - 64);
        if (shift > 64 && (b.significand << (128 - shift)) != 0) wb |= 1;
    } else {
        wb = 1;
    }
    std::int32_t e = a.exponent;
    Uint128 m;
    if (a.sign == b.sign) {
        m = wa + wb;
        if (m < wa) {  // carried out of the window
            m = (m >> 1) | (m & 1) | (static_cast<Uint128>(1) << 127);
            ++e;
        }
    } else {
        m = wa - wb;
        if (m == 0) return SoftExtended::zero(0);  // x - x is +0 when rounding to nearest
        const std::uint64_t top = static_cast<std::uint64_t>(m >> 64);
        const int lead =
            top ? std::countl_zero(top) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
        m <<= lead;
        e -= lead;
    }
    return SoftExtended::round(a.sign, e, m);
}

SLOVA_SOFT_INLINE SoftExtended operator-(SoftExtended a, SoftExtended b) {
    if (!a.ordinary() || !b.ordinary()) [[unlikely]]
        return SoftExtended::subrare(a, b);
    return a + b.negated();
}

SLOVA_SOFT_INLINE SoftExtended operator/(SoftExtended a, SoftExtended b) {
    if (!a.ordinary() || !b.ordinary()) [[unlikely]]
        return SoftExtended::divrare(a, b);
    // q = a.significand * 2^64 / b.significand lies in (2^63, 2^65). One more quotient bit from
    // the remainder gives 65 or 66 bits: the significand, the rounding bit and room; what is
    // left of the remainder is the sticky bit.
    const std::uint64_t d = b.significand;
    // The quotient's top bit is whether a >= b; the rest is a 128-by-64-bit division whose
    // quotient fits 64 bits, one instruction on x86-64.
    const std::uint64_t qtop = a.significand >= d;
    const std::uint64_t high = a.significand - (qtop ? d : 0);  // < d
    std::uint64_t qlow, r;
#if defined(__x86_64__)
    asm("divq %[d]" : "=a"(qlow), "=d"(r) : [d] "r"(d), "a"(std::uint64_t{0}), "d"(high));
#else
    const Uint128 n = static_cast<Uint128>(high) << 64;
    qlow = static_cast<std::uint64_t>(n / d);
    r = static_cast<std::uint64_t>(n - static_cast<Uint128>(qlow) * d);
#endif
    const Uint128 q = static_cast<Uint128>(qtop) << 64 | qlow;
    const std::uint64_t next = r >= d - r;  // twice the remainder reaches the divisor
    const std::uint64_t rest = next ? r - (d - r) : r;
    const std::uint32_t top = static_cast<std::uint32_t>(q >> 64);
    const Uint128 m = (((q << 1) | next) << (62 + (top ^ 1))) | (rest != 0);
    return SoftExtended::round(a.sign ^ b.sign,
                               a.exponent - b.exponent - 1 + static_cast<std::int32_t>(top), m);
}

SLOVA_SOFT_INLINE SoftExtended::SoftExtended(double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    sign = static_cast<std::uint32_t>(b >> 63);
    const std::int32_t biased = static_cast<std::int32_t>((b >> 52) & 0x7ff);
    const std::uint64_t fraction = b & ((std::uint64_t{1} << 52) - 1);
    if (biased != 0 && biased != 0x7ff) [[likely]] {
        significand = (fraction | (std::uint64_t{1} << 52)) << 11;
        exponent = biased - 1023;
    } else if (biased == 0x7ff) {
        exponent = special_exponent;
        // A signalling NaN becomes quiet, as loading one does.
        significand =
            (std::uint64_t{1} << 63) | (fraction << 11) | (fraction ? std::uint64_t{1} << 62 : 0);
    } else if (fraction != 0) {  // a denormal double is a normal value here
        const int lead = std::countl_zero(fraction);
        significand = fraction << lead;
        exponent = -1074 + 63 - lead;
    }
}

SLOVA_SOFT_INLINE SoftExtended::SoftExtended(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    sign = b >> 31;
    const std::int32_t biased = static_cast<std::int32_t>((b >> 23) & 0xff);
    const std::uint64_t fraction = b & ((1u << 23) - 1);
    if (biased != 0 && biased != 0xff) [[likely]] {
        significand = (fraction | (std::uint64_t{1} << 23)) << 40;
        exponent = biased - 127;
    } else if (biased == 0xff) {
        exponent = special_exponent;
        significand =
            (std::uint64_t{1} << 63) | (fraction << 40) | (fraction ? std::uint64_t{1} << 62 : 0);
    } else if (fraction != 0) {
        const int lead = std::countl_zero(fraction);
        significand = fraction << lead;
        exponent = -149 + 63 - lead;
    }
}

SLOVA_SOFT_INLINE SoftExtended::SoftExtended(std::int64_t v) {
    if (v == 0) return;
    sign = v < 0;
    const std::uint64_t magnitude =
        v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const int lead = std::countl_zero(magnitude);
    significand = magnitude << lead;
    exponent = 63 - lead;
}

SLOVA_SOFT_INLINE SoftExtended::operator double() const {
    if (exponent < -1022 || exponent > 1023) [[unlikely]]
        return todoublerare();
    std::uint64_t m = significand >> 11;
    const std::uint64_t rest = significand & 0x7ff;
    m += (rest > 0x400) | ((rest == 0x400) & m);
    // A carry out of 53 bits lands in the exponent field, as it should.
    const std::uint64_t b = (static_cast<std::uint64_t>(sign) << 63) +
                            (static_cast<std::uint64_t>(exponent + 1022) << 52) + m;
    if (exponent == 1023 && (b & ~(std::uint64_t{1} << 63)) >= (std::uint64_t{0x7ff} << 52))
        return todoublerare();
    return std::bit_cast<double>(b);
}

SLOVA_SOFT_INLINE SoftExtended::operator float() const {
    if (exponent < -126 || exponent > 127) [[unlikely]]
        return tofloatrare();
    std::uint64_t m = significand >> 40;
    const std::uint64_t rest = significand & ((std::uint64_t{1} << 40) - 1);
    m += (rest > (std::uint64_t{1} << 39)) | ((rest == (std::uint64_t{1} << 39)) & m);
    const std::uint32_t b = (sign << 31) + (static_cast<std::uint32_t>(exponent + 126) << 23) +
                            static_cast<std::uint32_t>(m);
    if (exponent == 127 && (b & 0x7fffffffu) >= 0x7f800000u) return tofloatrare();
    return std::bit_cast<float>(b);
}

SLOVA_SOFT_INLINE std::int64_t truncate64(SoftExtended v) {
    constexpr std::int64_t indefinite = INT64_MIN;
    if (v.exponent < 0) return v.exponent == SoftExtended::special_exponent ? indefinite : 0;
    if (v.exponent > 63) return indefinite;
    if (v.exponent == 63)  // only -2^63 fits
        return v.sign && v.significand == std::uint64_t{1} << 63 ? INT64_MIN : indefinite;
    const std::uint64_t whole = v.significand >> (63 - v.exponent);
    return v.sign ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
}

#if SLOVA_NATIVE_EXTENDED
// Toward zero. Converting a long double straight to an integer makes the compiler switch the
// FPU's rounding mode twice per value; going through double and correcting by one is exact
// below 2^52 and several times faster.
[[gnu::always_inline]] inline std::int64_t truncate64(long double v) {
    if (v > -4.5e15L && v < 4.5e15L) {
        std::int64_t whole = static_cast<std::int64_t>(static_cast<double>(v));
        if (v >= 0 && static_cast<long double>(whole) > v) --whole;
        if (v < 0 && static_cast<long double>(whole) < v) ++whole;
        return whole;
    }
    if (!(v >= -0x1p63L && v < 0x1p63L)) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

ExtendedBits extendedbits(long double v);
#endif
SLOVA_SOFT_INLINE ExtendedBits extendedbits(SoftExtended v) { return v.bits(); }

#if SLOVA_NATIVE_EXTENDED && !defined(SLOVA_SOFT_EXTENDED)
using Extended = long double;
#else
using Extended = SoftExtended;
#endif

// True when Extended rounds as described above: always for SoftExtended; for the hardware's
// format, when the FPU's precision control is 64-bit and its rounding is to nearest.
bool extendedready();

// Sets the FPU's precision control to 64-bit and its rounding to nearest where they are not
// (another library or an embedding program may have changed them); nothing on SoftExtended.
void prepareextended();
