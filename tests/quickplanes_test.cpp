// The quick way to a point in both planes at once takes each plane's own operations: it answers
// exactly when the one-point way answers for both planes, with the same points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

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

// A batch of points at every width the processor has: each answer is the point's extended
// projection in both planes, every width answers for the same points, and nearly every point
// the one-point way answers for is answered. Batches of every length up to 70 meet the steps'
// remainders.
TEST(QuickPlanes, ManyAtEveryWidthAsTheExtendedPoint) {
    std::mt19937_64 random(12);
    const auto unit = [&] { return randomunit(random); };
    std::vector<int> widths;
    for (int width : {2, 4, 8})
        if (quick::lanesavailable(width)) widths.push_back(width);
    long one_by_one = 0, together = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const Projection t = randomprojection(random);
        const int n = 1 + trial % 70;
        const bool whole = random() % 2;
        const double yfront = whole ? static_cast<std::int16_t>(random()) : (unit() - 0.5) * 1000;
        const double yback = random() % 4 == 0 ? yfront : yfront + (unit() - 0.5) * 500;
        std::vector<double> x(n), z(n);
        for (int i = 0; i < n; ++i) {
            x[i] = whole ? static_cast<std::int16_t>(random())
                         : (unit() - 0.5) * std::ldexp(1.0, static_cast<int>(random() % 40) - 10);
            z[i] = whole ? static_cast<std::int16_t>(random())
                         : (unit() - 0.5) * std::ldexp(1.0, static_cast<int>(random() % 40) - 10);
        }
        std::vector<bool> first_answers;
        for (int width : widths) {
            std::vector<quick::Planes> out(n);
            std::unique_ptr<bool[]> answered(new bool[n]);
            quick::planesmanyin(width, t, yfront, yback, n, x.data(), z.data(), out.data(),
                                answered.get());
            std::vector<bool> answers(answered.get(), answered.get() + n);
            if (first_answers.empty()) first_answers = answers;
            ASSERT_EQ(answers, first_answers) << "width " << width;
            for (int i = 0; i < n; ++i) {
                if (width == widths.front()) {
                    quick::Planes alone{};
                    one_by_one += quick::planes(t, x[i], yfront, yback, z[i], alone);
                    together += answers[i];
                }
                if (!answers[i]) continue;
                const ScreenPoint f = projectpoint(t, x[i], yfront, z[i]);
                const ScreenPoint b = projectpoint(t, x[i], yback, z[i]);
                const quick::Point qf = out[i].front, qb = out[i].back;
                ASSERT_TRUE(same(qf, {f.x, f.y, f.valid}) && same(qb, {b.x, b.y, b.valid}))
                    << "width " << width << std::hexfloat << " x " << x[i] << " z " << z[i] << " y "
                    << yfront << " " << yback;
            }
        }
    }
    EXPECT_GT(together, one_by_one * 99 / 100);
}

}  // namespace
#endif
