// Figures for the benchmark script, measured inside the page's own WebAssembly: one viewer frame
// of a full table and one point's projection, as the native benchmarks time them.
#include <emscripten.h>

#include "device/graphics.h"
#include "device/offscreen.h"
#include "fulltable.h"
#include "viewer/scene.h"

extern "C" {

// Milliseconds per frame over `frames` frames: draw a full 5000-record table, on a screen drawn
// aside, so whatever the page shows is left alone.
EMSCRIPTEN_KEEPALIVE double webbenchframe(int frames) {
    static Screen screen;
    const StrokeTable& table = fulltable();
    ViewState view;
    double elapsed = 0;
    drawoffscreen(screen, [&] {
        const double start = emscripten_get_now();
        for (int i = 0; i < frames; ++i) {
            view.phase -= 0.5;
            view.scale = 400.0;
            view.angley += 2.0f;
            setcolor(200);
            drawstrokes(view, table);
        }
        elapsed = emscripten_get_now() - start;
    });
    return elapsed / frames;
}

// Microseconds per projected point, over `points` points of a turning view.
EMSCRIPTEN_KEEPALIVE double webbenchpoint(int points) {
    ViewState view;
    view.scale = 400.0;
    const Projection trig = projection(view, screencentre());
    int sum = 0;
    const double start = emscripten_get_now();
    for (int i = 0; i < points; ++i) {
        const ScreenPoint p = projectpoint(trig, i % 301 - 150, 100, i % 203 - 100);
        sum += p.x + p.y;
    }
    const double elapsed = emscripten_get_now() - start;
    return sum == 0x7fffffff ? -1 : elapsed * 1000 / points;
}
}
