#!/usr/bin/env bash
# Makes docs/editor.png, the README's picture of the editor: the sample word drawn into the real
# editor in a private X server, pointer move by pointer move, then a shot of its 640x480 window.
# Also says whether the editor wrote back exactly the sample's bytes.
# Usage: scripts/editor-picture.sh [EDITOR]   (default build/editor)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
editor=$(realpath "${1:-$here/build/editor}")
viewer=$editor  # the tooling wants both; only the editor runs here
xscreen=800x600  # the window opens at 640x480
# shellcheck source=../tests/e2e/lib.sh
source "$here/tests/e2e/lib.sh"

dir=$(scratch picture)
start_editor "$dir" || exit 1
replay "$here/samples/slova.dat"
xdotool mousemove --window "$win" 639 479
sleep 0.3
import -window "$win" "$dir/editor.png"
xdotool key q
finish "$pid" 5
if cmp -s "$dir/slova.dat" "$here/samples/slova.dat"; then
    echo "the editor wrote the sample back byte for byte"
else
    echo "the editor's file differs from the sample: $(cmp "$dir/slova.dat" "$here/samples/slova.dat" 2>&1)"
fi
convert "$dir/editor.png" -strip "$here/docs/editor.png"
echo "wrote docs/editor.png ($(identify -format '%wx%h' "$here/docs/editor.png"))"
