// Sine and cosine: the special arguments by table, and the same bits on every machine.
// (tests/trig_reference_test.cpp checks correct rounding against MPFR.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "arithmetic/trig.h"

namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(Trig, SpecialArguments) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::uint64_t nan = 0x7ff8000000000000;
    struct Case {
        double x;
        std::uint64_t sin, cos;
    };
    const Case cases[] = {
        {0.0, bits(0.0), bits(1.0)},
        {-0.0, bits(-0.0), bits(1.0)},
        {inf, nan, nan},
        {-inf, nan, nan},
        {-std::nan(""), nan, nan},
        {std::numeric_limits<double>::denorm_min(), 1, bits(1.0)},
        {-1e-9, bits(-1e-9), bits(1.0)},  // x - x^3/6 and 1 - x^2/2 round back
        {std::ldexp(1.0, -26), bits(std::ldexp(1.0, -26)), bits(1.0) - 1},
        {std::ldexp(1.5, -27), bits(std::ldexp(1.5, -27)), bits(1.0) - 1},  // 1 - 1.125 * 2^-54
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits(sine(c.x)), c.sin) << c.x;
        EXPECT_EQ(bits(cosine(c.x)), c.cos) << c.x;
    }
    // Odd and even: sin(-x) = -sin(x), cos(-x) = cos(x), in every quarter turn.
    for (double x = 0.1; x < 20; x += 0.7) {
        EXPECT_EQ(bits(sine(-x)), bits(-sine(x))) << x;
        EXPECT_EQ(bits(cosine(-x)), bits(cosine(x))) << x;
    }
}

// The results of a fixed sweep folded into one number, the value correct rounding gives (the
// reference test checks the same arguments against MPFR), so every machine must reach it.
TEST(Trig, SameBitsOnEveryMachine) {
    std::mt19937_64 random(7);  // the engine's output is the same on every machine
    std::uint64_t hash = 14695981039346656037u;
    auto mix = [&](std::uint64_t v) { hash = (hash ^ v) * 1099511628211u; };
    for (int i = 0; i < 100'000; ++i) {
        const std::uint64_t r = random();
        // Every exponent from 2^-30 to 2^40, and whole and half degrees in radians.
        const double x =
            i % 2 ? std::ldexp(static_cast<double>(r >> 11), -83 + static_cast<int>(r % 71))
                  : (i / 2 - 25'000) * 0.5 * (3.14 / 180);
        mix(bits(sine(x)));
        mix(bits(cosine(x)));
    }
    EXPECT_EQ(hash, 8557871359539725844u);
}

}  // namespace
