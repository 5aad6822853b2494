#!/usr/bin/env bash
# The window's own keys, in a private X server: Alt+Enter fills the screen and gives the window
# back, Print Screen saves the picture shown; neither reaches the program. The editor goes on
# drawing at exact points in fullscreen and in a window of any size, and a hidden viewer idles.
# Usage: desktop.sh VIEWER EDITOR SAMPLES_DIR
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

if ! command -v convert >/dev/null; then
    bad "convert (ImageMagick) is not installed"
    echo "$passed passed, $failed failed"
    exit 1
fi
screen_size=$(xwininfo -root | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}')

# The window manager's half of fullscreen and minimising, which a bare X server lacks: a window
# that asks for _NET_WM_STATE_FULLSCREEN is made the size of the screen, and one that gives it up
# is left as it is, for the program to put back (as not every window manager does); a window
# asked to iconify is unmapped and marked _NET_WM_STATE_HIDDEN until it is mapped again.
python3 "$(dirname "${BASH_SOURCE[0]}")/window_manager.py" >"$work/fullscreen.log" 2>&1 &
started+=("$!")
for _ in $(seq 50); do
    grep -q ready "$work/fullscreen.log" && break
    sleep 0.1
done

# fullscreen WHAT SIZE: presses Alt+Enter and waits up to 3 s for the window to be SIZE.
fullscreen() {
    local size i
    xdotool key alt+Return
    for ((i = 0; i < 30; i++)); do
        size=$(window_size "$win" 2>/dev/null)
        [[ $size == "$2" ]] || ! alive "$pid" && break
        sleep 0.1
    done
    sleep 0.3  # the picture shown again at the new size
    check "$1: Alt+Enter makes the window $2 (it is $size)" [ "$size" = "$2" ]
}

# saved DIR NAME PROGRAM: Print Screen writes DIR/NAME within 3 s and says so on stderr.
saved() {
    local i
    xdotool key Print
    for ((i = 0; i < 30; i++)); do
        [[ -s $1/$2 ]] && break
        sleep 0.1
    done
    sleep 0.2
    check "$3: Print Screen writes $2" [ -s "$1/$2" ]
    check "$3: stderr names $2" grep -qx "$3: saved $2" "$1/stderr"
}

# still PROGRAM KEYS: it is still running after KEYS (it ends on a keystroke it sees); when it is
# not, the rest of its checks are skipped, as they would only wait on a window that is gone.
still() {
    if alive "$pid"; then
        ok "$1 sees no keystroke in $2"
        return 0
    fi
    finish "$pid" 1
    bad "$1 ended (status $rc) after $2; its other checks are skipped"
    return 1
}

# same_picture WHAT PNG SHOT GEOMETRY: the PNG is a 640x480 palette picture, and its pixels are
# those of the window shot (1280 wide, HEIGHT as given) cut to GEOMETRY and halved.
same_picture() {
    local what=$1 png=$2 shot=$3 height=$4 geometry=$5
    check "$what: 640x480 with a palette" \
        [ "$(identify -format '%wx%h %[png:IHDR.color-type-orig]' "$png")" = "640x480 3" ]
    convert "$png" -depth 8 "rgb:$png.rgb"
    convert -size "1280x$height" -depth 8 "rgb:$shot" -crop "$geometry" +repage -sample 640x480 \
        -depth 8 "rgb:$shot.small"
    check "$what: the PNG's pixels are the window's" cmp -s "$png.rgb" "$shot.small"
}

# --- The editor -----------------------------------------------------------------------------

editor_checks() {
    local dir under X Y  # X and Y: the pointer on the X screen
    dir=$(scratch editor)
    start_editor "$dir" || return
    # 800x700 shows the screen at 1.25x, 800x600 with bars of 50 rows.
    xdotool windowsize "$win" 800 700
    sleep 0.5
    to 500 300
    press 1
    to 500 425
    release 1
    shot "$win" "$dir/small.rgb"
    check "editor's resized picture has the drawn line in place" \
        [ "$(od -An -tu1 -j $(((375 * 800 + 500) * 3)) -N3 "$dir/small.rgb" | xargs)" = \
        "255 255 255" ]

    fullscreen "editor" "$screen_size"
    still editor Alt+Enter || return
    # 2x with bars of 32 rows above and below: window pixel (2x, 2y + 32) is screen pixel (x, y).
    # The window changed under the pointer: a press without moving must find it where it is now.
    eval "$(xdotool getmouselocation --shell | grep "^[XY]=")"
    under=$(uv $((X / 2)) $(((Y - 32) / 2)))
    press 1
    to 200 232
    to 400 232
    release 1
    saved "$dir" editor-001.png editor
    still editor "Print Screen" || return
    shot "$win" "$dir/full.rgb"
    same_picture "editor's fullscreen picture" "$dir/editor-001.png" "$dir/full.rgb" 1024 \
        1280x960+0+32
    check "editor's bars are black" [ "$(pixel "$dir/full.rgb" 640 10)" = "0 0 0" ]
    light "editor in fullscreen" "$pid"

    fullscreen "editor" 800x700
    still editor "the second Alt+Enter" || return
    xdotool windowsize "$win" 1280 960
    sleep 0.5
    saved "$dir" editor-002.png editor
    shot "$win" "$dir/window.rgb"
    same_picture "editor's windowed picture" "$dir/editor-002.png" "$dir/window.rgb" 960 \
        1280x960+0+0
    xdotool key Return  # Enter without Alt is a keystroke as ever
    finish "$pid" 5
    ended "editor ends with status 0 on Enter" 0
    check_path "editor's drags resized and in fullscreen land at their points" "$dir/slova.dat" \
        "$(uv 400 200)" "$(uv 400 300)" "$under" "$(uv 100 100)" "$(uv 200 100)"
}

# --- The viewer -----------------------------------------------------------------------------

viewer_checks() {
    local dir colours lit_count
    dir=$(scratch viewer)
    cp "$sample" "$dir/slova.dat"
    printf 'not ours' >"$dir/viewer-001.png"
    start_viewer "$dir" || return
    fullscreen "viewer" "$screen_size"
    still viewer Alt+Enter || return
    light "viewer in fullscreen" "$pid"
    # The figure starts tiny and grows over some 3 s.
    for _ in $(seq 20); do
        shot "$win" "$dir/full.rgb"
        (($(lit "$dir/full.rgb") > 2000)) && break
        sleep 0.3
    done
    saved "$dir" viewer-002.png viewer
    still viewer "Print Screen" || return
    check "viewer leaves an existing viewer-001.png alone" \
        [ "$(cat "$dir/viewer-001.png")" = "not ours" ]
    # A whole frame, as shown: the figure in one colour on black, not the frame just cleared.
    convert "$dir/viewer-002.png" -depth 8 "rgb:$dir/frame.rgb"
    colours=$(od -An -v -tx1 -w3 "$dir/frame.rgb" | sort -u | wc -l)
    lit_count=$(lit "$dir/frame.rgb")
    check "viewer's saved frame shows the figure ($lit_count components lit, $colours colours)" \
        [ "$lit_count" -gt 1000 -a "$colours" -eq 2 ]

    fullscreen "viewer" 1280x960
    xdotool windowminimize "$win"
    sleep 0.5
    check "viewer's window is minimised" \
        [ "$(xwininfo -id "$win" | awk '/Map State/ {print $3}')" = IsUnMapped ]
    light "minimised viewer" "$pid"
    alive "$pid" || { bad "minimised viewer ended"; return; }
    xdotool windowmap "$win"
    sleep 0.5
    shot "$win" "$dir/back.rgb"
    check "viewer shows its picture again once restored" [ "$(lit "$dir/back.rgb")" -gt 1000 ]
    xdotool windowfocus "$win" 2>/dev/null
    xdotool key Escape
    finish "$pid" 5
    ended "viewer ends with status 0 on Esc after all that" 0
}

editor_checks
viewer_checks
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
