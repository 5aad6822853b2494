#!/usr/bin/env bash
# How soon the viewer answers while it waits on slova.dat: the time from Esc or SIGTERM to the
# end of the process while slova.dat is a pipe nobody writes, and while it reads a 1 GB file
# holding one number (its whole load takes seconds). In a private X server.
# Usage: load_latency.sh VIEWER [RUNS]   (a release build; prints, asserts nothing)
set -u
if [[ $# -lt 1 ]]; then
    echo "usage: $0 VIEWER [RUNS]" >&2
    exit 2
fi
viewer=$(realpath "$1")
export editor=$viewer  # lib.sh wants both; only the viewer runs here
runs=${2:-5}
# shellcheck source=../tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"

pipe=$(scratch pipe)
mkfifo "$pipe/slova.dat"
big=$(scratch big)
{
    printf '1'
    head -c $((1 << 30)) /dev/zero | tr '\0' ' '
} >"$big/slova.dat"

# latency DIR HOW: starts the viewer on DIR, waits 1 s into its load, asks it to end; prints the
# milliseconds to the end of the process.
latency() {
    local asked
    start_windowed "$viewer" viewer "$1" >/dev/null || return
    sleep 1
    asked=$(date +%s%N)
    case $2 in
        Escape) xdotool key Escape ;;
        TERM) kill -TERM "$pid" ;;
    esac
    wait "$pid"  # the viewer ends on its own; no polling in the figure
    echo "$((($(date +%s%N) - asked) / 1000000))"
    started=()
}

for what in "pipe Escape" "pipe TERM" "big Escape" "big TERM"; do
    read -r file how <<<"$what"
    dir=$pipe
    [[ $file == big ]] && dir=$big
    figures=()
    for _ in $(seq "$runs"); do figures+=("$(latency "$dir" "$how")"); done
    label="a pipe nobody writes"
    [[ $file == big ]] && label="a 1 GB file of one number"
    echo "viewer on $label, $how to the end: ${figures[*]} ms"
done
