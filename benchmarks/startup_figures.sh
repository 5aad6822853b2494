#!/usr/bin/env bash
# Start-up figures of the real programs in a private X server: the time from starting a program
# to its window being mapped, and its resident size and thread count once it idles, each the
# median of several runs; the path chosen by itself (no GPU here means no GL), then with GL
# forced (SLOVA_GL=1), which on a machine without a GPU loads a software GL driver.
# Usage: startup_figures.sh VIEWER EDITOR [RUNS]   (a release build; prints, asserts nothing)
set -u
if [[ $# -lt 2 ]]; then
    echo "usage: $0 VIEWER EDITOR [RUNS]" >&2
    exit 2
fi
viewer=$(realpath "$1")
editor=$(realpath "$2")
runs=${3:-5}
here=$(dirname "${BASH_SOURCE[0]}")
xscreen=800x600
# shellcheck source=../tests/e2e/lib.sh
source "$here/../tests/e2e/lib.sh"

dir=$(scratch startup)
cp "$here/../samples/slova.dat" "$dir/slova.dat"
if compgen -G "/dev/dri/renderD*" >/dev/null; then gpu="a GPU"; else gpu="no GPU"; fi
echo "start-up on a ${xscreen} screen, $gpu (median of $runs runs): time to window, resident, threads"
for gl in "" 1; do
    for program in viewer editor; do
        label="$program, ${gl:+GL forced}"
        label=${label%, }
        # The editor empties slova.dat; the viewer is given the sample each time.
        cp "$here/../samples/slova.dat" "$dir/slova.dat"
        printf '  %-18s ' "$label:"
        SLOVA_GL=$gl python3 "$here/startup.py" "${!program}" "$dir" "$runs"
    done
done
