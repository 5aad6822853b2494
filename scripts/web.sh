#!/usr/bin/env bash
# Builds the page (both programs in WebAssembly, and the page around them) and serves it on
# 127.0.0.1. The port is fixed (SLOVA_PORT, 8640 by default) because the browser keeps the stored
# drawing per origin: another port is another, empty, store.
# --bench builds the benchmark's page too (build-web/page-bench: the same page, its program also
# exporting the benchmark functions) and serves nothing.
# Usage: scripts/web.sh [--build-only | --bench]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=${SLOVA_PORT:-8640}
build_only=0 bench=0
[[ ${1:-} == --build-only ]] && build_only=1
[[ ${1:-} == --bench ]] && build_only=1 bench=1
# shellcheck source=progress.sh
source "$here/scripts/progress.sh"
"$here/scripts/deps.sh" web

# emscripten's own JavaScript tools need Debian's node modules when another node comes first.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# A build folder configured from another source folder (web/ was once a project of its own)
# cannot be configured again: it is made afresh.
cache=$here/build-web/CMakeCache.txt
if [[ -f $cache ]] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache"; then
    rm -rf "$here/build-web"
fi
echo "configuring the page's build in $here/build-web"
emcmake cmake -S "$here" -B "$here/build-web" -DCMAKE_BUILD_TYPE=Release \
    -DSLOVA_WERROR="${SLOVA_WERROR:-OFF}" >/dev/null
build_step "$here/build-web" "building the page"
[[ $bench -eq 1 ]] && build_step "$here/build-web" "building the benchmark's page" page_bench
page=$here/build-web/page
# What a browser is sent: every file as it is, and what the same files are compressed each
# (gzip -9, as a server that compresses would send them).
bytes=0 packed=0
for file in "$page"/*; do
    bytes=$(( bytes + $(wc -c <"$file") ))
    packed=$(( packed + $(gzip -9c "$file" | wc -c) ))
done
echo "the page is in $page: $(( (bytes + 512) / 1024 )) KB as served," \
    "$(( (packed + 512) / 1024 )) KB compressed"
[[ $build_only -eq 1 ]] && exit 0

echo "serving it at http://127.0.0.1:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
