#!/usr/bin/env bash
# Builds the release build and prints the benchmark figures: the headless ones (a viewer frame
# beside its floor, loading a file, render drawing one pulse and encoding it to GIF and PNG),
# render's PNG series on one worker and on many, then showing a frame in a
# real window on a private X server (640x480 window, then the doubled one), and the real
# programs' frame rate and processor share there, their start-up (time to window, resident
# size, threads), how soon the viewer answers while it waits on slova.dat, and the page's
# figures in headless chromium beside the native ones.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/deps.sh" test
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSLOVA_TESTS=ON \
    -DSLOVA_BENCHMARKS=ON >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target slova_bench present_bench viewer editor render \
    >/dev/null

# One core, so that the figures are those of one core.
core=$(( $(nproc) - 1 ))
figures=$(mktemp)
taskset -c "$core" "$here/build/benchmarks/slova_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true | tee "$figures"
# The frame beside its floor (clearing and drawing its lines from known end points), timed in
# turn in one benchmark so that both meet the same load.
awk '$1 == "BM_FrameAgainstFloor_median" {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "== a viewer frame %.0f us, its floor %.0f us: %.2f times the floor\n",
               v["frame_us"], v["floor_us"], v["floors"] }' "$figures"
rm -f "$figures"
echo "== render's PNG series on one worker and on many"
"$here/benchmarks/series_figures.sh" "$here/build/render" "$here/samples/slova.dat"

for screen in 800x600 1280x1024; do
    echo "== window on a ${screen} screen"
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    read -r -t 10 display <&"$fd"
    DISPLAY=":$display" taskset -c "$core" "$here/build/benchmarks/present_bench" || true
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
done

echo "== the programs in a private X server"
"$here/benchmarks/window_figures.py" "$here/build/viewer" "$here/build/editor"

echo "== start-up of the programs in a private X server"
"$here/benchmarks/startup_figures.py" "$here/build/viewer" "$here/build/editor"
echo "== the viewer answering while it waits on slova.dat"
"$here/benchmarks/load_latency.py" "$here/build/viewer"
echo "== the page in headless chromium, beside the native figures"
# The page as it is served, and its benchmark's build, whose program also exports the
# benchmark functions.
"$here/scripts/web.sh" --bench >/dev/null
"$here/benchmarks/web_figures.py" "$here/build-web/page" "$here/build-web/page-bench" \
    "$here/build/benchmarks/slova_bench" "$here/build/viewer"
