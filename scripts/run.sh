#!/usr/bin/env bash
# Installs what is missing, builds a release build of the four programs (the editor, the viewer,
# render and the saver), then starts the editor in the current directory and, once a key ends
# it, the viewer on what was drawn.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=progress.sh
source "$here/scripts/progress.sh"
"$here/scripts/deps.sh" run
echo "configuring the release build in $here/build"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSLOVA_WERROR=OFF \
    -DSLOVA_TESTS=OFF -DSLOVA_BENCHMARKS=OFF >/dev/null
build_step "$here/build" "building the editor, the viewer, render and the saver" editor viewer \
    render saver
cat <<TEXT

The editor opens now: a 640x480 grid.
  Drag with the left button to draw.
  Hold the right button to move the pen without drawing, to start a stroke elsewhere.
  Any key ends the editor and opens the viewer on what you drew.
The viewer: + and - thicker and thinner; z x, c v, b n and the arrow keys turn; a s, d f, g h
move; Esc quits. In both, Print Screen or Scroll Lock saves the picture as a PNG file here, and
Alt+Enter is fullscreen.
The drawing is saved as $PWD/slova.dat (the editor starts it afresh).
TEXT
"$here/build/editor"
exec "$here/build/viewer"
