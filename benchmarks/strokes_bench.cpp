// Timing of the stroke file: loading a full table from disk and from memory, writing one step.
#include "strokes/strokes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// A full table's worth of drawing: 1250 steps of 3..8 px wandering over the 640x480 screen,
// as a pointer drag would give them. Written once, kept for the whole run.
const std::string& fullfile() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "slova_bench_strokes.dat").string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr) return p;
        int x = 320, y = 240, dx = 5, dy = 3;
        for (int step = 0; step < stroke_table_size / 4; ++step) {
            if (step % 37 == 0) dx = -dx;
            if (step % 23 == 0) dy = (dy == 3) ? -4 : 3;
            const int nx = (x + dx + 640) % 640, ny = (y + dy + 480) % 480;
            writegroup(f, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                       static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny));
            x = nx;
            y = ny;
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_LoadStrokes(benchmark::State& state) {
    const std::string& path = fullfile();
    auto table = std::make_unique<StrokeTable>();
    for (auto _ : state) {
        const LoadResult result = loadstrokes(*table, path.c_str());
        if (result.error != 0 || table->last != stroke_table_size - 1) {
            state.SkipWithError("the benchmark file did not load");
            break;
        }
        benchmark::DoNotOptimize(table->records);
    }
}
BENCHMARK(BM_LoadStrokes);

void BM_ParseStrokes(benchmark::State& state) {
    std::ifstream in(fullfile(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto table = std::make_unique<StrokeTable>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parsestrokes(bytes, *table));
        benchmark::DoNotOptimize(table->records);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseStrokes);

void BM_WriteGroup(benchmark::State& state) {
    // The null device takes the bytes, so the figure is formatting plus stream buffering.
    std::FILE* f = std::fopen("/dev/null", "wb");
    if (f == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    std::int16_t x = 100;
    for (auto _ : state) {
        writegroup(f, x, 150, static_cast<std::int16_t>(x + 4), 153);
        x = static_cast<std::int16_t>(x == 500 ? 100 : x + 4);
    }
    std::fclose(f);
}
BENCHMARK(BM_WriteGroup);

}  // namespace
