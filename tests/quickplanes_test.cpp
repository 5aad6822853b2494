// The quick way to a point in both planes at once takes each plane's own operations: it answers
// exactly when the one-point way answers for both planes, with the same points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "arithmetic/quickpoint.h"
#include "support/projections.h"
#include "viewer/transform.h"

#if SLOVA_QUICK_POINT
namespace {

bool same(const quick::Point& a, const quick::Point& b) {
    return a.valid == b.valid && (!a.valid || (a.x == b.x && a.y == b.y));
}

TEST(QuickPlanes, EachPlaneAsThePointAlone) {
    std::mt19937_64 random(11);
    const auto unit = [&] { return randomunit(random); };
    long answered = 0, behind = 0;
    for (int trial = 0; trial < 1'000'000; ++trial) {
        const Projection t = randomprojection(random);
        // Whole coordinates as the viewer has them, some far enough to land behind the eye,
        // and fractional ones near zero, where the bounds decline.
        double x, y1, y2, z;
        if (random() % 2) {
            x = static_cast<std::int16_t>(random());
            y1 = static_cast<std::int16_t>(random());
            y2 = static_cast<std::int16_t>(random());
            z = static_cast<std::int16_t>(random());
        } else {
            x = (unit() - 0.5) * std::ldexp(1.0, static_cast<int>(random() % 40) - 10);
            y1 = (unit() - 0.5) * 1000;
            y2 = random() % 4 == 0 ? y1 : (unit() - 0.5) * 1000;
            z = (unit() - 0.5) * std::ldexp(1.0, static_cast<int>(random() % 40) - 10);
        }
        quick::Point front{}, back{};
        const bool alone = quick::point(t, x, y1, z, front) && quick::point(t, x, y2, z, back);
        quick::Planes both{};
        ASSERT_EQ(quick::planes(t, x, y1, y2, z, both), alone)
            << std::hexfloat << t.sina << " " << x << " " << y1 << " " << y2 << " " << z;
        if (!alone) continue;
        ++answered;
        behind += !front.valid || !back.valid;
        ASSERT_TRUE(same(both.front, front)) << std::hexfloat << x << " " << y1 << " " << z;
        ASSERT_TRUE(same(both.back, back)) << std::hexfloat << x << " " << y2 << " " << z;
    }
    EXPECT_GT(answered, 250'000);
    EXPECT_GT(behind, 1000);  // the lanes behind the eye were tried too
}

}  // namespace
#endif
