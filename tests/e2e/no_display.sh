#!/usr/bin/env bash
# Both programs with no display to be had: the graphics layer's error on stdout, status 255, and
# the editor gives up before it touches the stroke file.
# Usage: no_display.sh VIEWER EDITOR
set -u

if [[ $# -ne 2 ]]; then
    echo "usage: $0 VIEWER EDITOR" >&2
    exit 2
fi
viewer=$(realpath "$1")
editor=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
no_display "$work/runtime"

# run PROGRAM DIR: runs it there with a time limit; its output goes to $work/out and $work/err,
# its exit status to $status.
run() {
    local program=$1 dir=$2
    (cd "$dir" && exec timeout 20 "$program" </dev/null >"$work/out" 2>"$work/err")
    status=$?
}

# expect_error WHAT: the last run printed the graphics error and exited with 255.
expect_error() { graphics_error "$1" "$work/out" "$work/err" "$status"; }

# The viewer, with and without a stroke file: the error comes before it reads one.
for case in empty with-file; do
    dir="$work/viewer-$case"
    mkdir "$dir"
    if [[ $case == with-file ]]; then printf '1 2 3 4\r\n1 2 3 4\r\n1 2 1 2\r\n3 4 3 4\r\n' >"$dir/slova.dat"; fi
    run "$viewer" "$dir"
    expect_error "viewer ($case dir)"
done

# Without even a runtime directory: the window system's libraries add nothing to the error.
runtime=$XDG_RUNTIME_DIR
unset XDG_RUNTIME_DIR
for program in viewer editor; do
    dir="$work/$program-no-runtime"
    mkdir "$dir"
    run "${!program}" "$dir"
    expect_error "$program (no XDG_RUNTIME_DIR)"
done
export XDG_RUNTIME_DIR=$runtime

# The editor in an empty directory creates no stroke file.
dir="$work/editor-empty"
mkdir "$dir"
run "$editor" "$dir"
expect_error "editor (empty dir)"
if [[ -e $dir/slova.dat ]]; then
    bad "editor created slova.dat without a display"
else
    ok "editor creates no slova.dat"
fi

# An existing stroke file is left byte for byte, and not even opened for writing: truncating it
# would move its change time on.
dir="$work/editor-existing"
mkdir "$dir"
printf '200 0 150 0\r\n200 0 150 0\r\n200 0 200 0\r\n150 0 150 0\r\n' >"$dir/slova.dat"
cp -p "$dir/slova.dat" "$work/original"
touch -d '2001-02-03 04:05:06' "$dir/slova.dat"
before=$(stat -c '%y %z %s' "$dir/slova.dat")
run "$editor" "$dir"
expect_error "editor (existing slova.dat)"
if cmp -s "$work/original" "$dir/slova.dat" && [[ $(stat -c '%y %z %s' "$dir/slova.dat") == "$before" ]]; then
    ok "editor leaves an existing slova.dat untouched"
else
    bad "editor changed an existing slova.dat (was: $before, now: $(stat -c '%y %z %s' "$dir/slova.dat"))"
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
