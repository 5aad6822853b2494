#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a release build with warnings as
# errors; the unit tests with extended precision in software and cross-built for aarch64 under
# qemu, with render's output compared across the three; the same tests under AddressSanitizer
# and UBSan; a minute of fuzzing the loader; and the page in a real browser.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
# shellcheck source=progress.sh
source "$here/scripts/progress.sh"
"$here/scripts/deps.sh" test

echo "== release build: configuring"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSLOVA_WERROR=ON -DSLOVA_TESTS=ON \
    -DSLOVA_BENCHMARKS=ON >/dev/null
build_step "$here/build" building
echo "testing"
ctest --test-dir "$here/build" -j"$jobs" --output-on-failure

echo "== the same pictures on every machine: extended precision in software, aarch64 under qemu"
cmake -S "$here" -B "$here/build-soft" -DCMAKE_BUILD_TYPE=Release -DSLOVA_WERROR=ON \
    -DSLOVA_SOFT_EXTENDED=ON -DSLOVA_WINDOW=OFF -DSLOVA_TESTS=ON -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$here/build-soft" building
ctest --test-dir "$here/build-soft" -j"$jobs" --output-on-failure
"$here/scripts/cross.sh" aarch64
"$here/tests/same_render.sh" "$here/samples/slova.dat" "$here/build/render" \
    "$here/build-soft/render" "qemu-aarch64 -L /usr/aarch64-linux-gnu $here/build-aarch64/render"

echo "== AddressSanitizer + UBSan build: configuring"
cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSLOVA_WERROR=ON \
    -DSLOVA_SANITIZE=ON -DSLOVA_TESTS=ON -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$here/build-asan" building
echo "testing"
ctest --test-dir "$here/build-asan" -j"$jobs" --output-on-failure

echo "== fuzzing the stroke file loader: configuring"
CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSLOVA_WERROR=ON -DSLOVA_FUZZ=ON -DSLOVA_TESTS=OFF -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$here/build-fuzz" building loader_fuzz
echo "fuzzing for ${FUZZ_SECONDS:-60} s"
mkdir -p "$here/build-fuzz/corpus"
cp "$here/samples/slova.dat" "$here/build-fuzz/corpus/"
"$here/build-fuzz/fuzz/loader_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" \
    "$here/build-fuzz/corpus" 2>"$here/build-fuzz/fuzz.log" ||
    { tail -40 "$here/build-fuzz/fuzz.log"; exit 1; }
tail -1 "$here/build-fuzz/fuzz.log"
echo "== the page: building it, then driving it in headless chromium"
SLOVA_WERROR=ON "$here/scripts/web.sh" --build-only
timeout 300 /usr/bin/python3 "$here/tests/web/page_test.py" "$here/build-web/page" \
    "$here/build/render" "$here/samples/slova.dat"
timeout 300 /usr/bin/python3 "$here/tests/web/animation_test.py" "$here/build-web/page" \
    "$here/build/render" "$here/samples/slova.dat"
echo "All tests passed."
