#!/usr/bin/env bash
# Cross-builds the headless core, render and the unit tests for another processor and runs the
# tests there under qemu-user. Usage: scripts/cross.sh aarch64
# Leaves the target's render in build-aarch64/render.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=progress.sh
source "$here/scripts/progress.sh"
target=${1:?usage: scripts/cross.sh aarch64}
[[ $target == aarch64 ]] || { echo "cross.sh: unknown target: $target" >&2; exit 2; }
"$here/scripts/deps.sh" test

build="$here/build-$target"
echo "== $target cross build: configuring"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/scripts/$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSLOVA_WERROR=ON -DSLOVA_WINDOW=OFF -DSLOVA_TESTS=ON \
    -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$build" building
echo "testing under qemu"
# A process or thread made under qemu-user hangs here, so the tests that fork (the death tests
# of a display that is missing or lost or of a line drawn with no canvas, render's worker
# processes and the one killed to leave a temporary behind, the writer killed to leave a
# temporary file behind) or start a thread (a pipe's writer, a pipe's slow reader) run natively
# only.
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure \
    -E 'NoDisplay|LostDisplay|WaitsForAPipe|RenderWorkers|LeftoversAreTheTemporaryNamesOnly|SlowReaderIsGivenItsTime|KilledWorkerIsToldAndItsTemporaryRemoved|EachCanvasGetsOnlyItsOwnCalls'
