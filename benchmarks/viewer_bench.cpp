// One viewer frame on the headless screen: clear and draw a full table, by the per-frame
// shortcut and by line3d line by line; the frame's floor, clearing and drawing the same 5000
// lines from integer end points known beforehand; one point of the transform in each
// arithmetic.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "benchmarks/fulltable.h"
#include "device/graphics.h"
#include "strokes/strokes.h"
#include "viewer/scene.h"
#include "viewer/transform.h"
#include "viewer/viewer.h"

namespace {

template <void (*draw)(const ViewState&, const StrokeTable&)>
void frame(benchmark::State& state) {
    int driver = installuserdriver("SVGA256", nullptr), mode = 2;
    initgraph(&driver, &mode, "");
    loadramp();
    const StrokeTable& table = fulltable();
    ViewState view;
    for (auto _ : state) {
        view.phase -= 0.5;
        view.scale = 400.0;
        view.angley += 2.0f;
        cleardevice();
        setcolor(200);
        draw(view, table);
    }
    closegraph();
}

void BM_ViewerFrame(benchmark::State& state) { frame<drawstrokes>(state); }
void BM_ViewerFrameLiteral(benchmark::State& state) { frame<drawstrokesliterally>(state); }

// One point through the whole transform, the angles' sines and cosines already known.
void BM_ProjectPoint(benchmark::State& state) {
    ViewState view;
    view.scale = 400.0;
    const ViewTrig trig = viewtrig(view, screencentre());
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(projectpoint(trig, i % 301 - 150, 100, i % 203 - 100));
        ++i;
    }
}

// The frame's floor: what is left of a frame when every end point is known. The lines are those
// of the first frame BM_ViewerFrame draws, as drawstrokes draws them.
void BM_FrameFloor(benchmark::State& state) {
    int driver = installuserdriver("SVGA256", nullptr), mode = 2;
    initgraph(&driver, &mode, "");
    loadramp();
    const StrokeTable& table = fulltable();
    ViewState view;
    view.phase -= 0.5;
    view.scale = 400.0;
    view.angley += 2.0f;
    const ViewTrig trig = viewtrig(view, screencentre());
    const std::int16_t front = view.offsety, back = add16(view.offsety, view.depth);
    struct Line {
        ScreenPoint start, end;
    };
    std::vector<Line> lines;
    auto planes = [&](std::int16_t a, std::int16_t b) {
        return projectplanes(trig, add16(a, view.offsetx), front, back, add16(b, view.offsetz));
    };
    for (int i = 0; i <= table.last; i += 4) {
        const StrokeRecord* r = &table.records[i];
        lines.push_back({planes(r[0].a, r[0].b).front, planes(r[0].c, r[0].d).front});
        lines.push_back({planes(r[1].a, r[1].b).back, planes(r[1].c, r[1].d).back});
        lines.push_back({planes(r[2].a, r[2].b).front, planes(r[2].c, r[2].d).back});
        lines.push_back({planes(r[3].a, r[3].b).front, planes(r[3].c, r[3].d).back});
    }
    for (auto _ : state) {
        cleardevice();
        setcolor(200);
        for (const Line& l : lines)
            if (l.start.valid && l.end.valid) line(l.start.x, l.start.y, l.end.x, l.end.y);
    }
    closegraph();
}

BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerFrameLiteral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectPoint);

// One scene point projected into both planes, in each arithmetic: the points of a full table
// at the start view, one per iteration.
template <class E>
void point(benchmark::State& state) {
    const StrokeTable& table = fulltable();
    ViewState view;
    view.scale = 400.0;
    const ViewTrig trig = viewtrig(view, screencentre());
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
