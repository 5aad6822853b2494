// render's work for one pulse of a full table (360 frames): drawing alone, then drawing and
// encoding the GIF, so the difference is the encoding's share; and PNG frames compressed as render
// does against the library's defaults.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "device/graphics.h"
#include "device/png.h"
#include "fulltable.h"
#include "render/frames.h"
#include "render/gif.h"
#include "render/options.h"
#include "render/pngframe.h"
#include "viewer/viewer.h"

namespace {

void framecounter(benchmark::State& state) {
    state.counters["frames/s"] =
        benchmark::Counter(pulse_frames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderPulseDrawOnly(benchmark::State& state) {
    openviewerscreen();
    for (auto _ : state)
        drawframes(fulltable(), 1, pulse_frames, 1, [](long long, const Screen& screen) {
            benchmark::DoNotOptimize(screen.pixels[0][0]);
            return true;
        });
    closegraph();
    framecounter(state);
}

void BM_RenderPulseToGif(benchmark::State& state) {
    openviewerscreen();
    std::FILE* out = std::tmpfile();
    long size = 0;
    for (auto _ : state) {
        std::rewind(out);
        GifAnimationPtr gif = gifbegin(out, devicescreen());
        drawframes(fulltable(), 1, pulse_frames, 1,
                   [&](long long, const Screen& screen) { return gifframe(*gif, screen, 2); });
        if (!gifend(std::move(gif))) state.SkipWithError("the GIF could not be written");
        size = std::ftell(out);
    }
    std::fclose(out);
    closegraph();
    framecounter(state);
    state.counters["bytes"] = static_cast<double>(size);
}

// The project's sample drawing; null where it cannot be read.
const StrokeTable* sampletable() {
    static StrokeTable table;
    static const bool loaded = loadstrokes(table, SLOVA_SAMPLE).error == 0;
    return loaded ? &table : nullptr;
}

// PNG frames compressed as render does and with the library's defaults, in turn, so that both
// meet the same load: every tenth frame of a pulse, each encoded both ways in one iteration. The
// counters give each way's time and size for a pulse of 360 such frames, and how much larger
// render's files are in percent (the goal: at most 10). Argument 0 draws a full table, 1 the
// sample drawing.
void BM_RenderPngAgainstDefault(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const StrokeTable* table = state.range(0) == 0 ? &fulltable() : sampletable();
    if (table == nullptr) {
        state.SkipWithError("the sample drawing " SLOVA_SAMPLE " cannot be read");
        return;
    }
    openviewerscreen();
    std::vector<Screen> screens;
    drawframes(*table, 1, pulse_frames / 10, 10, [&](long long, const Screen& screen) {
        screens.push_back(screen);
        return true;
    });
    closegraph();
    std::FILE* out = std::tmpfile();
    double seconds[2] = {}, bytes[2] = {};
    std::size_t i = 0;
    for (auto _ : state) {
        const Screen& screen = screens[i++ % screens.size()];
        for (int way = 0; way < 2; ++way) {
            std::rewind(out);
            const Clock::time_point start = Clock::now();
            const bool written = way == 0 ? writeframepng(out, screen, 1) : writepng(out, screen);
            seconds[way] += std::chrono::duration<double>(Clock::now() - start).count();
            bytes[way] += static_cast<double>(std::ftell(out));
            if (!written) state.SkipWithError("a PNG could not be written");
        }
    }
    std::fclose(out);
    const double pulses = static_cast<double>(state.iterations()) / pulse_frames;
    state.counters["render_ms"] = seconds[0] * 1000 / pulses;
    state.counters["default_ms"] = seconds[1] * 1000 / pulses;
    state.counters["render_KB"] = bytes[0] / 1024 / pulses;
    state.counters["default_KB"] = bytes[1] / 1024 / pulses;
    state.counters["larger_%"] = (bytes[0] / bytes[1] - 1) * 100;
}

BENCHMARK(BM_RenderPulseDrawOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPngAgainstDefault)
    ->ArgName("sample")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPulseToGif)->Unit(benchmark::kMillisecond);

}  // namespace
