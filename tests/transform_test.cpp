// The view transform: the worked example to every printed digit, truncation, the eye, and the
// per-frame shortcut against line3d's point-by-point transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "backend/headless.h"
#include "device/graphics.h"
#include "support/screen.h"
#include "viewer/scene.h"
#include "viewer/transform.h"
#include "viewer/viewer.h"

namespace {

ViewState startview(double scale) {
    ViewState view;
    view.scale = scale;
    return view;
}

ViewState flatview(double scale) {
    ViewState view = startview(scale);
    view.anglex = view.angley = view.anglez = 0.0f;
    return view;
}

struct Graphics : OnScreen<ScreenMode::svga256> {
    void SetUp() override {
        OnScreen::SetUp();
        cleardevice();
        setcolor(200);
    }
};

// Whether drawstrokes draws `view` of `table` exactly as the reference routine does.
bool drawsasreference(const ViewState& view, const StrokeTable& table) {
    static Screen reference;
    cleardevice();
    drawstrokesreference(view, table);
    std::memcpy(&reference, &devicescreen(), sizeof reference);
    cleardevice();
    drawstrokes(view, table);
    return std::memcmp(reference.pixels, devicescreen().pixels, sizeof reference.pixels) == 0;
}

TEST(Transform, DegreesBecomeRadiansWithThreePointOneFour) {
    EXPECT_EQ(degrees_to_radians, 0.017444444444444446);
}

// The front-plane point of file point (200, 50) at the start offsets.
TEST(Transform, WorkedExampleAtTheStartAngles) {
    const ViewState view = startview(500.0);
    const Extended x = projectx(view, screencentre(), 300, 100, -50),
                   y = projecty(view, screencentre(), 300, 100, -50);
    EXPECT_NEAR(static_cast<double>(x), 194.28, 0.005);  // 194.2848...
    EXPECT_NEAR(static_cast<double>(y), 55.47, 0.005);   // 55.4677...
    const ScreenPoint p = projectpoint(projection(view, screencentre()), 300, 100, -50);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.x, 194);
    EXPECT_EQ(p.y, 55);
}

TEST(Transform, NoRotationLeavesThePointWhereItIs) {
    const ViewState view = flatview(500.0);
    EXPECT_TRUE(projectx(view, screencentre(), 0, 0, 0) ==
                Extended{319.0});  // the centre: 639 / 2, 479 / 2 - 50
    EXPECT_TRUE(projecty(view, screencentre(), 0, 0, 0) == Extended{189.0});
    EXPECT_NEAR(static_cast<double>(projectx(view, screencentre(), 10, 20, 0)), 329.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(projecty(view, screencentre(), 10, 20, 0)), 209.0, 1e-12);
}

TEST(Transform, ScreenValuesAreTruncatedTowardZero) {
    const Projection trig = projection(flatview(500.0), screencentre());
    EXPECT_EQ(projectpoint(trig, 381.9, 0, 0).x, 700);  // 700.9
    EXPECT_EQ(projectpoint(trig, -322.7, 0, 0).x, -3);  // -3.7
    EXPECT_EQ(projectpoint(trig, 40000.0, 0, 0).x,      // 40319: its low 16 bits
              static_cast<std::int16_t>(40319 - 65536));
}

TEST_F(Graphics, LineToAPointAtOrBehindTheEyeIsNotDrawn) {
    const ViewState view = flatview(500.0);
    line3d(view, 0, 0, 0, 10, 0, -500);  // d = 0 exactly
    line3d(view, 0, 0, 0, 10, 0, -600);  // d < 0: would be mirrored through the centre
    line3d(view, 10, 0, -700, 0, 0, 0);
    EXPECT_FALSE(projectpoint(projection(view, screencentre()), 10, 0, -500).valid);
    EXPECT_EQ(litpixels(devicescreen(), 200).count, 0);
    line3d(view, 0, 0, 0, 10, 0, -499);  // just in front of the eye: drawn
    EXPECT_GT(litpixels(devicescreen(), 200).count, 0);
}

TEST_F(Graphics, ScreenValueBeyondAnyIntegerIsNotDrawn) {
    const ViewState view = flatview(1e300);
    line3d(view, 0, 0, 0, 10, 10, 0);
    EXPECT_FALSE(projectpoint(projection(view, screencentre()), 10, 10, 0).valid);
    EXPECT_EQ(litpixels(devicescreen(), 200).count, 0);
}

TEST_F(Graphics, Line3dDrawsFromTheFirstPointToTheSecond) {
    const ViewState view = startview(500.0);
    line3d(view, 300, 100, -50, 300, 120, -50);
    EXPECT_EQ(devicescreen().pixels[55][194], 200);
}

// Projecting each distinct point once per frame with the sines and cosines computed once must
// give the same pixels as line3d, each coordinate by its own whole transform, whatever the
// angles.
TEST_F(Graphics, FrameShortcutDrawsTheSamePixelsAsLine3d) {
    static StrokeTable table;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> coordinate(-400, 400);
    for (int i = 0; i < 400; i += 4) {
        const int x1 = coordinate(random), y1 = coordinate(random);
        const int x2 = coordinate(random), y2 = coordinate(random);
        table.records[i] = {static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                            static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2)};
        table.records[i + 1] = table.records[i];
        table.records[i + 2] = {table.records[i].a, table.records[i].b, table.records[i].a,
                                table.records[i].b};
        table.records[i + 3] = {table.records[i].c, table.records[i].d, table.records[i].c,
                                table.records[i].d};
    }
    for (int i = 400; i < 800; ++i)  // and records of no editor's making
        table.records[i] = {static_cast<std::int16_t>(coordinate(random)),
                            static_cast<std::int16_t>(coordinate(random)),
                            static_cast<std::int16_t>(coordinate(random)),
                            static_cast<std::int16_t>(coordinate(random))};
    table.last = 799;
    std::uniform_real_distribution<float> angle(-100000.0f, 100000.0f);
    std::uniform_int_distribution<int> offset(-300, 300);
    std::uniform_real_distribution<double> scale(0.0, 500.0);
    for (int trial = 0; trial < 300; ++trial) {
        ViewState view;
        view.anglex = angle(random);
        view.angley = trial % 2 ? angle(random) : 100.0f + 2.0f * trial;
        view.anglez = angle(random);
        view.offsetx = static_cast<std::int16_t>(offset(random));
        view.offsety = static_cast<std::int16_t>(offset(random));
        view.offsetz = static_cast<std::int16_t>(offset(random));
        view.depth = static_cast<std::int16_t>(offset(random));
        view.scale = scale(random);
        const Projection trig = projection(view, screencentre());
        for (int point = 0; point < 20; ++point) {
            const double x = coordinate(random), y = coordinate(random), z = coordinate(random);
            const ScreenPoint p = projectpoint(trig, x, y, z);
            if (!p.valid) continue;
            ASSERT_EQ(p.x, static_cast<std::int16_t>(
                               truncate64(projectx(view, screencentre(), x, y, z))));
            ASSERT_EQ(p.y, static_cast<std::int16_t>(
                               truncate64(projecty(view, screencentre(), x, y, z))));
        }
        ASSERT_TRUE(drawsasreference(view, table))
            << "angles " << view.anglex << " " << view.angley << " " << view.anglez;
    }
}

// The editor's steps chained as it writes them, each starting where the last ended, with steps
// of no length, a group of another shape between two chained ones, chunks of groups crossed and
// a last group cut short: every end point taken over from the step before must be the one the
// step's own transform gives.
TEST_F(Graphics, ChainedStepsDrawTheSamePixelsAsLine3d) {
    static StrokeTable table;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-300, 600);
    std::int16_t px = 320, py = 240;
    for (int group = 0; group < 300; ++group) {
        std::int16_t x = px, y = py;  // every seventh step goes nowhere
        if (group % 7 != 3) {
            x = static_cast<std::int16_t>(coordinate(random));
            y = static_cast<std::int16_t>(coordinate(random));
        }
        const StrokeGroup g = makegroup(px, py, x, y);
        for (int r = 0; r < 4; ++r)
            table.records[4 * group + r] = g.records[r];
        px = x;
        py = y;
    }
    table.records[4 * 65 + 2].c = static_cast<std::int16_t>(table.records[4 * 65 + 2].c + 1);
    table.last = 4 * 299 + 1;
    std::uniform_real_distribution<float> angle(-1000.0f, 1000.0f);
    for (int trial = 0; trial < 40; ++trial) {
        ViewState view = startview(400.0);
        view.angley = 100.0f + 2.0f * trial;
        if (trial % 4 == 3) view.anglex = angle(random), view.anglez = angle(random);
        ASSERT_TRUE(drawsasreference(view, table)) << "trial " << trial;
    }
}

}  // namespace
