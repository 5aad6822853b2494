#!/usr/bin/env bash
# Start-up figures of the real programs in a private X server: the time from starting a program
# to its window being mapped, and its resident size and thread count once it idles, each the
# median of several runs; the path chosen by itself (no GPU here means no GL), then with GL
# forced (SLOVA_GL=1), which on a machine without a GPU loads a software GL driver.
# Usage: startup_figures.sh VIEWER EDITOR [RUNS]   (a release build; prints, asserts nothing)
exec python3 "$(dirname "${BASH_SOURCE[0]}")/startup_figures.py" "$@"
