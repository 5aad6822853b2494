// The quick double-precision way to a screen point: wherever it answers, the answer is the
// extended arithmetic's (in software, so on every machine); it answers for the viewer's own
// points; and it declines right at a rounding boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "arithmetic/quickpoint.h"
#include "fulltable.h"
#include "support/projections.h"
#include "viewer/transform.h"

#if SLOVA_QUICK_POINT
namespace {

// A screen coordinate from the software chain, as the transform truncates it.
std::int16_t truncated(SoftExtended v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncate64(v)));
}

TEST(QuickPoint, AgreesWithExtendedPrecisionWhereverItAnswers) {
    std::mt19937_64 random(5);
    const auto unit = [&] { return randomunit(random); };
    bool answered_whole = false, answered_fractional = false;
    for (int trial = 0; trial < 1'000'000; ++trial) {
        // Any sines and cosines (the bounds do not rely on a rotation), tiny and huge scales,
        // whole coordinates as the viewer has and fractional ones that land anywhere.
        const Projection t = randomprojection(random);
        double x, y, z;
        const bool whole = random() % 2;
        if (whole) {
            x = static_cast<std::int16_t>(random());
            y = static_cast<std::int16_t>(random());
            z = static_cast<std::int16_t>(random());
        } else {
            x = (unit() - 0.5) * std::ldexp(1.0, static_cast<int>(random() % 40) - 10);
            y = (unit() - 0.5) * 1000;
            z = (unit() - 0.5) * std::ldexp(1.0, static_cast<int>(random() % 40) - 10);
        }
        quick::Point q;
        if (!quick::point(t, x, y, z, q) || !q.valid) continue;
        (whole ? answered_whole : answered_fractional) = true;
        const std::int16_t wantx = truncated(projectxin<SoftExtended>(t, x, y, z));
        const std::int16_t wanty = truncated(projectyin<SoftExtended>(t, x, y, z));
        ASSERT_EQ(q.x, wantx) << std::hexfloat << x << " " << y << " " << z;
        ASSERT_EQ(q.y, wanty) << std::hexfloat << x << " " << y << " " << z;
    }
    // The agreement was checked for both kinds of point, not passed by declining them all.
    EXPECT_TRUE(answered_whole);
    EXPECT_TRUE(answered_fractional);
}

TEST(QuickPoint, AnswersForTheViewersPoints) {
    ViewState view;
    view.scale = 400.0;
    const Projection t = projection(view, screencentre());
    const StrokeTable& table = fulltable();
    int answered = 0;
    for (const StrokeRecord& r : table.records) {
        quick::Point p;
        answered += quick::point(t, r.a + 100.0, 100.0, r.b - 100.0, p);
    }
    EXPECT_EQ(answered, stroke_table_size);
}

TEST(QuickPoint, DeclinesAtARoundingBoundary) {
    // No rotation: each stage passes its coordinate on, so the cases pick the boundary.
    const Projection t{0, 1, 0, 1, 0, 1, 320, 190, 6.0};
    struct Case {
        const char* what;
        double x, y;
    };
    const Case cases[] = {
        {"y halfway between two floats", 1.0, 1 + 0x1p-24},
        {"x just above halfway below a power of two", 1 - 0x1p-25 + 0x1p-52, 100.5},
        {"a screen y that is an integer: 190 + 100 / 600 * 6", 1.0, 100.0},
        {"a rotated coordinate that is zero", 0.0, 100.5},
    };
    for (const Case& c : cases) {
        quick::Point p;
        EXPECT_FALSE(quick::point(t, c.x, c.y, 100.0, p)) << c.what;
    }
    quick::Point p;
    ASSERT_TRUE(quick::point(t, 1.0, 100.5, 100.0, p));  // and beside them it answers
    EXPECT_EQ(p.y, 191);
    EXPECT_EQ(p.x, 320);
}

}  // namespace
#endif
