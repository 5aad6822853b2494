#!/usr/bin/env bash
# Nothing corrupt, nothing frozen: whatever ends the editor (kill -9, SIGQUIT, a lost X
# connection) and whatever the disk does (fills, fills and frees), slova.dat is whole groups; a
# second editor is refused; both programs answer their window while slova.dat is a pipe nobody
# writes.
# Usage: whole_file.sh VIEWER EDITOR SAMPLES_DIR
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
require_tools prlimit

mounted=()
unmount_all() {
    local point
    for point in "${mounted[@]}"; do umount -l "$point" 2>/dev/null; done
    cleanup
}
trap unmount_all EXIT

# zigzag COUNT [FIRST]: a left drag of COUNT moves across the window, one every 20 ms, from move
# FIRST on (0 unless told); the button is left down.
zigzag() {
    local i first=${2:-0}
    for ((i = first; i < first + $1; i++)); do
        printf 'mousemove --window %s %d %d sleep 0.02\n' "$win" \
            $((100 + (i * 37) % 1000)) $((100 + (i * 53) % 700))
    done >"$work/zigzag.xdo"
    xdotool - <"$work/zigzag.xdo" 2>/dev/null  # the window may be gone
}

# whole WHAT FILE: the file is whole groups of chained steps (or empty).
whole() {
    local path
    if [[ ! -s $2 ]]; then
        ok "$1 (empty)"
    elif path=$(pen_path "$2"); then
        read -ra points <<<"$path"
        ok "$1 ($((${#points[@]} - 1)) steps)"
    else
        bad "$1: slova.dat $path"
        tail -n 5 "$2" | cat -A | sed 's/^/  /'
    fi
}

# told WHAT TEXT: the last program's stderr is exactly TEXT.
told() {
    if [[ $(cat "$dir/stderr") == "$2" ]]; then
        ok "$1"
    else
        bad "$1: stderr was:"
        sed 's/^/  /' "$dir/stderr" | head -n 5
    fi
}

# --- Ends that run no orderly end, or must run it --------------------------------------------

# kill -9 mid-drag loses at most the buffered steps, never part of a record; a stroke whose
# button is up is on disk whole.
dir=$(scratch kill-drag)
if start_editor "$dir"; then
    to 100 100
    press 1
    zigzag 60 &
    mover=$!
    sleep 0.8
    kill -KILL "$pid"
    finish "$pid" 5
    wait "$mover" 2>/dev/null
    xdotool mouseup 1
    whole "editor killed by SIGKILL mid-drag leaves whole groups" "$dir/slova.dat"
    check "editor killed mid-drag had written some of the drag" [ -s "$dir/slova.dat" ]
fi
dir=$(scratch kill-released)
if start_editor "$dir"; then
    to 100 100
    press 1
    to 300 100
    to 300 300
    release 1
    kill -KILL "$pid"
    finish "$pid" 5
    check_path "editor killed by SIGKILL after the button went up keeps the stroke" \
        "$dir/slova.dat" "$(uv 50 50)" "$(uv 150 50)" "$(uv 150 150)"
fi

# SIGQUIT (Ctrl+\ in the terminal) ends it through its orderly end: every step kept.
dir=$(scratch quit-drag)
if start_editor "$dir"; then
    to 100 100
    press 1
    to 300 100
    to 300 300
    kill -QUIT "$pid"
    finish "$pid" 5
    xdotool mouseup 1
    ended "editor ends with status 0 on SIGQUIT mid-drag" 0
    check_path "editor stopped by SIGQUIT mid-drag keeps every step" "$dir/slova.dat" \
        "$(uv 50 50)" "$(uv 150 50)" "$(uv 150 150)"
fi

# The X connection broken under it (as a window manager's kill does): every step kept, one
# line naming the cause, status 3.
dir=$(scratch lost-display)
if start_editor "$dir"; then
    to 100 100
    press 1
    to 300 100
    to 300 300
    xdotool windowkill "$win"
    finish "$pid" 5
    xdotool mouseup 1
    ended "editor ends with status 3 when its X connection breaks" 3
    told "editor says it lost the display" "editor: the connection to the display was lost"
    check_path "editor whose X connection broke keeps every step" "$dir/slova.dat" \
        "$(uv 50 50)" "$(uv 150 50)" "$(uv 150 150)"
fi

dir=$(scratch viewer-lost-display)
cp "$sample" "$dir/slova.dat"
if start_viewer "$dir"; then
    xdotool windowkill "$win"
    finish "$pid" 5
    ended "viewer ends with status 3 when its X connection breaks" 3
    told "viewer says it lost the display" "viewer: the connection to the display was lost"
fi

# --- One editor per directory, and the last drawing kept ----------------------------------

dir=$(scratch second)
cp "$sample" "$dir/slova.dat"
if start_editor "$dir"; then
    first=$pid first_win=$win
    check "editor keeps the last drawing as slova.dat~" cmp -s "$sample" "$dir/slova.dat~"
    to 100 100
    press 1
    to 300 100
    release 1
    mkdir "$dir/second"
    (cd "$dir" && exec "$editor") </dev/null >"$dir/second/stdout" 2>"$dir/second/stderr" &
    pid=$!
    started+=("$pid")
    finish "$pid" 10
    dir=$dir/second
    ended "a second editor in the directory ends with status 1" 1
    told "a second editor says why" "editor: slova.dat is in use by another editor"
    dir=${dir%/second}
    check "a second editor leaves the backup alone" cmp -s "$sample" "$dir/slova.dat~"
    win=$first_win
    xdotool windowfocus "$win" 2>/dev/null
    to 300 300
    press 1
    release 1
    xdotool key q
    finish "$first" 5
    ended "the first editor goes on and ends with status 0" 0
    check_path "the first editor's drawing is intact" "$dir/slova.dat" \
        "$(uv 50 50)" "$(uv 150 50)" "$(uv 150 150)"
fi

# --- A disk that fills ------------------------------------------------------------------------

# full_disk WHAT FILE FREE REASON: the editor started (window $win, its stderr in $dir) drags on
# a disk that is full or fills, writing FILE; FREE (a command, or "") frees it mid-drag. The first failed write is told at
# once in one line and in the title, drawing goes on on the screen, and the end is status 1
# with whole groups in the file.
full_disk() {
    local what=$1 file=$2 free=$3 reason=$4 title
    sleep 0.3
    to 100 100
    press 1
    zigzag 150
    title=$(xdotool getwindowname "$win")
    check "$what: the title says the drawing is no longer saved ($title)" \
        [ "$title" = "editor (drawing no longer saved)" ]
    told "$what: the failure is told at once, in one line" "editor: cannot write slova.dat: $reason"
    [[ -n $free ]] && eval "$free"
    zigzag 50 150
    release 1
    xdotool key q
    finish "$pid" 5
    ended "$what: status 1" 1
    told "$what: told once" "editor: cannot write slova.dat: $reason"
    whole "$what: slova.dat is whole groups" "$file"
    check "$what: some of the drawing was saved" [ -s "$file" ]
}

# start_in DIR COMMAND...: runs the editor's command line in DIR, its output in $dir, and waits
# for its window. Sets $pid and $win.
start_in() {
    local in=$1
    shift
    (cd "$in" && exec "$@") </dev/null >"$dir/stdout" 2>"$dir/stderr" &
    pid=$!
    started+=("$pid")
    if ! window_of editor; then
        bad "editor in $in: no window"
        finish "$pid" 1
        return 1
    fi
    xdotool windowfocus "$win" 2>/dev/null
}

# A 64 KB tmpfs nearly filled; the filler removed mid-drag, or not. Mounting needs root.
for freed in yes no; do
    dir=$(scratch "tmpfs-$freed")
    disk=$dir/disk
    mkdir "$disk"
    if ! mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
        echo "skipped: a full tmpfs (mounting is not allowed here)"
        break
    fi
    mounted+=("$disk")
    head -c 57344 /dev/zero >"$disk/filler"
    if start_in "$disk" "$editor"; then
        if [[ $freed == yes ]]; then
            full_disk "a disk that fills, then frees" "$disk/slova.dat" "rm -f '$disk/filler'" \
                "No space left on device"
        else
            full_disk "a disk that stays full" "$disk/slova.dat" "" "No space left on device"
        fi
    fi
    umount -l "$disk"
done

# The same without privileges: a file size limit makes writes fail with EFBIG. The editor
# ignores SIGXFSZ, which would end it at the limit; the first run starts it with the signal
# ignored already, as a shell's trap leaves it. prlimit raises the limit again from outside.
for raised in yes no; do
    dir=$(scratch "fsize-$raised")
    mkdir "$dir/disk"
    [[ $raised == yes ]] && trap '' XFSZ  # inherited by the editor
    start_in "$dir/disk" prlimit --fsize=3000:unlimited "$editor"
    running=$?
    trap - XFSZ
    ((running == 0)) || continue
    if [[ $raised == yes ]]; then
        full_disk "a file size limit raised again" "$dir/disk/slova.dat" \
            "prlimit --pid $pid --fsize=unlimited" "File too large"
    else
        full_disk "a file size limit that stays" "$dir/disk/slova.dat" "" "File too large"
    fi
done

# --- A pipe nobody writes ---------------------------------------------------------------------

# The window answers while slova.dat is a pipe with nobody at its other end: Esc, the close
# button and SIGTERM end the viewer within moments, status 0; a key or SIGTERM ends the editor.
for how in Escape close TERM; do
    dir=$(scratch "viewer-pipe-$how")
    mkfifo "$dir/slova.dat"
    start_viewer "$dir" || continue
    asked=$(date +%s%N)
    case $how in
        Escape) xdotool key Escape ;;
        close) close_window "$win" ;;
        TERM) kill -TERM "$pid" ;;
    esac
    finish "$pid" 5
    took=$((($(date +%s%N) - asked) / 1000000))
    ended "viewer on a pipe nobody writes ends with status 0 on $how (${took} ms)" 0
    check "viewer on a pipe says nothing" [ ! -s "$dir/stderr" ]
done
# Once something writes the pipe, the drawing shows.
dir=$(scratch viewer-pipe-fed)
mkfifo "$dir/slova.dat"
if start_viewer "$dir"; then
    sleep 0.5
    cat "$sample" >"$dir/slova.dat"
    lit=0
    for _ in $(seq 20); do
        sleep 0.3
        shot "$win" "$dir/shot.rgb"
        read -r lit _ _ < <(picture "$dir/shot.rgb")
        ((lit > 2000)) && break
    done
    check "viewer shows a drawing that comes down the pipe later ($lit pixels lit)" [ "$lit" -gt 2000 ]
    xdotool key Escape
    finish "$pid" 5
    ended "viewer fed through a pipe ends with status 0 on Esc" 0
fi
for how in key TERM; do
    dir=$(scratch "editor-pipe-$how")
    mkfifo "$dir/slova.dat"
    start_windowed "$editor" editor "$dir" || continue
    sleep 0.5
    case $how in
        key) xdotool key q ;;
        TERM) kill -TERM "$pid" ;;
    esac
    finish "$pid" 5
    ended "editor on a pipe nobody reads ends with status 0 on $how" 0
done

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
