// One viewer frame on the headless screen: clear and draw a full table, by the per-frame
// shortcut and by line3d line by line; one point of the transform in each arithmetic.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "fulltable.h"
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

BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMicrosecond);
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
