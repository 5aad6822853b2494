// One viewer frame on the headless screen: clear and draw a full table, by the per-frame
// shortcut and by line3d line by line; the frame's floor, clearing and drawing the same lines
// from integer end points known beforehand; the frame's projections alone; one point of the
// transform in each arithmetic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/graphics.h"
#include "fulltable.h"
#include "strokes/strokes.h"
#include "viewer/scene.h"
#include "viewer/transform.h"
#include "viewer/viewer.h"

namespace {

// The benchmarks' frame after `view`: the pulse and the spin move on, at a fixed scale so that
// every frame draws the whole figure at the same size.
void nextview(ViewState& view) {
    view.phase -= 0.5;
    view.scale = 400.0;
    view.angley += 2.0f;
}

template <void (*draw)(const ViewState&, const StrokeTable&)>
void frame(benchmark::State& state) {
    int driver = installuserdriver("SVGA256", nullptr), mode = 2;
    initgraph(&driver, &mode, "");
    loadramp();
    const StrokeTable& table = fulltable();
    ViewState view;
    for (auto _ : state) {
        nextview(view);
        cleardevice();
        setcolor(200);
        draw(view, table);
    }
    closegraph();
}

void BM_ViewerFrame(benchmark::State& state) { frame<drawstrokes>(state); }
void BM_ViewerFrameLiteral(benchmark::State& state) { frame<drawstrokesreference>(state); }

// One point through the whole transform, the angles' sines and cosines already known.
void BM_ProjectPoint(benchmark::State& state) {
    ViewState view;
    view.scale = 400.0;
    const Projection trig = projection(view, screencentre());
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(projectpoint(trig, i % 301 - 150, 100, i % 203 - 100));
        ++i;
    }
}

// The frame's floor: what is left of a frame when every end point is known. The lines are those
// of the frame after `view`, as drawstrokes draws them (BM_FrameFloor: the first frame): a depth
// edge that repeats the one drawn just before (a step starting where the last one ended) is drawn
// once, so a full table of chained steps has 3750 lines.
struct FloorLine {
    ScreenPoint start, end;
};
std::vector<FloorLine> floorlines(const StrokeTable& table, ViewState view) {
    nextview(view);
    const Projection trig = projection(view, screencentre());
    const std::int16_t front = view.offsety, back = add16(view.offsety, view.depth);
    auto planes = [&](std::int16_t a, std::int16_t b) {
        return projectplanes(trig, add16(a, view.offsetx), front, back, add16(b, view.offsetz));
    };
    auto same = [](const StrokeRecord& p, const StrokeRecord& q) {
        return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d;
    };
    std::vector<FloorLine> lines;
    const StrokeRecord* depth_before = nullptr;  // the last depth edge drawn
    for (int i = 0; i <= table.last; i += 4) {
        const StrokeRecord* r = &table.records[i];
        lines.push_back({planes(r[0].a, r[0].b).front, planes(r[0].c, r[0].d).front});
        lines.push_back({planes(r[1].a, r[1].b).back, planes(r[1].c, r[1].d).back});
        if (depth_before == nullptr || !same(r[2], *depth_before))
            lines.push_back({planes(r[2].a, r[2].b).front, planes(r[2].c, r[2].d).back});
        if (!same(r[3], r[2]))
            lines.push_back({planes(r[3].a, r[3].b).front, planes(r[3].c, r[3].d).back});
        depth_before = &r[3];
    }
    return lines;
}

void drawfloor(const std::vector<FloorLine>& lines) {
    cleardevice();
    setcolor(200);
    for (const FloorLine& l : lines)
        if (l.start.valid && l.end.valid) line(l.start.x, l.start.y, l.end.x, l.end.y);
}

void BM_FrameFloor(benchmark::State& state) {
    int driver = installuserdriver("SVGA256", nullptr), mode = 2;
    initgraph(&driver, &mode, "");
    loadramp();
    const std::vector<FloorLine> lines = floorlines(fulltable(), ViewState{});
    for (auto _ : state)
        drawfloor(lines);
    closegraph();
}

// What a frame adds to its floor: the projections of its end points alone, each distinct point
// of an editor-shaped table once (a step starts where the last one ended), as drawstrokes
// projects them, and no line.
void BM_FrameProjections(benchmark::State& state) {
    const StrokeTable& table = fulltable();
    ViewState view;
    for (auto _ : state) {
        nextview(view);
        const Projection trig = projection(view, screencentre());
        const std::int16_t front = view.offsety, back = add16(view.offsety, view.depth);
        auto planes = [&](std::int16_t a, std::int16_t b) {
            return projectplanes(trig, add16(a, view.offsetx), front, back, add16(b, view.offsetz));
        };
        std::int32_t last_a = INT32_MIN, last_b = INT32_MIN;
        for (int i = 0; i <= table.last; i += 4) {
            const StrokeRecord& r = table.records[i];
            if (r.a != last_a || r.b != last_b) benchmark::DoNotOptimize(planes(r.a, r.b));
            benchmark::DoNotOptimize(planes(r.c, r.d));
            last_a = r.c;
            last_b = r.d;
        }
    }
}

// The frame's 1250 distinct points in both planes, projected one call a point and all in one
// call: what a point costs each way.
struct FramePoints {
    Projection trig;
    double front, back;
    std::vector<double> x, z;
};

FramePoints framepoints(ViewState& view) {
    const StrokeTable& table = fulltable();
    nextview(view);
    FramePoints points{projection(view, screencentre()),
                       static_cast<double>(view.offsety),
                       static_cast<double>(add16(view.offsety, view.depth)),
                       {},
                       {}};
    for (int i = 0; i <= table.last; i += 4) {
        const StrokeRecord& r = table.records[i];
        points.x.push_back(add16(r.c, view.offsetx));
        points.z.push_back(add16(r.d, view.offsetz));
    }
    return points;
}

void BM_PointsOneByOne(benchmark::State& state) {
    ViewState view;
    std::vector<PlanePoints> out(stroke_table_size / 4);
    for (auto _ : state) {
        const FramePoints p = framepoints(view);
        for (std::size_t i = 0; i < p.x.size(); ++i)
            out[i] = projectplanes(p.trig, p.x[i], p.front, p.back, p.z[i]);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_PointsTogether(benchmark::State& state) {
    ViewState view;
    std::vector<PlanePoints> out(stroke_table_size / 4);
    for (auto _ : state) {
        const FramePoints p = framepoints(view);
        projectplanesmany(p.trig, p.front, p.back, static_cast<int>(p.x.size()), p.x.data(),
                          p.z.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

// A frame and its floor in turn, each timed on its own, so that both meet the same load: the
// medians of each, and the frame's in floors. The floor draws the very lines of the frame just
// drawn, their end points found beforehand, outside both times.
void BM_FrameAgainstFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    int driver = installuserdriver("SVGA256", nullptr), mode = 2;
    initgraph(&driver, &mode, "");
    loadramp();
    const StrokeTable& table = fulltable();
    ViewState view;
    std::vector<double> frames, floors;
    std::size_t floor_lines = 0;
    for (auto _ : state) {
        const std::vector<FloorLine> lines = floorlines(table, view);
        floor_lines = lines.size();
        const Clock::time_point start = Clock::now();
        nextview(view);
        cleardevice();
        setcolor(200);
        drawstrokes(view, table);
        const Clock::time_point middle = Clock::now();
        drawfloor(lines);
        const Clock::time_point end = Clock::now();
        frames.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        floors.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
    }
    closegraph();
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double frame = median(frames), floor = median(floors);
    state.counters["frame_us"] = frame;
    state.counters["floor_us"] = floor;
    state.counters["floors"] = frame / floor;
    state.counters["floor_lines"] = static_cast<double>(floor_lines);
}

BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAgainstFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameProjections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointsOneByOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointsTogether)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerFrameLiteral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectPoint);

// One scene point projected into both planes, in each arithmetic: the points of a full table
// at the start view, one per iteration.
template <class E>
void point(benchmark::State& state) {
    const StrokeTable& table = fulltable();
    ViewState view;
    view.scale = 400.0;
    const Projection trig = projection(view, screencentre());
    std::size_t i = 0;
    for (auto _ : state) {
        const StrokeRecord& r = table.records[i];
        i = (i + 1) % stroke_table_size;
        benchmark::DoNotOptimize(projectplanesin<E>(trig, r.a + 100.0, 100.0, 120.0, r.b - 100.0));
    }
}

#if SLOVA_NATIVE_EXTENDED
void BM_PointHardware(benchmark::State& state) { point<long double>(state); }
BENCHMARK(BM_PointHardware);
#endif
void BM_PointSoftware(benchmark::State& state) { point<SoftExtended>(state); }
BENCHMARK(BM_PointSoftware);

}  // namespace
