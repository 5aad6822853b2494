#!/usr/bin/python3
"""Start-up figures of the real programs in a private X server: the time from starting a program
to its window being mapped, and its resident size and thread count once it idles, each the
median of several runs; the path chosen by itself (no GPU here means no GL), then with GL forced
(SLOVA_GL=1), which on a machine without a GPU loads a software GL driver.

Usage: startup_figures.py VIEWER EDITOR [RUNS]   (a release build; prints, asserts nothing)
"""
import glob
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
from slova_e2e import Session  # noqa: E402

if len(sys.argv) < 3:
    sys.exit("usage: %s VIEWER EDITOR [RUNS]" % sys.argv[0])
runs = sys.argv[3] if len(sys.argv) > 3 else "5"
screen = "800x600"
# No window manager: the time to the window's mapping is the program's own.
session = Session(sys.argv[1], sys.argv[2], screen=screen, window_manager=False)
programs = {"viewer": session.viewer, "editor": session.editor}
sample = os.path.join(here, "..", "samples", "slova.dat")
directory = session.scratch("startup")
gpu = "a GPU" if glob.glob("/dev/dri/renderD*") else "no GPU"
print("start-up on a %s screen, %s (median of %s runs): time to window, resident, threads" %
      (screen, gpu, runs), flush=True)
for gl in ["", "1"]:
    for name, program in programs.items():
        label = name + (", GL forced" if gl else "")
        # The editor empties slova.dat; the viewer is given the sample each time.
        shutil.copy(sample, os.path.join(directory, "slova.dat"))
        print("  %-18s " % (label + ":"), end="", flush=True)
        subprocess.run([sys.executable, os.path.join(here, "startup.py"), program, directory,
                        runs], env=dict(os.environ, SLOVA_GL=gl))
session.cleanup()
