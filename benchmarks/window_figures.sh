#!/usr/bin/env bash
# Figures of the real programs in a private X server: the viewer's frames per second with a full
# stroke table (read off the colour index, which falls by one every two frames), and the share of
# one core used by the editor idle and by the viewer animating (from /proc), at each window size.
# Usage: window_figures.sh VIEWER EDITOR [SECONDS]   (a release build; prints, asserts nothing)
set -u
if [[ $# -lt 2 ]]; then
    echo "usage: $0 VIEWER EDITOR [SECONDS]" >&2
    exit 2
fi
viewer=$(realpath "$1")
editor=$(realpath "$2")
seconds=${3:-4}
for_screens=(800x600 1280x1024)

run_one() {
    xscreen=$1
    # shellcheck source=../tests/e2e/lib.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"

    # 1249 steps of a slow zigzag, each starting where the last one ended; with the group the
    # loader adds after the final line break the table holds exactly 5000 records.
    dir=$(scratch full)
    awk 'BEGIN {
        px = 320; py = 240
        for (i = 0; i < 1249; i++) {
            x = 320 + (i % 97) * 2 - 97; y = 240 + int(i / 97) * 9 - 60
            us = 300 - px; vs = py - 100; ue = 300 - x; ve = y - 100
            printf "%d %d %d %d\r\n%d %d %d %d\r\n", us, vs, ue, ve, us, vs, ue, ve
            printf "%d %d %d %d\r\n%d %d %d %d\r\n", us, vs, us, vs, ue, ve, ue, ve
            px = x; py = y
        }
    }' >"$dir/slova.dat"

    start_viewer "$dir" || return
    sleep 1
    local size t0 t1 i0 i1 a b
    size=$(window_size "$win")
    # index_now: sets $index and $at (ns, the middle of the shot); a frame drawn in index 0 is
    # all black, so it tries again.
    index_now() {
        local before after
        for _ in 1 2 3 4 5; do
            before=$(date +%s%N)
            shot "$win" "$dir/shot.rgb"
            after=$(date +%s%N)
            read -r _ _ index < <(picture "$dir/shot.rgb")
            at=$(((before + after) / 2))
            ((index > 0)) && return 0
        done
        return 1
    }
    index_now && { i0=$index; t0=$at; }
    a=$(cpu_share_over "$pid" "$seconds")
    index_now && { i1=$index; t1=$at; }
    if [[ -n ${i0:-} && -n ${i1:-} ]]; then
        # The index can wrap once in a few seconds (it steps down through 255 values).
        local frames=$(((i0 - i1 + 256) % 256 * 2))
        echo "viewer, ${size} window: $(awk -v f="$frames" -v t=$((t1 - t0)) \
            'BEGIN {printf "%.1f", f / (t / 1e9)}') frames/s, $a% of a core"
    else
        echo "viewer, ${size} window: no colour index could be read"
    fi
    xdotool key Escape
    finish "$pid" 5

    dir=$(scratch idle)
    start_editor "$dir" || return
    b=$(cpu_share_over "$pid" "$seconds")
    echo "editor, ${size} window, idle: $b% of a core"
    xdotool key q
    finish "$pid" 5
}

for screen in "${for_screens[@]}"; do
    (run_one "$screen" | grep -v '^X server on')
done
