# shellcheck shell=bash
# Progress of the scripts' long steps, on one line that is rewritten in a terminal; elsewhere
# (a log, CI) a line at a step's start and one at its end. Sourced, not run.

# build_step DIR WHAT [TARGET...]: builds DIR, showing "WHAT: N%"; 100% is shown only when the
# build gets there. Anything the build says that is not progress (a warning, an error) is passed
# through on a line of its own.
build_step() {
    local dir=$1 what=$2 target targets=() tty=0
    shift 2
    [[ -t 1 ]] && tty=1
    for target in "$@"; do targets+=(--target "$target"); done
    cmake --build "$dir" -j"${jobs:-$(nproc)}" "${targets[@]}" 2>&1 |
        awk -v what="$what" -v tty="$tty" '
            function show(percent) {
                if (percent <= shown) return
                if (tty) { printf "\r%s: %d%%", what, percent; midline = 1 }
                else if (shown < 0 || percent == 100) print what ": " percent "%"
                shown = percent
                fflush()
            }
            BEGIN { shown = -1 }
            match($0, /^\[ *[0-9]+%\]/) { show(substr($0, 2, RLENGTH - 3) + 0); next }
            match($0, /^\[[0-9]+\/[0-9]+\]/) {
                split(substr($0, 2, RLENGTH - 2), n, "/")
                show(int(n[1] * 100 / n[2]))
                next
            }
            /^Consolidate compiler generated dependencies/ { next }
            {
                if (midline) printf "\n"
                midline = 0
                print
                fflush()
            }
            END { if (midline) printf "\n" }'
}
