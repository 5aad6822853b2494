// The transform in software against the hardware's extended format, bit for bit, and the same
// screen points on every machine: every frame 1..3600 of the bundled sample and of a full
// table, views turned by keys, and random views with tiny and huge scales.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "device/graphics.h"
#include "fulltable.h"
#include "strokes/strokes.h"
#include "support/screen.h"
#include "viewer/scene.h"
#include "viewer/transform.h"
#include "viewer/viewer.h"

namespace {

struct Point {
    double x, yfront, yback, z;
};

using FilePoints = std::set<std::pair<std::int16_t, std::int16_t>>;

FilePoints filepoints(const StrokeTable& table) {
    FilePoints seen;
    for (int i = 0; i <= table.last; ++i) {
        seen.insert({table.records[i].a, table.records[i].b});
        seen.insert({table.records[i].c, table.records[i].d});
    }
    return seen;
}

// The distinct scene points a frame projects, in both planes.
std::vector<Point> scenepoints(const ViewState& view, const FilePoints& seen) {
    const auto add16 = [](std::int16_t a, int b) { return static_cast<std::int16_t>(a + b); };
    std::vector<Point> points;
    for (const auto& [a, b] : seen)
        points.push_back({static_cast<double>(add16(a, view.offsetx)),
                          static_cast<double>(view.offsety),
                          static_cast<double>(add16(view.offsety, view.depth)),
                          static_cast<double>(add16(b, view.offsetz))});
    return points;
}

// Calls visit(trig, point) for every view and point of the sweep; `every` thins the frames.
template <class Visit>
void sweep(int every, Visit&& visit) {
    opentestscreen(ScreenMode::svga256);  // the screen centre comes from the mode
    static StrokeTable sample;
    sample = StrokeTable{};
    ASSERT_EQ(loadstrokes(sample, SAMPLE_FILE).error, 0);
    const StrokeTable* tables[] = {&sample, &fulltable()};
    for (const StrokeTable* table : tables) {
        const FilePoints seen = filepoints(*table);
        ViewState view;
        for (int frame = 1; frame <= 3600; ++frame) {
            advanceview(view);
            if (frame % every) continue;
            const Projection trig = projection(view, screencentre());
            for (const Point& p : scenepoints(view, seen))
                visit(trig, p);
        }
    }
    // Keys: one code a frame from the viewer's key table, so angles, offsets and depth wander.
    std::mt19937_64 random(11);  // the engine's output is the same on every machine
    const int keys[] = {43, 45, 72, 80, 99, 118, 75, 77, 97, 115, 100, 102, 103, 104};
    const FilePoints seen = filepoints(sample);
    ViewState view;
    bool running = true;
    for (int frame = 1; frame <= 3600; ++frame) {
        advanceview(view);
        applykey(view, running, keys[random() % std::size(keys)]);
        if (frame % every) continue;
        const Projection trig = projection(view, screencentre());
        for (const Point& p : scenepoints(view, seen))
            visit(trig, p);
    }
    // Random views: any angle, scales from 1e-300 to 1e300, points anywhere in 16 bits and
    // some right at the eye (z2 near -500).
    for (int trial = 0; trial < 20'000 / every; ++trial) {
        ViewState v;
        const auto angle = [&] { return static_cast<float>(random() % 2'000'000) * 0.1f - 1e5f; };
        v.anglex = angle();
        v.angley = angle();
        v.anglez = angle();
        const int magnitude = static_cast<int>(random() % 601) - 300;
        v.scale = std::ldexp(static_cast<double>(random() >> 11) * 0x1p-53, magnitude * 10 / 3);
        const Projection trig = projection(v, screencentre());
        for (int i = 0; i < 20; ++i) {
            const auto coordinate = [&] {
                return static_cast<double>(static_cast<std::int16_t>(random()));
            };
            const double x = coordinate(), y = coordinate();
            visit(trig, Point{x, y, coordinate(), i < 2 ? -500.0 + i : coordinate()});
        }
    }
    closegraph();
}

#if SLOVA_NATIVE_EXTENDED
bool same(const ScreenPoint& a, const ScreenPoint& b) {
    return a.valid == b.valid && (!a.valid || (a.x == b.x && a.y == b.y));
}

// SWEEP_EVERY thins the frames in slower builds (sanitizers).
#ifndef SWEEP_EVERY
#define SWEEP_EVERY 1
#endif

TEST(TransformSweep, SoftwareMatchesTheHardwareBitForBit) {
    long points = 0, mismatches = 0;
    bool on_screen = false, behind_eye = false;
    sweep(SWEEP_EVERY, [&](const Projection& trig, const Point& p) {
        ++points;
        const PlanePoints s = projectplanesin<SoftExtended>(trig, p.x, p.yfront, p.yback, p.z);
        const PlanePoints n = projectplanesin<long double>(trig, p.x, p.yfront, p.yback, p.z);
        (n.front.valid ? on_screen : behind_eye) = true;
        bool ok = same(s.front, n.front) && same(s.back, n.back);
        for (double y : {p.yfront, p.yback})
            ok = ok &&
                 projectxin<SoftExtended>(trig, p.x, y, p.z).bits() ==
                     extendedbits(projectxin<long double>(trig, p.x, y, p.z)) &&
                 projectyin<SoftExtended>(trig, p.x, y, p.z).bits() ==
                     extendedbits(projectyin<long double>(trig, p.x, y, p.z));
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << "point " << p.x << " " << p.yfront << " " << p.z << " scale "
                          << trig.scale;
    });
    EXPECT_EQ(mismatches, 0) << "of " << points << " points";
    // The sweep reached points with a screen position and points with none (at the eye).
    EXPECT_TRUE(on_screen);
    EXPECT_TRUE(behind_eye);
}
#endif

// The sweep's screen points and screen values folded into one number: the value the
// hardware's format gives, which every machine and both arithmetics must reach.
TEST(TransformSweep, SamePointsOnEveryMachine) {
    std::uint64_t hash = 14695981039346656037u;
    auto mix = [&](std::uint64_t v) { hash = (hash ^ v) * 1099511628211u; };
    auto mixpoint = [&](const ScreenPoint& s) {
        mix(s.valid ? static_cast<std::uint16_t>(s.x) << 16 | static_cast<std::uint16_t>(s.y)
                    : 1u << 31);
    };
    sweep(8, [&](const Projection& trig, const Point& p) {
        const PlanePoints planes = projectplanes(trig, p.x, p.yfront, p.yback, p.z);
        mixpoint(planes.front);
        mixpoint(planes.back);
        const ExtendedBits x = extendedbits(projectxin<Extended>(trig, p.x, p.yfront, p.z));
        mix(x.significand);
        mix(x.signexponent);
    });
    EXPECT_EQ(hash, 8652187429975720232u);
}

}  // namespace
