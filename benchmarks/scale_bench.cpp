// Scaling the screen into a doubled window's pixels: the whole picture, and a frame of the
// viewer's after another (only the rows either frame drew on differ).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "raster/scale.h"

namespace {

void scalewhole(benchmark::State& state) {
    auto screen = std::make_unique<Screen>();
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            screen->pixels[y][x] = static_cast<std::uint8_t>(x + y);
    std::vector<std::uint32_t> window(1280 * 960);
    const Letterbox box = letterbox(1280, 960);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scalepicture(*screen, nullptr, window.data(), 1280 * 4, box));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(scalewhole)->Unit(benchmark::kMillisecond);

// Two frames, each a figure over the middle half of the rows.
void scalechangedrows(benchmark::State& state) {
    auto a = std::make_unique<Screen>(), b = std::make_unique<Screen>();
    for (int y = 120; y < 360; ++y) {
        a->pixels[y][100 + y] = 7;
        b->pixels[y][101 + y] = 7;
    }
    std::vector<std::uint32_t> window(1280 * 960);
    const Letterbox box = letterbox(1280, 960);
    bool flip = false;
    for (auto _ : state) {
        const Screen& now = flip ? *a : *b;
        const Screen& before = flip ? *b : *a;
        benchmark::DoNotOptimize(scalepicture(now, &before, window.data(), 1280 * 4, box));
        benchmark::ClobberMemory();
        flip = !flip;
    }
}
BENCHMARK(scalechangedrows)->Unit(benchmark::kMillisecond);

}  // namespace
