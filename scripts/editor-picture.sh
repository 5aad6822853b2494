#!/usr/bin/env bash
# Makes docs/editor.png, the README's picture of the editor: the sample word drawn into the real
# editor in a private X server, pointer move by pointer move, then a shot of its 640x480 window.
# Also says whether the editor wrote back exactly the sample's bytes.
# Usage: scripts/editor-picture.sh [EDITOR]   (default build/editor)
exec python3 "$(dirname "${BASH_SOURCE[0]}")/editor-picture.py" "$@"
