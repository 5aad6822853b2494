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
    # The grid in its colours, at screen pixels off the other lines: (5, 5) is black, x = 10 and
    # y = 30 blue, x = 50 and y = 50 light green, y = 300 and x = 100 light red.
    shot "$win" "$dir/grid.rgb"
    for spot in "5 5 0 0 0" "10 5 0 0 170" "5 30 0 0 170" "50 5 85 255 85" "5 50 85 255 85" \
        "5 300 255 85 85" "100 5 255 85 85" "100 300 255 85 85" "630 470 0 0 170"; do
        read -r sx sy colour <<<"$spot"
        check "editor grid at ($sx, $sy) is $colour" \
            [ "$(pixel "$dir/grid.rgb" $((sx * 2)) $((sy * 2)))" = "$colour" ]
    done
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

# The first click of the run writes nothing: it only places the pen. A later click elsewhere,
# after a move with no button held, writes the one step from the pen to it.
dir=$(scratch clicks)
if start_editor "$dir"; then
    to 100 100
    press 1
    release 1
    xdotool key Shift_L  # a modifier alone: no keystroke, the editor goes on
    sleep 0.2
    to 300 500
    press 1
    release 1
    xdotool key Return
    finish "$pid" 5
    ended "editor ends with status 0 on Return" 0
    check_path "editor writes nothing for the first click, one step for the second" \
        "$dir/slova.dat" "$(uv 50 50)" "$(uv 150 250)"
    check "editor wrote exactly one step ($(wc -l <"$dir/slova.dat") lines)" \
        [ "$(wc -l <"$dir/slova.dat")" -eq 4 ]
fi
dir=$(scratch one-click)
if start_editor "$dir"; then
    to 100 100
    press 1
    release 1
    xdotool key q
    finish "$pid" 5
    check "editor writes nothing for a single click" [ ! -s "$dir/slova.dat" ]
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
    close_window "$win"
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

# await_figure WIN FILE PIXELS: the viewer's figure starts tiny and grows over some 3 s; waits up
# to 6 s for a shot (kept in FILE) with more than PIXELS lit. Sets $lit.
await_figure() {
    lit=0
    for _ in $(seq 20); do
        sleep 0.3
        shot "$1" "$2"
        read -r lit _ _ < <(picture "$2")
        ((lit > $3)) && return
    done
}

# mid_shot WIN FILE: a shot; sets $at to the middle of the time it took (ns).
mid_shot() {
    local before
    before=$(date +%s%N)
    shot "$1" "$2"
    at=$(((before + $(date +%s%N)) / 2))
}

# The sample drawing appears and moves, each picture in black and one colour of the ramp, the
# colour falling by one index every two frames; the viewer idles between frames; Esc ends it
# within a frame or two.
dir=$(scratch view)
cp "$sample" "$dir/slova.dat"
if start_viewer "$dir"; then
    check "viewer window is 1280x960 on a 1280x1024 screen" [ "$(window_size "$win")" = 1280x960 ]
    await_figure "$win" "$dir/a.rgb" 2000
    check "viewer shows the drawing ($lit pixels lit)" [ "$lit" -gt 2000 ]
    mid_shot "$win" "$dir/b.rgb"
    changed=$(cmp -l "$dir/a.rgb" "$dir/b.rgb" | wc -l)
    check "viewer's picture moves ($changed components changed)" [ "$changed" -gt 0 ]

    seen=() one_colour=true first_index='' first_at='' falling=true last_index=''
    for _ in 1 2 3 4 5 6; do
        mid_shot "$win" "$dir/c.rgb"
        read -r lit colours index < <(picture "$dir/c.rgb")
        seen+=("$colours:$index")
        # A frame drawn in index 0 is all black.
        if ((colours != 1 || index < 1)) && ! ((lit == 0 && colours == 0)); then
            one_colour=false
        fi
        if ((index > 0)); then
            if [[ -n $last_index ]] && (((last_index - index + 256) % 256 > 60)); then
                falling=false
            fi
            [[ -z $first_index ]] && { first_index=$index; first_at=$at; }
            last_index=$index last_at=$at
        fi
        sleep 0.25
    done
    check "viewer's pictures are black and one ramp colour each (colours:index ${seen[*]})" \
        $one_colour
    check "viewer's colour index steps down from picture to picture" $falling
    if [[ -n $first_index && $last_at != "$first_at" ]]; then
        per_second=$((((first_index - last_index + 256) % 256) * 1000000000 / (last_at - first_at)))
        if $instrumented; then
            check "viewer's colour index falls by at most one every two frames ($per_second/s)" \
                [ "$per_second" -le 34 ]
        else
            check "viewer's colour index falls by one every two frames at 60 Hz ($per_second/s)" \
                [ "$per_second" -ge 26 -a "$per_second" -le 34 ]
        fi
    else
        bad "viewer's colour index could not be read"
    fi
    light viewer "$pid"
    pressed=$(date +%s%N)
    xdotool key Escape
    finish "$pid" 5
    took=$((($(date +%s%N) - pressed) / 1000000))
    ended "viewer ends with status 0 on Esc" 0
    check "viewer ends within a frame or two of Esc (${took} ms to the end of the process)" \
        [ "$took" -lt 250 ]
fi

# '+' takes the back plane away from the front one. Two viewers started together show nearly
# the same frame at any moment; the one given '+' thirty times (depth 20 to 170), whose depth
# edges are long, lights well over half as many pixels again as the other.
dir=$(scratch depth-still)
dir2=$(scratch depth-plus)
cp "$sample" "$dir/slova.dat"
cp "$sample" "$dir2/slova.dat"
start "$viewer" "$dir"
pid_still=$pid
start "$viewer" "$dir2"
pid_plus=$pid
win_still=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid_still" 2>/dev/null | head -n1)
win_plus=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid_plus" 2>/dev/null | head -n1)
if [[ -n $win_still && -n $win_plus ]]; then
    xdotool windowsize "$win_still" 640 480 windowmove "$win_still" 0 0
    xdotool windowsize "$win_plus" 640 480 windowmove "$win_plus" 640 0
    xdotool windowfocus "$win_plus"
    sleep 0.3
    pluses=()
    for _ in $(seq 30); do pluses+=(plus); done
    xdotool key --delay 40 "${pluses[@]}"
    sleep 1.5  # the figure grows from nothing over the first seconds
    ratios=() apart=true
    for _ in 1 2 3; do
        shot "$win_still" "$dir/still.rgb"
        shot "$win_plus" "$dir2/plus.rgb"
        read -r lit_still _ _ < <(picture "$dir/still.rgb")
        read -r lit_plus _ _ < <(picture "$dir2/plus.rgb")
        ratios+=("$lit_plus/$lit_still")
        ((lit_plus * 10 > lit_still * 16 && lit_still > 0)) || apart=false
        sleep 0.4
    done
    check "viewer's '+' separates the planes (pixels lit, with '+' / without: ${ratios[*]})" $apart
    xdotool key Escape
    finish "$pid_plus" 5
    ended "viewer ends with status 0 on Esc after '+'" 0
else
    bad "two viewer windows did not appear"
fi
kill -TERM "$pid_still" 2>/dev/null
finish "$pid_still" 5

# Draw, then view: the first letter of the sample drawn in the editor shows in the viewer.
dir=$(scratch draw-then-view)
letter_groups=$(awk 'NR % 4 == 1 { sub(/\r$/, ""); s = $1 "," $2
    if (NR > 1 && s != last) { print (NR - 1) / 4; exit } last = $3 "," $4 }' "$sample")
head -n $((letter_groups * 4)) "$sample" >"$work/letter.dat"
if start_editor "$dir"; then
    replay "$work/letter.dat"
    xdotool key q
    finish "$pid" 5
    ended "editor ends with status 0 after drawing a letter" 0
    read -ra letter_path <<<"$(pen_path "$work/letter.dat")"
    check_path "editor writes the letter as it was drawn ($letter_groups steps)" "$dir/slova.dat" \
        "${letter_path[@]}"
    if start_viewer "$dir"; then
        await_figure "$win" "$dir/letter.rgb" 500
        check "viewer shows the letter drawn in the editor ($lit pixels lit)" [ "$lit" -gt 500 ]
        xdotool key Escape
        finish "$pid" 5
        ended "viewer ends with status 0 on Esc after the letter" 0
    fi
fi

# Every other way to end it finishes the frame and ends normally.
for how in ctrl+c close TERM INT HUP QUIT; do
    dir=$(scratch "view-$how")
    cp "$sample" "$dir/slova.dat"
    start_viewer "$dir" || continue
    case $how in
        ctrl+c) xdotool key ctrl+c ;;
        close) close_window "$win" ;;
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
