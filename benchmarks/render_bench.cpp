// render's work for one pulse of a full table (360 frames): drawing alone, then drawing and
// encoding the GIF, so the difference is the encoding's share.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "fulltable.h"
#include "device/graphics.h"
#include "render/frames.h"
#include "render/gif.h"
#include "render/options.h"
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

BENCHMARK(BM_RenderPulseDrawOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPulseToGif)->Unit(benchmark::kMillisecond);

}  // namespace
