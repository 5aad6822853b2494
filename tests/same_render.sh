#!/usr/bin/env bash
# render's output is the same bytes from every build: one pulse of a drawing (360 frames) as PNG
# frames and as a GIF, from each render given, compared with the first one's.
# Usage: same_render.sh SAMPLE RENDER... (a RENDER may be a command with its emulator, quoted)
set -euo pipefail
sample=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0
for render in "$@"; do
    n=$((n + 1))
    mkdir "$work/$n"
    # shellcheck disable=SC2086  # a command with its emulator is split on purpose
    $render "$sample" --frames 360 -o "$work/$n/pulse.gif"
    # shellcheck disable=SC2086
    $render "$sample" --frames 360 -o "$work/$n/frame-%03d.png"
    [[ $n -eq 1 ]] && continue
    if ! diff -rq "$work/1" "$work/$n" >/dev/null; then
        echo "FAIL: '$render' differs from '$1':"
        diff -rq "$work/1" "$work/$n" | head -5
        exit 1
    fi
done
count=$(find "$work/1" -name 'frame-*.png' | wc -l)
[[ $count -eq 360 ]] || { echo "FAIL: $count PNG frames, not 360"; exit 1; }
echo "same_render: $n builds, a GIF and $count PNG frames each, byte for byte the same"
