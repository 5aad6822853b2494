#!/usr/bin/env bash
# render's output is the same from every build: one pulse of a drawing (360 frames) as PNG
# frames, as a GIF and as a WebP, and part of it as a GIF enlarged with --scale, from each render
# given, compared with the first one's. The PNG frames and the GIFs are compared byte for byte.
# libwebp's encoder makes other choices on another processor, so a WebP's bytes differ there;
# what it shows is compared instead, each frame's time and decoded pixels (by webp_frames, which
# WEBP_FRAMES names; by default the one built beside the first render). Each render writes its
# PNG frames with one worker (a process made under qemu-user hangs); the first also writes them
# with six, which must give the same bytes.
# Usage: same_render.sh SAMPLE RENDER... (a RENDER may be a command with its emulator, quoted)
set -euo pipefail
# shellcheck source=SCRIPTDIR/e2e/checks.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e/checks.sh"
sample=$(realpath "$1")
shift
first=${1%% *}
webp_frames=${WEBP_FRAMES:-$(dirname "$first")/tests/webp_frames}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0
for render in "$@"; do
    n=$((n + 1))
    mkdir "$work/$n"
    # shellcheck disable=SC2086  # a command with its emulator is split on purpose
    $render "$sample" --frames 360 -o "$work/$n/pulse.gif"
    # shellcheck disable=SC2086
    $render "$sample" --frames 360 -o "$work/$n/pulse.webp"
    "$webp_frames" "$work/$n/pulse.webp" >"$work/$n/pulse.webp.shown"
    # Enlarged by whole pixels, a part of the pulse (the drawing is the same; the widening is not).
    # shellcheck disable=SC2086
    $render "$sample" --first 100 --frames 40 --scale 3 -o "$work/$n/pulse-scaled.gif"
    rm "$work/$n/pulse.webp"
    # shellcheck disable=SC2086
    $render "$sample" --frames 360 --jobs 1 -o "$work/$n/frame-%03d.png"
    if [[ $n -eq 1 ]]; then
        mkdir "$work/workers"
        # shellcheck disable=SC2086
        $render "$sample" --frames 360 --jobs 6 -o "$work/workers/frame-%03d.png"
        if diff -q -r -x 'pulse*' "$work/1" "$work/workers" >/dev/null; then
            ok "'$render' writes the same PNG frames with six workers as with one"
        else
            bad "'$render' writes other PNG frames with six workers than with one:"
            diff -q -r -x 'pulse*' "$work/1" "$work/workers" | head -5 || true
        fi
        continue
    fi
    if diff -rq "$work/1" "$work/$n" >/dev/null; then
        ok "'$render': the GIFs and PNG frames of '$first' byte for byte, the same WebP frames"
    else
        bad "'$render' differs from '$first':"
        diff -rq "$work/1" "$work/$n" | head -5 || true
    fi
done
count=$(find "$work/1" -name 'frame-*.png' | wc -l)
if [[ $count -eq 360 ]]; then ok "360 PNG frames"; else bad "$count PNG frames, not 360"; fi
shown=$(($(wc -l <"$work/1/pulse.webp.shown") - 1))
if [[ $shown -eq 360 ]]; then
    ok "the WebP shows 360 frames"
else
    bad "the WebP shows $shown frames, not 360"
fi
checks_done
