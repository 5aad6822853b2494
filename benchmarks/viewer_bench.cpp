// One viewer frame on the headless screen: clear and draw a full table, by the per-frame
// shortcut and by line3d as written.
#include <benchmark/benchmark.h>

#include "device/graphics.h"
#include "strokes/strokes.h"
#include "viewer/viewer.h"

namespace {

// 1250 editor steps: a slow spiral, each step starting where the last one ended.
const StrokeTable& fulltable() {
    static StrokeTable table;
    static bool made = false;
    if (!made) {
        int px = 320, py = 240;
        for (int i = 0; i < stroke_table_size / 4; ++i) {
            const int x = 320 + (i % 97) * 2 - 97, y = 240 + (i / 97) * 9 - 60;
            const StrokeGroup g =
                makegroup(static_cast<std::int16_t>(px), static_cast<std::int16_t>(py),
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
            for (int r = 0; r < 4; ++r)
                table.records[4 * i + r] = g.records[r];
            px = x;
            py = y;
        }
        table.last = stroke_table_size - 1;
        made = true;
    }
    return table;
}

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
