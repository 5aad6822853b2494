#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a release build with warnings as
# errors; the Debian package built from the source package; the unit tests with extended
# precision in software and cross-built for aarch64 under qemu, with render's output compared
# across the three; the same tests under AddressSanitizer
# and UBSan; a minute of fuzzing the loader and the writer; and the page in a real browser.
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
"$here/scripts/skipped.sh" "$here/build"
echo "== the Debian source package: dpkg-buildpackage, lintian, the smoke test"
"$here/tests/debian_package.sh" "$here" "$jobs"

echo "== the same pictures on every machine: extended precision in software, aarch64 under qemu"
cmake -S "$here" -B "$here/build-soft" -DCMAKE_BUILD_TYPE=Release -DSLOVA_WERROR=ON \
    -DSLOVA_SOFT_EXTENDED=ON -DSLOVA_WINDOW=OFF -DSLOVA_TESTS=ON -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$here/build-soft" building
ctest --test-dir "$here/build-soft" -j"$jobs" --output-on-failure
"$here/scripts/skipped.sh" "$here/build-soft"
"$here/scripts/cross.sh" aarch64
"$here/tests/same_render.sh" "$here/samples/slova.dat" "$here/build/render" \
    "$here/build-soft/render" "qemu-aarch64 -L /usr/aarch64-linux-gnu $here/build-aarch64/render"

echo "== AddressSanitizer + UBSan build: configuring"
cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSLOVA_WERROR=ON \
    -DSLOVA_SANITIZE=ON -DSLOVA_TESTS=ON -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$here/build-asan" building
echo "testing"
ctest --test-dir "$here/build-asan" -j"$jobs" --output-on-failure
"$here/scripts/skipped.sh" "$here/build-asan"

echo "== fuzzing the stroke file loader and writer: configuring"
CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSLOVA_WERROR=ON -DSLOVA_FUZZ=ON -DSLOVA_TESTS=OFF -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$here/build-fuzz" building loader_fuzz pieces_fuzz
# The minute is shared: half to the loader and writer, half to memory against a pipe. The pipe
# target's input starts with its piece sizes: one byte saying how many, then the sizes. Each
# corpus starts from the sample and from the sample four times over (5360 records, 89 KB), so
# that the table fills and the loader's cut at 5000 records is reached; inputs may grow to
# 128 KB (libFuzzer would otherwise keep them within the largest seed).
fuzz_seconds=$(( ${FUZZ_SECONDS:-60} / 2 ))
for target in loader_fuzz pieces_fuzz; do
    echo "fuzzing $target for $fuzz_seconds s"
    corpus="$here/build-fuzz/corpus-$target"
    mkdir -p "$corpus"
    prefix=''
    if [[ $target == pieces_fuzz ]]; then prefix='\001\017\377'; fi
    { printf '%b' "$prefix"; cat "$here/samples/slova.dat"; } >"$corpus/slova.dat"
    { printf '%b' "$prefix"; for _ in 1 2 3 4; do cat "$here/samples/slova.dat"; done; } \
        >"$corpus/full.dat"
    "$here/build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -max_len=131072 "$corpus" \
        2>"$here/build-fuzz/$target.log" || { tail -40 "$here/build-fuzz/$target.log"; exit 1; }
    tail -1 "$here/build-fuzz/$target.log"
done
echo "== the page: building it, then driving it in headless chromium"
SLOVA_WERROR=ON "$here/scripts/web.sh" --build-only
npm ci --prefix "$here/tests/web" --no-audit --no-fund >/dev/null
# The page's build holds its tests: the device's walls (its programs cannot include the device's
# own headers), no benchmark in the served program, and the browser suites against build/render.
# Here nothing they need may be missing: a suite that would be skipped fails instead.
SLOVA_NO_SKIP=1 ctest --test-dir "$here/build-web" -j"$jobs" --output-on-failure
echo "All tests passed."
