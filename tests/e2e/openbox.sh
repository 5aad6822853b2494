#!/usr/bin/env bash
# Saving the picture under a real window manager with its default configuration, which takes
# Print Screen for itself: Scroll Lock and SIGUSR1 save the picture shown, and neither reaches
# the program as a keystroke. Without a GPU, no GL library is loaded at all.
# Usage: openbox.sh VIEWER EDITOR SAMPLES_DIR
set -u

if [[ $# -ne 3 ]]; then
    echo "usage: $0 VIEWER EDITOR SAMPLES_DIR" >&2
    exit 2
fi
viewer=$(realpath "$1")
editor=$(realpath "$2")
sample=$(realpath "$3")/slova.dat
xscreen=1280x1024
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_tools openbox xprop identify

# No user configuration: openbox reads its system-wide default, which runs a screenshot tool on
# Print Screen; a stand-in notes that it ran (a missing tool would open a dialog that takes the
# keyboard focus).
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME" "$work/bin"
printf '#!/bin/sh\ntouch "%s"\n' "$work/screenshot-tool-ran" >"$work/bin/scrot"
chmod +x "$work/bin/scrot"
PATH="$work/bin:$PATH" openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=("$!")
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    bad "openbox did not start:"
    sed 's/^/  /' "$work/openbox.log"
    echo "$passed passed, $failed failed"
    exit 1
fi
ok "openbox manages the screen"

# appears DIR NAME: waits up to 3 s for DIR/NAME to be written.
appears() {
    local i
    for ((i = 0; i < 30; i++)); do
        [[ -s $1/$2 ]] && sleep 0.2 && return 0
        sleep 0.1
    done
    return 1
}

# saves PROGRAM DIR NAME HOW...: HOW (a command) makes the program save NAME: the file is a
# 640x480 palette picture, stderr names it, and the program is still running.
saves() {
    local program=$1 dir=$2 name=$3
    shift 3
    "$@"
    if ! appears "$dir" "$name"; then
        bad "$program: $* writes no $name"
        return
    fi
    check "$program: $* saves $name, a 640x480 palette picture" \
        [ "$(identify -format '%wx%h %[png:IHDR.color-type-orig]' "$dir/$name")" = "640x480 3" ]
    check "$program: stderr names $name" grep -qx "$program: saved $name" "$dir/stderr"
    check "$program: still running after $*" alive "$pid"
}

# --- The editor: a saving key is no keystroke, so it does not end the editor ----------------

dir=$(scratch editor)
if start_editor "$dir"; then
    # The window manager's default keeps Print Screen for itself: the editor never sees it.
    xdotool key Print
    sleep 1
    check "editor: Print Screen is taken by the window manager" \
        [ -e "$work/screenshot-tool-ran" -a ! -e "$dir/editor-001.png" ]
    saves editor "$dir" editor-001.png xdotool key Scroll_Lock
    saves editor "$dir" editor-002.png kill -USR1 "$pid"
    xdotool key q
    finish "$pid" 5
    ended "editor still ends on a key, with status 0" 0
    check "editor: nothing drawn, nothing recorded" [ ! -s "$dir/slova.dat" ]
fi

# --- The viewer -----------------------------------------------------------------------------

dir=$(scratch viewer)
cp "$sample" "$dir/slova.dat"
if start_viewer "$dir"; then
    # Without a GPU no GL driver is loaded: GL would be drawn by the processor.
    if compgen -G "/dev/dri/renderD*" >/dev/null || [[ -n ${SLOVA_GL:-} ]]; then
        echo "skipped: no GL driver without a GPU (this machine has one, or SLOVA_GL is set)"
    else
        gl=$(grep -oE '[^/ ]*(_dri\.so|libGL[A-Z]*[^/ ]*\.so|libEGL[^/ ]*\.so|libLLVM)[^/ ]*' \
            "/proc/$pid/maps" | sort -u | xargs)
        check "viewer: no GL library loaded without a GPU${gl:+ (loaded: $gl)}" [ -z "$gl" ]
    fi
    saves viewer "$dir" viewer-001.png xdotool key Scroll_Lock
    saves viewer "$dir" viewer-002.png kill -USR1 "$pid"
    xdotool key Escape
    finish "$pid" 5
    ended "viewer ends on Esc with status 0" 0
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
