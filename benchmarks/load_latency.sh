#!/usr/bin/env bash
# How soon the viewer answers while it waits on slova.dat: the time from Esc or SIGTERM to the
# end of the process while slova.dat is a pipe nobody writes, and while it reads a 1 GB file
# holding one number (its whole load takes seconds). In a private X server.
# Usage: load_latency.sh VIEWER [RUNS]   (a release build; prints, asserts nothing)
exec python3 "$(dirname "${BASH_SOURCE[0]}")/load_latency.py" "$@"
