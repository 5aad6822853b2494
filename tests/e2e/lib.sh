# The end-to-end tooling shared by the scripts that run the programs in a private X server:
# the server, starting and ending programs, pointer input, reading the stroke file, screenshots.
# Sourced, not run. The caller sets $viewer and $editor (absolute paths) first; this sets up $work
# (a scratch directory removed at exit) and $DISPLAY. $xscreen, when set, is the X screen's size
# (1280x1024 unless told: the programs' windows open at twice 640x480 there).

# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
require_tools Xvfb xdotool xwininfo import python3

work=$(mktemp -d)
started=()  # the programs this script started and has not yet reaped
xvfb_pid=

cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill -KILL "$pid" 2>/dev/null
    done
    if [[ -n $xvfb_pid ]]; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
    local what=$1
    shift
    if "$@"; then ok "$what"; else bad "$what"; fi
}

# ended DESCRIPTION STATUS: the last program finished (in $dir) with that status.
ended() {
    if [[ $rc == "$2" ]]; then
        ok "$1"
        return
    fi
    bad "$1: status $rc, expected $2; its stderr:"
    head -n 20 "$dir/stderr" | sed 's/^/  /'
}

# --- The X server ---------------------------------------------------------------------------

# Without a window manager: no decorations, keyboard focus follows the pointer unless set.
Xvfb -displayfd 3 -screen 0 "${xscreen:-1280x1024}x24" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "FAIL: Xvfb did not start:"
    cat "$work/xvfb.log"
    echo "0 passed, 1 failed"
    exit 1
fi
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
echo "X server on $DISPLAY"

# In a sanitizer build the window system's libraries (the session bus, the GL driver probed and
# unloaded again) leave blocks unfreed at exit that would turn every exit status into a leak
# report; the programs' own code is leak-checked by the unit tests. Such a build also runs too
# slowly for the processor budget to mean anything.
instrumented=false
if grep -qa __asan_init "$viewer" "$editor"; then
    instrumented=true
    export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
fi

# The window manager's half of the close button: asks a window to close, as a click on its
# title bar's close box would. Usage: close_window WIN
close_window() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/close_window.py" "$1"
}

# --- Running the programs -------------------------------------------------------------------

# start PROGRAM DIR: runs it in DIR; sets $pid.
start() {
    local program=$1 dir=$2
    (cd "$dir" && exec "$program") </dev/null >"$dir/stdout" 2>"$dir/stderr" &
    pid=$!
    started+=("$pid")
}

alive() {
    [[ -r /proc/$1/stat ]] && [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]
}

# finish PID SECONDS: waits that long for it to end, else kills it; sets $rc ("hung" if killed).
finish() {
    local pid=$1 i left=()
    for ((i = 0; i < $2 * 20; i++)); do
        alive "$pid" || break
        sleep 0.05
    done
    if alive "$pid"; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        rc=hung
    else
        wait "$pid"
        rc=$?
    fi
    for i in "${started[@]}"; do
        [[ $i == "$pid" ]] || left+=("$i")
    done
    started=("${left[@]}")
}

# window_of TITLE: waits up to 10 s for a visible window of that title; sets $win.
window_of() {
    win=$(timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [[ -n $win ]]
}

# start_windowed PROGRAM TITLE DIR: runs it in DIR and waits for its window; then gives it the
# keyboard focus, as a window manager would. Sets $pid and $win.
start_windowed() {
    start "$1" "$3"
    if ! window_of "$2"; then
        bad "$2 window did not appear"
        kill -KILL "$pid" 2>/dev/null
        finish "$pid" 1
        return 1
    fi
    xdotool windowfocus "$win" 2>/dev/null
}

# The editor, once it also has its stroke file open and has entered its loop.
start_editor() {
    local dir=$1
    start_windowed "$editor" editor "$dir" || return 1
    for _ in $(seq 50); do
        [[ -e $dir/slova.dat ]] && break
        sleep 0.05
    done
    sleep 0.3  # into its loop
}

start_viewer() {
    start_windowed "$viewer" viewer "$1" || return 1
    sleep 0.3
}

scratch() {
    local dir="$work/$1"
    mkdir -p "$dir"
    echo "$dir"
}

# Pointer input, in window pixels. Every step is given time to be seen by a pass of its own.
to() {
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.15
}
press() {
    xdotool mousedown "$1"
    sleep 0.15
}
release() {
    xdotool mouseup "$1"
    sleep 0.15
}

# light PROGRAM PID: it uses well under one core (60%) over 2 s.
light() {
    local share
    if $instrumented; then
        echo "skipped: $1's processor use in a sanitizer build"
        return
    fi
    share=$(cpu_share "$2")
    check "$1 uses under 60% of a core (used $share%)" [ "$share" -lt 60 ]
}

# cpu_share_over PID SECONDS: percent of one core it used over that time, to a tenth.
cpu_share_over() {
    local ticks a b t0 t1
    ticks=$(getconf CLK_TCK)
    a=$(awk '{print $14 + $15}' "/proc/$1/stat")
    t0=$(date +%s%N)
    sleep "$2"
    b=$(awk '{print $14 + $15}' "/proc/$1/stat")
    t1=$(date +%s%N)
    awk -v used="$((b - a))" -v ticks="$ticks" -v ns="$((t1 - t0))" \
        'BEGIN {printf "%.1f\n", used * 100 / ticks / (ns / 1e9)}'
}

# cpu_share PID: whole percent of one core it used over 2 s.
cpu_share() {
    local share
    share=$(cpu_share_over "$1" 2)
    echo "${share%.*}"
}

# window_size WIN: "WIDTHxHEIGHT".
window_size() {
    xwininfo -id "$1" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}'
}

# --- Reading the stroke file ----------------------------------------------------------------

# pen_path FILE: checks that FILE is whole groups of four CR LF records, each a step from one
# point to another ("s s e e", "s s e e", "s s s s", "e e e e"), each starting where the last
# one ended; prints the points the pen went through, "u,v" each, or "bad: why" and fails.
pen_path() {
    LC_ALL=C awk '
        function fail(why) { print "bad: line " NR ": " why; bad = 1; exit 1 }
        {
            if ($0 !~ /^-?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+\r$/) fail("not four numbers and CR LF")
            sub(/\r$/, "")
            r[(NR - 1) % 4] = $0
            if (NR % 4 != 0) next
            split(r[0], a, " ")
            s = a[1] "," a[2]; e = a[3] "," a[4]
            if (r[1] != r[0]) fail("second record differs from the first")
            if (r[2] != a[1] " " a[2] " " a[1] " " a[2]) fail("third record is not the start point")
            if (r[3] != a[3] " " a[4] " " a[3] " " a[4]) fail("fourth record is not the end point")
            if (s == e) fail("a step that does not move")
            if (NR == 4) path = s
            else if (s != last) fail("step starts at " s ", the last one ended at " last)
            path = path " " e
            last = e
        }
        END {
            if (bad) exit 1
            if (NR % 4 != 0) { print "bad: " NR " lines, not whole groups"; exit 1 }
            if (NR == 0) { print "bad: no steps"; exit 1 }
            print path
        }' "$1"
}

# along ACTUAL EXPECTED: the pen path went through the expected points in order, perhaps
# skipping some when two moves fell in one pass, and began and ended at the expected ends.
along() {
    local -a actual expected
    read -ra actual <<<"$1"
    read -ra expected <<<"$2"
    local i=0 point
    [[ ${actual[0]} == "${expected[0]}" && ${actual[-1]} == "${expected[-1]}" ]] || return 1
    for point in "${actual[@]}"; do
        while ((i < ${#expected[@]})) && [[ ${expected[i]} != "$point" ]]; do ((i++)); done
        ((i < ${#expected[@]})) || return 1
        ((i++))
    done
}

# Screen pixel (x, y) as the file holds it.
uv() { echo "$((300 - $1)),$(($2 - 100))"; }

# check_path WHAT FILE EXPECTED...: the file is well formed and its path follows EXPECTED.
check_path() {
    local what=$1 file=$2 path
    shift 2
    if ! path=$(pen_path "$file"); then
        bad "$what: slova.dat $path"
        sed -n 1,12p "$file" | cat -A | sed 's/^/  /'
        return
    fi
    if along "$path" "$*"; then
        ok "$what"
    else
        bad "$what: pen went through [$path], expected [$*]"
    fi
}

# replay FILE [GROUPS]: draws the steps of a stroke file (its first GROUPS groups, or all) in the
# editor's window $win, as a user would: a left drag along each run of chained steps, the right
# button held to move the pen to where the next run starts. One pointer move every 40 ms, so
# that each is seen by a pass of its own.
replay() {
    local scale
    scale=$(($(window_size "$win" | cut -dx -f1) / 640))
    LC_ALL=C awk -v win="$win" -v s="$scale" -v limit="${2:-0}" '
        function at(x, y) { printf "mousemove --window %s %d %d sleep 0.04\n", win, x * s, y * s }
        NR % 4 == 1 {
            if (limit > 0 && ++groups > limit) exit
            sub(/\r$/, "")
            x1 = 300 - $1; y1 = $2 + 100; x2 = 300 - $3; y2 = $4 + 100
            if (NR == 1) {
                at(x1, y1); print "mousedown 1 sleep 0.04"
            } else if (x1 != lx || y1 != ly) {
                print "mouseup 1 sleep 0.04 mousedown 3 sleep 0.04"
                at(x1, y1)
                print "mouseup 3 sleep 0.04 mousedown 1 sleep 0.04"
            }
            at(x2, y2)
            lx = x2; ly = y2
        }
        END { print "mouseup 1 sleep 0.04" }' "$1" >"$work/replay.xdo"
    xdotool - <"$work/replay.xdo"
}

# shot WIN FILE: the window's picture as raw 8-bit RGB, row by row.
shot() {
    import -window "$1" -depth 8 "rgb:$2"
}

# pixel FILE X Y: "r g b" of one pixel of a shot of the 1280-wide window.
pixel() {
    od -An -tu1 -j $((($3 * 1280 + $2) * 3)) -N3 "$1" | xargs
}

# picture FILE: what a shot of a viewer's window shows, as "LIT COLOURS INDEX": the pixels
# that are not black, the number of colours other than black, and the ramp index of the one
# colour (-1 when there is not exactly one; an index shared by two ramp entries gives the first).
picture() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/picture.py" "$1"
}

# lit FILE: how many colour components are not zero.
lit() {
    tr -d '\000' <"$1" | wc -c
}

