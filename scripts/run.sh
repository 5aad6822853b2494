#!/usr/bin/env bash
# Installs what is missing, builds a release build, then starts the editor in the current
# directory and, once a key ends it, the viewer on what was drawn.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/deps.sh" run
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSLOVA_WERROR=OFF \
    -DSLOVA_TESTS=OFF -DSLOVA_BENCHMARKS=OFF >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target editor viewer >/dev/null
"$here/build/editor"
exec "$here/build/viewer"
