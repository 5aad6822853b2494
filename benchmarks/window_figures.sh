#!/usr/bin/env bash
# Figures of the real programs in a private X server: the viewer's frames per second with a full
# stroke table (read off the colour index, which falls by one every two frames), and the share of
# one core used by the editor idle and by the viewer animating (from /proc), at each window size.
# Usage: window_figures.sh VIEWER EDITOR [SECONDS]   (a release build; prints, asserts nothing)
exec python3 "$(dirname "${BASH_SOURCE[0]}")/window_figures.py" "$@"
