#!/usr/bin/env bash
# Both programs in a private X server of their own, driven by real pointer and key input: what the
# editor writes for a drag, how each program ends, the window's size, what the viewer shows and
# that neither keeps a core busy.
# Usage: window.sh VIEWER EDITOR SAMPLES_DIR
set -u

if [[ $# -ne 3 ]]; then
    echo "usage: $0 VIEWER EDITOR SAMPLES_DIR" >&2
    exit 2
fi
viewer=$(realpath "$1")
editor=$(realpath "$2")
sample=$(realpath "$3")/slova.dat
for tool in Xvfb xdotool xwininfo import python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed"
        echo "0 passed, 1 failed"
        exit 1
    fi
done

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

# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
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
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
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

# The window manager's half of the close button: asks the window to close, as a click on its
# title bar's close box would.
cat >"$work/close.py" <<'EOF'
import ctypes, sys

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):  # XClientMessageEvent, padded to the size of an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]


xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(ClientMessage)]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1], 0)
event = ClientMessage(type=33, window=window, format=32,  # ClientMessage
                      message_type=xlib.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.l[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("XSendEvent failed")
xlib.XCloseDisplay(display)
EOF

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

# cpu_share PID: percent of one core it used over 2 s.
cpu_share() {
    local ticks a b t0 t1
    ticks=$(getconf CLK_TCK)
    a=$(awk '{print $14 + $15}' "/proc/$1/stat")
    t0=$(date +%s%N)
    sleep 2
    b=$(awk '{print $14 + $15}' "/proc/$1/stat")
    t1=$(date +%s%N)
    echo $(((b - a) * 100 * 1000000000 / ticks / (t1 - t0)))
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

# shot WIN FILE: the window's picture as raw 8-bit RGB, row by row.
shot() {
    import -window "$1" -depth 8 "rgb:$2"
}

# pixel FILE X Y: "r g b" of one pixel of a shot of the 1280-wide window.
pixel() {
    od -An -tu1 -j $((($3 * 1280 + $2) * 3)) -N3 "$1" | xargs
}

# lit FILE: how many colour components are not zero.
lit() {
    tr -d '\000' <"$1" | wc -c
}

# --- The editor -----------------------------------------------------------------------------

# A drag with the left button draws a white line and writes one step per move. Window pixels
# are two per screen pixel at this size; odd ones map down.
dir=$(scratch drag)
if start_editor "$dir"; then
    check "editor window is 1280x960 on a 1280x1024 screen" [ "$(window_size "$win")" = 1280x960 ]
    to 200 200
    press 1
    to 400 200
    to 600 400
    to 601 801
    to 1001 701
    release 1
    shot "$win" "$dir/shot.rgb"
    # Screen pixel (253, 153) lies on the step (200,100)-(300,200), off every grid line.
    check "editor draws the drag in white" [ "$(pixel "$dir/shot.rgb" 506 306)" = "255 255 255" ]
    check "editor grid is drawn (a light red axis at screen x=100)" \
        [ "$(pixel "$dir/shot.rgb" 200 50)" = "255 85 85" ]
    light editor "$pid"
    # Modifiers and lock keys on their own are no keystroke.
    for key in Shift_L Shift_R Control_L Alt_L Caps_Lock Num_Lock; do
        xdotool key "$key"
        [[ $key == *Lock ]] && xdotool key "$key"  # put the lock back
        sleep 0.25
        check "editor goes on after $key" alive "$pid"
    done
    xdotool key q
    finish "$pid" 5
    ended "editor ends with status 0 on a letter" 0
    check_path "editor writes the drag as chained steps" "$dir/slova.dat" \
        "$(uv 100 100)" "$(uv 200 100)" "$(uv 300 200)" "$(uv 300 400)" "$(uv 500 350)"
fi

# The first press only places the pen; the right button moves it without drawing; a left press
# elsewhere then writes the step from there. A drag out of the window goes on being followed,
# clamped to the screen's edges (the window's top edge is at the screen's y=32, its bottom at
# 992 of 1024).
dir=$(scratch pen)
if start_editor "$dir"; then
    to 100 100
    press 1
    release 1
    to 300 300
    press 3
    to 500 320
    release 3
    to 700 340
    press 1
    to 800 -20
    to 1000 -30
    to 1100 1010
    release 1
    to 640 480
    xdotool key space
    finish "$pid" 5
    ended "editor ends with status 0 on space" 0
    check_path "editor connects from the right-button pen point and clamps outside the window" \
        "$dir/slova.dat" "$(uv 250 160)" "$(uv 350 170)" "$(uv 400 0)" "$(uv 500 0)" "$(uv 550 479)"
fi

# A termination signal mid-drag ends it through its normal end: a complete file.
dir=$(scratch sigterm)
if start_editor "$dir"; then
    to 100 100
    press 1
    for i in $(seq 40); do
        xdotool mousemove --window "$win" $((100 + i * 23)) $((100 + (i % 7) * 90))
        sleep 0.02
    done 2>/dev/null &  # goes on for a while after the window has gone
    mover=$!
    sleep 0.4
    kill -TERM "$pid"
    finish "$pid" 5
    wait "$mover"
    xdotool mouseup 1
    ended "editor ends with status 0 on SIGTERM mid-drag" 0
    if path=$(pen_path "$dir/slova.dat"); then
        ok "editor stopped by SIGTERM leaves whole groups ($(wc -l <"$dir/slova.dat") lines)"
    else
        bad "editor stopped by SIGTERM: slova.dat $path"
    fi
fi

# The close button ends it through its normal end too.
dir=$(scratch close)
if start_editor "$dir"; then
    to 100 100
    press 1
    to 300 100
    release 1
    python3 "$work/close.py" "$win"
    finish "$pid" 5
    ended "editor ends with status 0 on the close button" 0
    check_path "editor closed by the window writes its step" "$dir/slova.dat" \
        "$(uv 50 50)" "$(uv 150 50)"
fi

# A stroke file it cannot create.
dir=$(scratch unwritable)
mkdir "$dir/slova.dat"
start "$editor" "$dir"
finish "$pid" 10
ended "editor ends with status 1 when slova.dat is a directory" 1
check "editor says why it cannot create slova.dat" \
    [ "$(cat "$dir/stderr")" = "editor: cannot create slova.dat: Is a directory" ]

# --- The viewer -----------------------------------------------------------------------------

# The sample drawing appears and moves; the viewer idles between frames; Esc ends it.
dir=$(scratch view)
cp "$sample" "$dir/slova.dat"
if start_viewer "$dir"; then
    check "viewer window is 1280x960 on a 1280x1024 screen" [ "$(window_size "$win")" = 1280x960 ]
    # The figure starts tiny and grows over some 3 s.
    count=0
    for _ in $(seq 20); do
        sleep 0.5
        shot "$win" "$dir/a.rgb"
        count=$(lit "$dir/a.rgb")
        ((count > 1000)) && break
    done
    check "viewer shows the drawing ($count components lit)" [ "$count" -gt 1000 ]
    sleep 0.2
    shot "$win" "$dir/b.rgb"
    changed=$(cmp -l "$dir/a.rgb" "$dir/b.rgb" | wc -l)
    check "viewer's picture moves ($changed components changed in 0.2 s)" [ "$changed" -gt 0 ]
    light viewer "$pid"
    xdotool key Escape
    finish "$pid" 5
    ended "viewer ends with status 0 on Esc" 0
fi

# Every other way to end it finishes the frame and ends normally.
for how in ctrl+c close TERM INT HUP; do
    dir=$(scratch "view-$how")
    cp "$sample" "$dir/slova.dat"
    start_viewer "$dir" || continue
    case $how in
        ctrl+c) xdotool key ctrl+c ;;
        close) python3 "$work/close.py" "$win" ;;
        *) kill "-$how" "$pid" ;;
    esac
    finish "$pid" 5
    ended "viewer ends with status 0 on $how" 0
done

dir=$(scratch view-missing)
start "$viewer" "$dir"
finish "$pid" 10
ended "viewer ends with status 1 without slova.dat" 1
check "viewer says why it cannot open slova.dat" \
    [ "$(cat "$dir/stderr")" = "viewer: cannot open slova.dat: No such file or directory" ]

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
