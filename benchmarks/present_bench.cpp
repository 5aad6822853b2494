// Timing of showing one frame in the real window: the palette lookup and scaling of the pixels
// that changed, and sending them to the window system. Needs a display; run it under an X server of
// the size to measure (an 800x600 screen gives the 640x480 window, 1280x1024 the doubled one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "backend/backend.h"
#include "device/screen.h"

namespace {

// A busy picture: every colour index in use, in bands and diagonals, over the viewer's kind of
// 256-entry palette.
Screen& picture() {
    static Screen screen;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            screen.pixels[y][x] = static_cast<std::uint8_t>((x ^ y) + (x * y >> 7));
    for (int i = 0; i < 256; ++i)
        screen.palette[i] = {static_cast<std::uint8_t>(i & 63),
                             static_cast<std::uint8_t>((i * 3) & 63),
                             static_cast<std::uint8_t>(63 - (i & 63))};
    return screen;
}

// Takes the window's own events, as a program's loop would now and then; nothing reads them.
void takeevents() {
    static EventQueue events;
    backend::pump(events, 0);
    events.clear();
}

void BM_Show(benchmark::State& state) {
    Screen& screen = picture();
    static Screen before;  // the picture shown last, as the device keeps it
    std::uint8_t shade = 0;
    int frames = 0;
    for (auto _ : state) {
        // The picture changes every frame, as the viewer's colour cycling changes it.
        screen.palette[255] = {shade, static_cast<std::uint8_t>(63 - shade), shade};
        shade = static_cast<std::uint8_t>((shade + 1) & 63);
        backend::show(screen, &before, wholescreen);
        before = screen;
        if (++frames % 256 == 0) takeevents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Show)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The viewer's kind of frame: a figure on black over the middle half of the rows, a little
// different each frame, the palette the same; the device hands over the area it drew in both.
void BM_ShowFigure(benchmark::State& state) {
    static Screen frames[2];
    for (int f = 0; f < 2; ++f) {
        frames[f] = picture();
        for (auto& row : frames[f].pixels)
            for (auto& p : row)
                p = 0;
        for (int y = 120; y < 360; ++y)
            for (int x = 0; x < 3; ++x)
                frames[f].pixels[y][100 + y + x + f] = 200;
    }
    const ScreenArea figure = {220, 120, 463, 360};
    int n = 0;
    for (auto _ : state) {
        backend::show(frames[n & 1], &frames[(n + 1) & 1], figure);
        if (++n % 256 == 0) takeevents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowFigure)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (EventQueue events; !backend::open("present_bench", events)) {
        std::fputs("present_bench: no display to show the window on\n", stderr);
        return 1;
    }
    takeevents();
    benchmark::RunSpecifiedBenchmarks();
    backend::close();
    benchmark::Shutdown();
    return 0;
}
