#!/usr/bin/python3
"""Makes docs/editor.png, the README's picture of the editor: the sample word drawn into the real
editor in a private X server, pointer move by pointer move, then a shot of its 640x480 window.
Also says whether the editor wrote back exactly the sample's bytes.

Usage: scripts/editor-picture.py [EDITOR]   (default build/editor)
"""
import os
import subprocess
import sys
import time

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(here, "tests", "e2e"))
from slova_e2e import Pointer, Session  # noqa: E402

editor_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "build", "editor")
# The window opens at 640x480 on this screen; no window manager frames it.
session = Session(editor=editor_path, screen="800x600", window_manager=False)
sample = os.path.join(here, "samples", "slova.dat")
directory = session.scratch("picture")
editor = session.start_editor(directory)
if not editor:
    sys.exit(1)
with open(sample, "rb") as f:
    sample_bytes = f.read()
pointer = Pointer(editor)
pointer.replay(sample_bytes)
session.xdotool("mousemove", "--window", str(editor.window), "639", "479")
time.sleep(0.3)
shot = os.path.join(directory, "editor.png")
subprocess.run(["import", "-window", str(editor.window), shot], check=True)
editor.key("q")
editor.finish(5)
written = os.path.join(directory, "slova.dat")
compared = subprocess.run(["cmp", written, sample], capture_output=True, text=True)
if compared.returncode == 0:
    print("the editor wrote the sample back byte for byte")
else:
    print("the editor's file differs from the sample: " +
          (compared.stdout + compared.stderr).strip())
out = os.path.join(here, "docs", "editor.png")
subprocess.run(["convert", shot, "-strip", out], check=True)
size = subprocess.run(["identify", "-format", "%wx%h", out], capture_output=True, text=True)
print("wrote docs/editor.png (%s)" % size.stdout)
session.cleanup()
