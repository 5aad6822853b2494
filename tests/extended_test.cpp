// Extended precision in software: the special values by table, every operation against the
// hardware format where there is one, and the same results on every machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "arithmetic/extended.h"

namespace {

// The integer bit, which this format stores instead of implying: 1.0 is {top, 0x3fff}, and one
// unit in the last place of a number from 1 up to 2 is 2^-63. The exponent bias is 0x3fff, and bit
// 15 of signexponent is the sign.
constexpr std::uint64_t top = std::uint64_t{1} << 63;
// The NaN expected from an invalid operation: integer bit and quiet bit set, and the sign set too,
// so it differs from a positive quiet NaN only in signexponent.
constexpr ExtendedBits default_nan{std::uint64_t{3} << 62, 0xffff};

// The two overloads differ in kind: this one takes an encoding as it stands, the next converts a
// value, which is exact because 53 bits fit in 64.
SoftExtended soft(ExtendedBits b) { return SoftExtended::frombits(b); }
SoftExtended soft(double v) { return SoftExtended(v); }

// Doubles and floats are compared as bits because == calls 0 and -0 equal and a NaN unequal to
// itself.
std::uint64_t doublebits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t floatbits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Results worked out from the format's rules; where the hardware has the format it must give
// the same, which checks the table itself.
TEST(SoftExtended, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    // Exponent fields 0 and 1 have the same scale; only the integer bit separates a denormal from
    // a normal. That is why {top >> 1, 0} added to itself is exactly this number.
    const ExtendedBits smallest_normal{top, 1};
    // The last finite number: exponent field 0x7fff is kept for infinities and NaNs.
    const ExtendedBits largest{~std::uint64_t{0}, 0x7ffe};
    struct Case {
        const char* what;
        SoftExtended a, b;
        char op;
        // Held as an encoding, so a row also fixes the sign of a zero and the sign and payload of
        // a NaN.
        ExtendedBits want;
    };
    // The rounding rows follow from the spacing of the numbers. Above 1 the step is 2^-63, so 3 *
    // 2^-65 is three quarters of a step and rounds up to top | 1, while 2^-64 is exactly half and
    // stays at the even 1. Below 1 the step is 2^-64, so 3 * 2^-66 is again three quarters and
    // gives all ones with exponent 0x3ffe. The largest number has an odd significand, so a tie
    // there goes up, carries out of 64 bits and becomes infinity.
    const Case cases[] = {
        {"inf - inf", soft(inf), soft(inf), '-', default_nan},
        {"0 / 0", soft(0.0), soft(0.0), '/', default_nan},
        {"inf * 0", soft(inf), soft(0.0), '*', default_nan},
        {"inf / inf", soft(inf), soft(-inf), '/', default_nan},
        {"1 / 0", soft(1.0), soft(0.0), '/', {top, 0x7fff}},
        {"-1 / 0", soft(-1.0), soft(0.0), '/', {top, 0xffff}},
        {"1 / -0", soft(1.0), soft(-0.0), '/', {top, 0xffff}},
        {"-0 + -0", soft(-0.0), soft(-0.0), '+', {0, 0x8000}},
        {"0 + -0", soft(0.0), soft(-0.0), '+', {0, 0}},
        {"x - x", soft(3.5), soft(3.5), '-', {0, 0}},
        {"-x + x", soft(-3.5), soft(3.5), '+', {0, 0}},
        {"-0 * 5", soft(-0.0), soft(5.0), '*', {0, 0x8000}},
        {"NaN - 1 keeps its sign",
         soft(-std::nan("")),
         soft(1.0),
         '-',
         {std::uint64_t{3} << 62, 0xffff}},
        {"1 - NaN keeps its sign",
         soft(1.0),
         soft(std::nan("")),
         '-',
         {std::uint64_t{3} << 62, 0x7fff}},
        {"the larger NaN significand",
         soft(ExtendedBits{top | std::uint64_t{1} << 62 | 5, 0x7fff}),
         soft(ExtendedBits{top | std::uint64_t{1} << 62 | 9, 0xffff}),
         '+',
         {top | std::uint64_t{1} << 62 | 9, 0xffff}},
        {"overflow", soft(largest), soft(2.0), '*', {top, 0x7fff}},
        {"largest + half its last place, to even",
         soft(largest),
         soft(ExtendedBits{top, 0x7ffe - 64}),
         '+',
         {top, 0x7fff}},
        {"half the smallest normal: a denormal",
         soft(smallest_normal),
         soft(2.0),
         '/',
         {top >> 1, 0}},
        {"the smallest denormal, halved: ties to even zero",
         soft(ExtendedBits{1, 0}),
         soft(2.0),
         '/',
         {0, 0}},
        {"three halves of the smallest denormal: up to two",
         soft(ExtendedBits{3, 0}),
         soft(2.0),
         '/',
         {2, 0}},
        {"denormal + denormal carries into the normal range",
         soft(ExtendedBits{top >> 1, 0}),
         soft(ExtendedBits{top >> 1, 0}),
         '+',
         {top, 1}},
        {"1 + 2^-64: half the last place, to even",
         soft(1.0),
         soft(std::ldexp(1.0, -64)),
         '+',
         {top, 0x3fff}},
        {"1 + 3 * 2^-65: to nearest",
         soft(1.0),
         soft(3 * std::ldexp(1.0, -65)),
         '+',
         {top | 1, 0x3fff}},
        {"1 - 2^-200: back to one", soft(1.0), soft(std::ldexp(1.0, -200)), '-', {top, 0x3fff}},
        {"1 - 3 * 2^-66: just below one",
         soft(1.0),
         soft(3 * std::ldexp(1.0, -66)),
         '-',
         {~std::uint64_t{0}, 0x3ffe}},
        {"1 / 3", soft(1.0), soft(3.0), '/', {0xaaaaaaaaaaaaaaab, 0x3ffd}},
    };
    for (const Case& c : cases) {
        // Anything other than '+', '-' and '*' is taken as division, so a new operator needs a
        // branch here and in the hardware copy below.
        const SoftExtended r = c.op == '+'   ? c.a + c.b
                               : c.op == '-' ? c.a - c.b
                               : c.op == '*' ? c.a * c.b
                                             : c.a / c.b;
        EXPECT_EQ(r.bits(), c.want) << c.what;
#if SLOVA_NATIVE_EXTENDED
        // The encodings are copied in as bytes, 8 of significand and then 2 of sign and exponent,
        // so no conversion can alter a NaN or a denormal on the way. The rest of a long double is
        // padding and plays no part in its value.
        long double a, b;
        const ExtendedBits ab = c.a.bits(), bb = c.b.bits();
        std::memcpy(&a, &ab.significand, 8);
        std::memcpy(reinterpret_cast<char*>(&a) + 8, &ab.signexponent, 2);
        std::memcpy(&b, &bb.significand, 8);
        std::memcpy(reinterpret_cast<char*>(&b) + 8, &bb.signexponent, 2);
        const long double n = c.op == '+'   ? a + b
                              : c.op == '-' ? a - b
                              : c.op == '*' ? a * b
                                            : a / b;
        // Compared with the table and not with the software result, so a wrong row shows even if
        // the software agrees with it.
        EXPECT_EQ(extendedbits(n), c.want) << c.what << " (hardware)";
#endif
    }
}

TEST(SoftExtended, ConversionsAndTruncation) {
    // To double and float: denormal results, overflow, NaN, ties to even.
    EXPECT_EQ(doublebits(static_cast<double>(soft(ExtendedBits{top, 0x3fff - 1074}))), 1u);
    // 2^-1075 is half the smallest denormal double, a tie that goes to the even zero. The next
    // check adds one bit in the last place, which is past half and must round up; the lowest bits
    // may not be dropped before rounding.
    EXPECT_EQ(doublebits(static_cast<double>(soft(ExtendedBits{top, 0x3fff - 1075}))), 0u);
    EXPECT_EQ(doublebits(static_cast<double>(soft(ExtendedBits{top | 1, 0x3fff - 1075}))), 1u);
    // All 64 bits set just below 2^1024: rounding to 53 bits carries past the largest double, so a
    // finite number becomes infinity.
    EXPECT_EQ(doublebits(static_cast<double>(soft(ExtendedBits{~std::uint64_t{0}, 0x3fff + 1023}))),
              0x7ff0000000000000u);
    EXPECT_EQ(doublebits(static_cast<double>(soft(default_nan))), 0xfff8000000000000u);
    // A double keeps 11 bits fewer, so its last place is 0x800 here and 0x400 is the tie. With
    // 0xc00 the kept part is odd, and the tie moves up to 2 units.
    EXPECT_EQ(doublebits(static_cast<double>(soft(ExtendedBits{top | 0x400, 0x3fff}))),
              doublebits(1.0));  // half the last place, even
    EXPECT_EQ(doublebits(static_cast<double>(soft(ExtendedBits{top | 0xc00, 0x3fff}))),
              doublebits(1.0) + 2);  // half, odd: up
    EXPECT_EQ(floatbits(static_cast<float>(soft(ExtendedBits{top, 0x3fff - 149}))), 1u);
    // 2^-127 lies below the smallest normal float, 2^-126, so it is stored as a denormal with the
    // top fraction bit set.
    EXPECT_EQ(floatbits(static_cast<float>(soft(ExtendedBits{top, 0x3fff - 127}))), 0x00400000u);
    EXPECT_EQ(floatbits(static_cast<float>(soft(1e39))), 0x7f800000u);
    EXPECT_EQ(floatbits(static_cast<float>(soft(-std::numeric_limits<double>::infinity()))),
              0xff800000u);
    // Truncation toward zero, and the hardware's "integer indefinite" where there is no integer.
    struct Case {
        SoftExtended v;
        std::int64_t want;
    };
    // INT64_MIN is both the true answer for -2^63 and the mark for a value with no integer, so the
    // result alone cannot tell them apart. The last row is 2^63 - 0.5: it needs all 64 bits, and
    // rounding before the cut would push it out of range.
    const Case cases[] = {{soft(-2.9), -2},
                          {soft(2.9), 2},
                          {soft(-0.5), 0},
                          {soft(std::ldexp(1.0, 62) * 1.5), std::int64_t{3} << 61},
                          {soft(-std::ldexp(1.0, 63)), INT64_MIN},
                          {soft(std::ldexp(1.0, 63)), INT64_MIN},
                          {soft(1e300), INT64_MIN},
                          {soft(std::nan("")), INT64_MIN},
                          {soft(ExtendedBits{~std::uint64_t{0}, 0x3fff + 62}), INT64_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(truncate64(c.v), c.want) << static_cast<double>(c.v);
    // The magnitude 2^63 has no positive std::int64_t, so it cannot be found by negating the
    // argument in that type. The exponent is 0x3fff + 63 = 0x403e, plus the sign bit.
    EXPECT_EQ(SoftExtended(std::int64_t{INT64_MIN}).bits(), (ExtendedBits{top, 0xc03e}));
    EXPECT_EQ(SoftExtended(std::numeric_limits<float>::denorm_min()).bits(),
              (ExtendedBits{top, 0x3fff - 149}));
    EXPECT_TRUE(soft(-0.0) == soft(0.0));
    EXPECT_FALSE(soft(std::nan("")) == soft(std::nan("")));
    // With a NaN both comparisons are false, so >= may not be written as the negation of <.
    EXPECT_FALSE(soft(std::nan("")) < soft(1.0) || soft(std::nan("")) >= soft(1.0));
    EXPECT_TRUE(soft(-1.0) < soft(-0.5) && soft(-0.5) < soft(0.0) && soft(0.0) < soft(1e-300));
}

// The operands: values of the transform's shapes (small integers, floats, doubles near 1,
// scales), every kind of double, and any encoding of the format (denormals, NaN payloads).
struct Operands {
    // The engine's output is the same on every machine; each value is drawn in its own
    // statement, since the order in which a call's arguments are evaluated is not.
    std::mt19937_64 random{20261224};
    // The low three bits of r choose the kind and its bit 63 gives the sign where one is needed.
    // Kinds take different numbers of draws, so adding, removing or reordering one shifts every
    // later operand and changes the hash expected by SameResultsOnEveryMachine.
    SoftExtended next() {
        const std::uint64_t r = random();
        switch (r % 8) {
            case 0:
                return SoftExtended(static_cast<std::int64_t>(random() % 65536) - 32768);
            case 1:
                return SoftExtended(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
            case 2:
                return SoftExtended(std::bit_cast<double>(random()));
            case 3: {  // near 1 and the screen's size, with all 53 bits used
                // 53 random bits convert to double exactly; the scale of -53 to -42 then keeps the
                // value below 2^11.
                const double m = static_cast<double>(random() >> 11);
                return SoftExtended(std::ldexp(m, -53 + static_cast<int>(random() % 12)));
            }
            case 4:  // denormal doubles and floats
                // The shifts leave 52 and 23 bits, just the fraction fields, so sign and exponent
                // are zero.
                return random() & 1 ? SoftExtended(std::bit_cast<double>(random() >> 12))
                                    : SoftExtended(std::bit_cast<float>(
                                          static_cast<std::uint32_t>(random() >> 41)));
            case 5: {  // near the format's ends
                // Exponent fields 0 to 79, or the 80 up to 0x7ffe; 0x7fff cannot come up, so these
                // are finite.
                const std::uint16_t e = random() & 1
                                            ? static_cast<std::uint16_t>(random() % 80)
                                            : static_cast<std::uint16_t>(0x7ffe - random() % 80);
                return SoftExtended::frombits(
                    {random() | top, static_cast<std::uint16_t>(e | (r >> 48 & 0x8000))});
            }
            case 6: {  // any normal encoding
                const std::uint16_t se = static_cast<std::uint16_t>(random());
                // With the integer bit forced on below, these two exponent fields would not give
                // normal numbers, so 1.0 stands in for them.
                if ((se & 0x7fff) == 0x7fff || (se & 0x7fff) == 0) return SoftExtended(1.0);
                return SoftExtended::frombits({random() | top, se});
            }
            // The random shift puts the leading bit at widely varying heights, so normalising has
            // to cope with few and many leading zeros.
            default:  // denormals of the format
                return SoftExtended::frombits(
                    {random() >> (random() % 64), static_cast<std::uint16_t>(r >> 48 & 0x8000)});
        }
    }
};

// Every result of one sweep, in order, with the operation that made it.
template <class Visit>
void sweep(int count, Visit&& visit) {
    // A new generator with the fixed seed for each sweep: a shorter sweep sees the same pairs as
    // the start of a longer one.
    Operands operands;
    for (int i = 0; i < count; ++i) {
        const SoftExtended a = operands.next(), b = operands.next();
        // The order of these four calls is part of the expected hash.
        visit(a, b, '+', a + b);
        visit(a, b, '-', a - b);
        visit(a, b, '*', a * b);
        visit(a, b, '/', a / b);
    }
}

#if SLOVA_NATIVE_EXTENDED
// Moves the encoding into the hardware type by bytes, like the table test, with the significand
// first and the sign and exponent at byte 8.
long double hardware(SoftExtended v) {
    const ExtendedBits b = v.bits();
    long double n = 0;
    std::memcpy(&n, &b.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&n) + 8, &b.signexponent, 2);
    return n;
}

TEST(SoftExtended, MatchesTheHardwareBitForBit) {
    // Asserted rather than expected, so the long sweep does not start when this fails.
    ASSERT_TRUE(extendedready());
    long mismatches = 0;
    sweep(2'000'000, [&](SoftExtended a, SoftExtended b, char op, SoftExtended r) {
        const long double x = hardware(a), y = hardware(b);
        const long double n = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
        const double d = static_cast<double>(n);
        const float f = static_cast<float>(n);
        // The result must agree as an encoding, as a double, as a float, as an integer and in its
        // order against the operands. Truncation is compared only inside +-9e18, a little short of
        // 2^63; the range test is negated as a whole so that a NaN skips it as well.
        const bool same = r.bits() == extendedbits(n) &&
                          doublebits(static_cast<double>(r)) == doublebits(d) &&
                          floatbits(static_cast<float>(r)) == floatbits(f) &&
                          (!(n > -9e18L && n < 9e18L) || truncate64(r) == truncate64(n)) &&
                          (r < a) == (n < x) && (r == a) == (n == x) && (r >= b) == (n >= y);
        // The counter goes up for every mismatch, but only the first five are printed.
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << static_cast<double>(a) << " " << op << " "
                          << static_cast<double>(b);
    });
    EXPECT_EQ(mismatches, 0);
}
#endif

// The same sweep's results folded into one number: the value the hardware gives, so every
// machine and both arithmetics must reach it.
TEST(SoftExtended, SameResultsOnEveryMachine) {
    std::uint64_t hash = 14695981039346656037u;
    // Each step depends on all earlier ones, so a change in order shows as well as a change in
    // value. The unsigned product wraps modulo 2^64 by definition.
    auto mix = [&](std::uint64_t v) { hash = (hash ^ v) * 1099511628211u; };
    sweep(200'000, [&](SoftExtended, SoftExtended, char, SoftExtended r) {
        const ExtendedBits b = r.bits();
        mix(b.significand);
        mix(b.signexponent);
        mix(doublebits(static_cast<double>(r)));
        mix(floatbits(static_cast<float>(r)));
        // No range check here: NaNs and values out of range go in too, as INT64_MIN.
        mix(static_cast<std::uint64_t>(truncate64(r)));
    });
    // Holds only for this seed, this count and this order of draws, operations and mixed values.
    EXPECT_EQ(hash, 14738528674641499199u);
}

}  // namespace
