#!/usr/bin/env bash
# render's PNG series on one worker and on many, measured in the same run: one pulse of the
# sample (360 frames), the median of five runs each, and the two series compared byte for byte.
# Usage: series_figures.sh RENDER SAMPLE   (a release build; prints, asserts nothing)
set -euo pipefail
render=$(realpath "$1")
sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
workers=$(( $(nproc) < 8 ? $(nproc) : 8 ))

median() {  # seconds of five runs of render with --jobs $1 into $work/$1
    local runs=()
    for _ in 1 2 3 4 5; do
        rm -rf "${work:?}/$1" && mkdir "$work/$1"
        local start end
        start=$(date +%s%N)
        "$render" "$sample" --jobs "$1" -o "$work/$1/f-%03d.png"
        end=$(date +%s%N)
        runs+=("$(( (end - start) / 1000000 ))")
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p
}

one=$(median 1)
many=$(median "$workers")
same=no
diff -rq "$work/1" "$work/$workers" >/dev/null && same=yes
bytes=$(cat "$work/1"/f-*.png | wc -c)
echo "PNG series, 360 frames of the sample ($((bytes / 1024)) KB): one worker ${one} ms," \
    "$workers workers ${many} ms ($(awk -v a="$one" -v b="$many" 'BEGIN { printf "%.1f", a / b }')x);" \
    "the same bytes: $same"
