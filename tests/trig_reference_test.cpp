// Sine and cosine against MPFR's correctly rounded values: random arguments of every size below
// 2^25, every angle the viewer reaches in its first million frames with no key, the doubles
// nearest to multiples of pi/2, each pass on its own, and arguments beyond 2^25.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "arithmetic/trig.h"
#include "viewer/transform.h"
#include "viewer/viewer.h"

namespace {

// SWEEP_SCALE divides the counts in slower builds (sanitizers).
#ifndef SWEEP_SCALE
#define SWEEP_SCALE 1
#endif
constexpr long scaled(long n) { return n / SWEEP_SCALE; }

struct Reference {
    mpfr_t v;
    Reference() { mpfr_init2(v, 53); }
    ~Reference() { mpfr_clear(v); }
    double sin(double x) {
        mpfr_set_d(v, x, MPFR_RNDN);
        mpfr_sin(v, v, MPFR_RNDN);
        return mpfr_get_d(v, MPFR_RNDN);
    }
    double cos(double x) {
        mpfr_set_d(v, x, MPFR_RNDN);
        mpfr_cos(v, v, MPFR_RNDN);
        return mpfr_get_d(v, MPFR_RNDN);
    }
};

// Counts the arguments whose sine or cosine differs from the reference, reporting the first few.
struct Checker {
    Reference reference;
    long wrong = 0, checked = 0;
    void check(double x, double (*s)(double) = sine, double (*c)(double) = cosine) {
        ++checked;
        const double ws = reference.sin(x), wc = reference.cos(x);
        const double gs = s(x), gc = c(x);
        if (std::bit_cast<std::uint64_t>(gs) != std::bit_cast<std::uint64_t>(ws) ||
            std::bit_cast<std::uint64_t>(gc) != std::bit_cast<std::uint64_t>(wc)) {
            if (++wrong <= 5)
                ADD_FAILURE() << std::hexfloat << "x " << x << ": sin " << gs << " (want " << ws
                              << "), cos " << gc << " (want " << wc << ")";
        }
    }
};

TEST(TrigReference, RandomArgumentsBelow2To25) {
    Checker checker;
    std::mt19937_64 random(1);
    for (long i = 0; i < scaled(2'000'000); ++i) {
        const std::uint64_t r = random();
        const double m = static_cast<double>(random() >> 11) * 0x1p-53 + 0.5;  // [0.5, 1)
        double x = std::ldexp(m, static_cast<int>(r % 56) - 30);               // 2^-31 .. 2^25
        if (r >> 63) x = -x;
        checker.check(x);
    }
    EXPECT_EQ(checker.wrong, 0) << "of " << checker.checked;
}

// The hashed sweep of the other trig test: the value it expects is the correctly rounded one.
TEST(TrigReference, TheHashedSweep) {
    Checker checker;
    std::mt19937_64 random(7);
    for (int i = 0; i < 100'000; ++i) {
        const std::uint64_t r = random();
        const double x =
            i % 2 ? std::ldexp(static_cast<double>(r >> 11), -83 + static_cast<int>(r % 71))
                  : (i / 2 - 25'000) * 0.5 * (3.14 / 180);
        if (i % SWEEP_SCALE == 0) checker.check(x);
    }
    EXPECT_EQ(checker.wrong, 0) << "of " << checker.checked;
}

// With no key the angles about x and z stay put; the spin and the phase move every frame.
TEST(TrigReference, EveryAngleOfTheFirstMillionFrames) {
    Checker checker;
    ViewState view;
    checker.check(radians(view.anglex));
    checker.check(radians(view.anglez));
    for (long frame = 1; frame <= 1'000'000; ++frame) {
        advanceview(view);
        if (frame % SWEEP_SCALE) continue;
        checker.check(radians(view.angley));
        checker.check(view.phase * 3.14 / 180);
    }
    EXPECT_EQ(checker.wrong, 0) << "of " << checker.checked;
}

// Where the reduction cancels the most: the doubles nearest to k pi/2 and their neighbours.
TEST(TrigReference, NearMultiplesOfHalfPi) {
    Checker checker;
    mpfr_t half_pi, multiple;
    mpfr_init2(half_pi, 300);
    mpfr_init2(multiple, 300);
    mpfr_const_pi(half_pi, MPFR_RNDN);
    mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
    std::mt19937_64 random(3);
    for (long i = 1; i <= scaled(300'000); ++i) {
        // Small multiples one by one, then spread up to 2^25.
        const std::uint64_t k = i <= 100'000 / SWEEP_SCALE ? i : 1 + random() % 21'000'000;
        mpfr_mul_ui(multiple, half_pi, k, MPFR_RNDN);
        const double x = mpfr_get_d(multiple, MPFR_RNDN);
        for (double y = std::nextafter(std::nextafter(x, 0), 0), n = 0; n < 5;
             y = std::nextafter(y, 1e300), ++n)
            checker.check(y);
    }
    mpfr_clear(half_pi);
    mpfr_clear(multiple);
    EXPECT_EQ(checker.wrong, 0) << "of " << checker.checked;
}

double sine4(double x) { return sinein(x, 4); }
double cosine4(double x) { return cosinein(x, 4); }
double sine8(double x) { return sinein(x, 8); }
double cosine8(double x) { return cosinein(x, 8); }

// The wider passes serve only when the first cannot decide: each must round correctly itself.
TEST(TrigReference, EachWiderPassOnItsOwn) {
    Checker wide, widest;
    std::mt19937_64 random(4);
    for (long i = 0; i < scaled(100'000); ++i) {
        const std::uint64_t r = random();
        const double x = std::ldexp(static_cast<double>(random() >> 11) * 0x1p-53 + 0.5,
                                    static_cast<int>(r % 56) - 30);
        wide.check(x, sine4, cosine4);
        widest.check(x, sine8, cosine8);
    }
    EXPECT_EQ(wide.wrong, 0);
    EXPECT_EQ(widest.wrong, 0);
}

// Beyond 2^25 correct rounding is not promised, but the reduction carries 2/pi far enough for
// it; a difference here would say the table or the reduction is wrong.
TEST(TrigReference, ArgumentsBeyond2To25) {
    Checker checker;
    std::mt19937_64 random(5);
    for (long i = 0; i < scaled(200'000); ++i) {
        const std::uint64_t r = random();
        checker.check(std::ldexp(static_cast<double>(random() >> 11) * 0x1p-53 + 0.5,
                                 26 + static_cast<int>(r % 998)));
    }
    EXPECT_EQ(checker.wrong, 0) << "of " << checker.checked;
}

}  // namespace
