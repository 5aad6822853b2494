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
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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
