// render's work for one pulse of a full table (360 frames): drawing alone, then drawing and
// encoding the GIF, so the difference is the encoding's share; and the PNG frames of the pulse,
// compressed as render does and with the library's defaults, with their total size.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "benchmarks/fulltable.h"
#include "device/graphics.h"
#include "device/png.h"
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

template <bool render_compression>
void pulsepngs(benchmark::State& state) {
    openviewerscreen();
    std::FILE* out = std::tmpfile();
    long total = 0;
    for (auto _ : state) {
        total = 0;
        drawframes(fulltable(), 1, pulse_frames, 1, [&](long long, const Screen& screen) {
            std::rewind(out);
            const bool written =
                render_compression ? writeframepng(out, screen, 1) : writepng(out, screen);
            total += std::ftell(out);
            return written;
        });
    }
    std::fclose(out);
    closegraph();
    framecounter(state);
    state.counters["bytes"] = static_cast<double>(total);
}
void BM_RenderPulseToPngs(benchmark::State& state) { pulsepngs<true>(state); }
void BM_RenderPulseToPngsDefault(benchmark::State& state) { pulsepngs<false>(state); }

BENCHMARK(BM_RenderPulseDrawOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPulseToPngs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPulseToPngsDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPulseToGif)->Unit(benchmark::kMillisecond);

}  // namespace
