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
# target's input starts with its piece sizes: one byte saying how many, then the sizes.
fuzz_seconds=$(( ${FUZZ_SECONDS:-60} / 2 ))
for target in loader_fuzz pieces_fuzz; do
    echo "fuzzing $target for $fuzz_seconds s"
    corpus="$here/build-fuzz/corpus-$target"
    mkdir -p "$corpus"
    if [[ $target == pieces_fuzz ]]; then
        { printf '\001\017\377'; cat "$here/samples/slova.dat"; } >"$corpus/slova.dat"
    else
        cp "$here/samples/slova.dat" "$corpus/"
    fi
    "$here/build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" "$corpus" \
        2>"$here/build-fuzz/$target.log" || { tail -40 "$here/build-fuzz/$target.log"; exit 1; }
    tail -1 "$here/build-fuzz/$target.log"
done
echo "== the page: building it, then driving it in headless chromium"
SLOVA_WERROR=ON "$here/scripts/web.sh" --build-only
# The page keeps the device's walls too: its programs cannot include the device's own headers.
ctest --test-dir "$here/build-web" -R '^layer_' --output-on-failure
timeout 300 /usr/bin/python3 "$here/tests/web/page_test.py" "$here/build-web/page" \
    "$here/build/render" "$here/samples/slova.dat"
npm ci --prefix "$here/tests/web" --no-audit --no-fund >/dev/null
timeout 300 /usr/bin/python3 "$here/tests/web/app_test.py" "$here/build-web/page" \
    "$here/build/render" "$here/samples/slova.dat"
timeout 300 /usr/bin/python3 "$here/tests/web/keep_test.py" "$here/build-web/page" \
    "$here/samples/slova.dat"
timeout 300 /usr/bin/python3 "$here/tests/web/animation_test.py" "$here/build-web/page" \
    "$here/build/render" "$here/samples/slova.dat"
echo "All tests passed."
