#!/usr/bin/python3
"""The viewer's own window shows exactly render's frames, whichever way its pixels reach the X
server: through memory shared with the server, or (with --no-shared-memory, a server that offers
none, as a remote one does) by the X protocol. At the size it opens with, after a resize to a size
with black bars and after one to a smaller size, so that the picture is seen both right after new
pixel memory is made and after many frames that sent only what changed. No window manager.

Usage: presenting.py VIEWER RENDER SAMPLES_DIR [--no-shared-memory]
"""
import os
import shutil
import sys

from slova_e2e import Session, ViewerFrames, poll

if len(sys.argv) not in (4, 5) or sys.argv[4:] not in ([], ["--no-shared-memory"]):
    sys.exit("usage: %s VIEWER RENDER SAMPLES_DIR [--no-shared-memory]" % sys.argv[0])
shared = len(sys.argv) == 4
session = Session(sys.argv[1], window_manager=False,
                  server_options=() if shared else ("-extension", "MIT-SHM"))
check = session.check
sample = os.path.join(os.path.realpath(sys.argv[3]), "slova.dat")
frames = ViewerFrames(session, os.path.realpath(sys.argv[2]), sample)
how = "through shared memory" if shared else "without shared memory"

directory = session.scratch("view")
shutil.copy(sample, os.path.join(directory, "slova.dat"))
viewer = session.start_viewer(directory)
if not viewer:
    session.give_up("the viewer did not start")
for size in [viewer.size(), (1000, 700), (500, 420)]:
    if size != viewer.size():
        session.xdotool("windowsize", str(viewer.window), str(size[0]), str(size[1]))
        poll(lambda: viewer.size() == size, 5)
    matched, detail = frames.shown(viewer.started_ns, viewer.window, size)
    check("the viewer's %dx%d window shows render's frame exactly, %s (%s)" %
          (size[0], size[1], how, detail), matched)
viewer.key("Escape")
viewer.finish(5)
session.ended("viewer ends with status 0 on Esc", viewer, 0)
session.summary()
