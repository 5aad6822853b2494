# Counting and reporting checks, and the checks of a run with no display, shared by the test
# scripts (sourced, not run).
passed=0
failed=0
ok() {
    echo "ok: $1"
    passed=$((passed + 1))
}
bad() {
    echo "FAIL: $1"
    failed=$((failed + 1))
}

# require_tools TOOL...: ends the script as failed when one of them is not installed.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "FAIL: $tool is not installed"
            echo "0 passed, 1 failed"
            exit 1
        fi
    done
}

# no_display DIR: no X server, no Wayland compositor (an empty runtime dir DIR hides any default
# socket) and no driver forced on SDL, for the programs this script runs from now on.
no_display() {
    unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
    export XDG_RUNTIME_DIR="$1"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# graphics_error WHAT OUT ERR STATUS: a run with no display printed exactly the graphics layer's
# error on stdout (kept in file OUT; its stderr in ERR), nothing on stderr, and ended with status
# 255.
graphics_error() {
    local what=$1 out=$2 err=$3 status=$4
    if cmp -s "$out" <(printf '\r\nBGI Error: Graphics not initialized (use '"'"'initgraph'"'"')\r\n\r\n'); then
        ok "$what prints the graphics error"
    else
        bad "$what stdout is not the graphics error; got:"
        od -c "$out" | head -5
        sed 's/^/  stderr: /' "$err" | head -5
    fi
    if [[ -s $err ]]; then
        bad "$what prints on stderr:"
        sed 's/^/  /' "$err" | head -5
    else
        ok "$what prints nothing on stderr"
    fi
    if [[ $status -eq 255 ]]; then
        ok "$what exits with 255"
    else
        bad "$what exit status $status, expected 255"
    fi
}
