// Extended precision: the rare cases of SoftExtended (zeros, infinities, NaNs, results out of
// the normal range) and the FPU's control word where the hardware format is used.
#include "arithmetic/extended.h"

#include <cstring>

namespace {

// Integer bit of the significand. Neither float nor double stores it, so both conversions below
// strip it from infinities and NaNs.
constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

// Rounds m / 2^shift to an integer, to nearest-even; shift may be 0 to 200.
Uint128 roundshift(Uint128 m, int shift) {
    // Returned early because the shift by shift - 1 below would be negative.
    if (shift == 0) return m;
    if (shift > 128) return 0;  // below a quarter
    // Shifting a 128-bit value by 128 is undefined, so that case is spelled out here and in rest.
    const Uint128 whole = shift == 128 ? 0 : m >> shift;
    const Uint128 rest = shift == 128 ? m : m & ((static_cast<Uint128>(1) << shift) - 1);
    const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
    // A tie goes to the even neighbour: 10 / 4 has whole 2 and rest 2 = half and stays 2, while 14
    // / 4 has whole 3 and becomes 4.
    if (rest > half || (rest == half && (whole & 1))) return whole + 1;
    return whole;
}

}  // namespace

SoftExtended SoftExtended::roundrare(std::uint32_t s, std::int32_t e, Uint128 m) {
    if (e >= min_exponent && e <= max_exponent) {  // rounded up to the next power of two
        if (e == max_exponent) return infinity(s);
        return {s, e + 1, top_bit};
    }
    if (e > max_exponent) return infinity(s);
    // Below the normal range the last place is fixed at 2^-16445: m * 2^(e - 127) counted in
    // those units is m / 2^(64 + min_exponent - e).
    const std::int64_t shift = std::int64_t{64} + min_exponent - e;
    // Rounds once, straight from the full product or sum; rounding to 64 bits first could round
    // twice. Any shift above 128 gives 0, so the cap at 200 only keeps the cast to int in range.
    const Uint128 k = roundshift(m, shift > 200 ? 200 : static_cast<int>(shift));
    if (k == 0) return zero(s);
    const std::uint64_t units = static_cast<std::uint64_t>(k);  // at most 2^63
    const int lead = std::countl_zero(units);
    // Restores the set top bit. One unit has lead 63 and so exponent -16445; 2^63 units have lead
    // 0 and give the smallest normal number.
    return {s, min_exponent - lead, units << lead};
}

// At least one operand must be a NaN, which the callers check first.
SoftExtended SoftExtended::propagate(SoftExtended a, SoftExtended b) {
    const bool an = a.isnan(), bn = b.isnan();
    if (an && bn) {
        const bool aquiet = a.significand & quiet_bit, bquiet = b.significand & quiet_bit;
        // A quiet NaN wins over a signalling one whatever their significands; the size decides
        // only between two of the same kind.
        if (aquiet != bquiet) return aquiet ? a : b;
        const SoftExtended& larger = b.significand > a.significand ? b : a;
        return {larger.sign, special_exponent, larger.significand | quiet_bit};
    }
    const SoftExtended& nan = an ? a : b;
    return {nan.sign, special_exponent, nan.significand | quiet_bit};
}

SoftExtended SoftExtended::addrare(SoftExtended a, SoftExtended b) {
    if (a.isnan() || b.isnan()) return propagate(a, b);
    if (a.exponent == special_exponent) {
        if (b.exponent == special_exponent && a.sign != b.sign) return defaultnan();
        return a;
    }
    if (b.exponent == special_exponent) return b;
    if (a.exponent == zero_exponent && b.exponent == zero_exponent)
        return zero(a.sign & b.sign);  // -0 only when both are
    // Exactly one operand is zero here, so the other is the exact sum and needs no rounding.
    return a.exponent == zero_exponent ? b : a;
}

SoftExtended SoftExtended::subrare(SoftExtended a, SoftExtended b) {
    // Must come before the negation, which would flip a NaN's sign bit as well.
    if (a.isnan() || b.isnan()) return propagate(a, b);  // a NaN keeps its sign
    return addrare(a, b.negated());
}

SoftExtended SoftExtended::mulrare(SoftExtended a, SoftExtended b) {
    if (a.isnan() || b.isnan()) return propagate(a, b);
    const std::uint32_t s = a.sign ^ b.sign;
    const bool ainf = a.exponent == special_exponent, binf = b.exponent == special_exponent;
    const bool azero = a.exponent == zero_exponent, bzero = b.exponent == zero_exponent;
    // Tested before the infinity case below, which would otherwise claim infinity times zero.
    if ((ainf && bzero) || (azero && binf)) return defaultnan();
    if (ainf || binf) return infinity(s);
    return zero(s);
}

SoftExtended SoftExtended::divrare(SoftExtended a, SoftExtended b) {
    if (a.isnan() || b.isnan()) return propagate(a, b);
    const std::uint32_t s = a.sign ^ b.sign;
    const bool ainf = a.exponent == special_exponent, binf = b.exponent == special_exponent;
    const bool azero = a.exponent == zero_exponent, bzero = b.exponent == zero_exponent;
    if ((ainf && binf) || (azero && bzero)) return defaultnan();
    // Infinity over anything still left, or a nonzero value over zero. What remains is zero over a
    // nonzero value, or a finite value over infinity.
    if (ainf || bzero) return infinity(s);
    return zero(s);
}

double SoftExtended::todoublerare() const {
    const std::uint64_t s = static_cast<std::uint64_t>(sign) << 63;
    if (exponent == zero_exponent) return std::bit_cast<double>(s);
    if (exponent == special_exponent) {
        std::uint64_t fraction = (significand & ~top_bit) >> 11;
        // A payload held only in the 11 dropped bits would leave fraction 0, which encodes
        // infinity; the quiet bit keeps it a NaN.
        if (isnan()) fraction |= std::uint64_t{1} << 51;
        return std::bit_cast<double>(s | std::uint64_t{0x7ff} << 52 | fraction);
    }
    // Beyond the largest double, or rounded up past it (exponent 1023): infinity.
    if (exponent >= 1023) return std::bit_cast<double>(s | std::uint64_t{0x7ff} << 52);
    // A denormal double counts units of 2^-1074.
    const std::int64_t shift = std::int64_t{-1011} - exponent;
    const Uint128 k = roundshift(significand, shift > 200 ? 200 : static_cast<int>(shift));
    // When k rounds up to 2^52 it carries into the exponent field and reads as 2^-1022, the
    // smallest normal double.
    return std::bit_cast<double>(s | static_cast<std::uint64_t>(k));
}

float SoftExtended::tofloatrare() const {
    const std::uint32_t s = sign << 31;
    if (exponent == zero_exponent) return std::bit_cast<float>(s);
    if (exponent == special_exponent) {
        std::uint32_t fraction = static_cast<std::uint32_t>((significand & ~top_bit) >> 40);
        if (isnan()) fraction |= 1u << 22;
        return std::bit_cast<float>(s | 0x7f800000u | fraction);
    }
    if (exponent >= 127) return std::bit_cast<float>(s | 0x7f800000u);
    // The significand counts units of 2^(exponent - 63), so reaching 2^-149 takes a shift of -149
    // + 63 - exponent: 41 for exponent -127.
    const std::int64_t shift = std::int64_t{-86} - exponent;  // units of 2^-149
    const Uint128 k = roundshift(significand, shift > 200 ? 200 : static_cast<int>(shift));
    return std::bit_cast<float>(s | static_cast<std::uint32_t>(k));
}

ExtendedBits SoftExtended::bits() const {
    const std::uint16_t s = static_cast<std::uint16_t>(sign << 15);
    if (exponent == zero_exponent) return {0, s};
    if (exponent == special_exponent) return {significand, static_cast<std::uint16_t>(s | 0x7fff)};
    // Loses no bits, because roundrare() and frombits() leave at least that many zeros at the
    // bottom. Exponent -16445 shifts 2^63 down to 1, with a biased exponent of 0.
    if (exponent < min_exponent) return {significand >> (min_exponent - exponent), s};
    return {significand, static_cast<std::uint16_t>(s | (exponent + 16383))};
}

SoftExtended SoftExtended::frombits(ExtendedBits b) {
    const std::uint32_t s = b.signexponent >> 15;
    const std::int32_t biased = b.signexponent & 0x7fff;
    // The integer bit is forced on because isnan() takes exactly 2^63 for infinity and anything
    // else for a NaN.
    if (biased == 0x7fff) return {s, special_exponent, b.significand | top_bit};
    if (b.significand == 0) return zero(s);
    const int lead = std::countl_zero(b.significand);
    // A denormal (biased 0) has the exponent of the smallest normal.
    const std::int32_t e = (biased == 0 ? min_exponent : biased - 16383) - lead;
    // Undoes the shift in bits(): significand 1 with biased exponent 0 has lead 63 and comes back
    // as 2^63 with exponent -16445.
    return {s, e, b.significand << lead};
}

#if SLOVA_NATIVE_EXTENDED
ExtendedBits extendedbits(long double v) {
    ExtendedBits b;
    // Only 10 of the 16 bytes carry the value; the rest is padding and must not reach a
    // comparison.
    std::memcpy(&b.significand, &v, 8);
    std::memcpy(&b.signexponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return b;
}

namespace {

// The x87 control word: precision control in bits 8-9 (3: 64-bit), rounding in bits 10-11
// (0: to nearest).
constexpr std::uint16_t control_mask = 0x0f00;
constexpr std::uint16_t control_wanted = 0x0300;

std::uint16_t controlword() {
    std::uint16_t word;
    // Volatile, since the compiler does not know that the word can change between two reads.
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

}  // namespace

bool extendedready() {
#ifdef SLOVA_SOFT_EXTENDED
    // Integer arithmetic does not depend on the control word.
    return true;
#else
    return (controlword() & control_mask) == control_wanted;
#endif
}

// Acts on the calling thread only, as each thread has its own control word.
void prepareextended() {
    std::uint16_t word = controlword();
    if ((word & control_mask) == control_wanted) return;
    // Replaces just the precision and rounding fields and keeps the exception masks: 0x027f
    // becomes 0x037f.
    word = static_cast<std::uint16_t>((word & ~control_mask) | control_wanted);
    asm volatile("fldcw %0" : : "m"(word));
}
#else
bool extendedready() { return true; }
void prepareextended() {}
#endif
