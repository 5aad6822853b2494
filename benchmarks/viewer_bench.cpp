// One viewer frame on the headless screen: clear and draw a full table, by the per-frame
// shortcut and by line3d as written.
#include <benchmark/benchmark.h>

#include "benchmarks/fulltable.h"
#include "device/graphics.h"
#include "strokes/strokes.h"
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

BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerFrameLiteral)->Unit(benchmark::kMicrosecond);

}  // namespace
