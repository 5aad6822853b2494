#!/usr/bin/python3
"""Saving the picture under openbox with its default configuration, which takes Print Screen for
itself: Scroll Lock and SIGUSR1 save the picture shown, and neither reaches the program as a
keystroke. Without a GPU, no GL library is loaded at all.

Usage: openbox.py VIEWER EDITOR SAMPLES_DIR
"""
import glob
import os
import re
import shutil
import signal
import sys

from slova_e2e import Session, names_saved, poll, read_png

if len(sys.argv) != 4:
    sys.exit("usage: %s VIEWER EDITOR SAMPLES_DIR" % sys.argv[0])
session = Session(sys.argv[1], sys.argv[2])
sample = os.path.join(os.path.realpath(sys.argv[3]), "slova.dat")
check = session.check
session.ok("openbox manages the screen")


def saves(program, directory, name, how, action):
    """ACTION (told as HOW) makes the program save NAME: the file is a 640x480 palette picture,
    stderr names it, and the program is still running."""
    action()
    path = os.path.join(directory, name)
    if not poll(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 3):
        session.bad("%s: %s writes no %s" % (program.name, how, name))
        return
    poll(lambda: names_saved(program.stderr(), program.name, name), 1)
    try:
        picture, colour_type = read_png(path)
        shape = (picture.width, picture.height, colour_type)
    except ValueError:
        shape = None
    check("%s: %s saves %s, a 640x480 palette picture" % (program.name, how, name),
          shape == (640, 480, 3))
    check("%s: stderr names %s" % (program.name, name), names_saved(program.stderr(), program.name, name),
          program.stderr())
    check("%s: still running after %s" % (program.name, how), program.alive())


# --- The editor: a saving key is no keystroke, so it does not end the editor -------------------

directory = session.scratch("editor")
editor = session.start_editor(directory)
if editor:
    # The window manager's default keeps Print Screen for itself: the editor never sees it.
    editor.key("Print")
    check("editor: Print Screen runs the window manager's screenshot tool",
          poll(lambda: os.path.exists(session.screenshot_tool_ran), 3))
    saves(editor, directory, "editor-001.png", "xdotool key Scroll_Lock",
          lambda: editor.key("Scroll_Lock"))
    saves(editor, directory, "editor-002.png", "kill -USR1",
          lambda: editor.signal(signal.SIGUSR1))
    editor.key("q")
    editor.finish(5)
    session.ended("editor still ends on a key, with status 0", editor, 0)
    # Once it has ended the editor has taken in every key sent before its last: had Print
    # Screen reached it, that would have been a third picture saved.
    pictures = sorted(os.path.basename(p) for p in glob.glob(os.path.join(directory, "*.png")))
    check("editor: Print Screen never reaches the editor (saved: %s)" % " ".join(pictures),
          pictures == ["editor-001.png", "editor-002.png"])
    check("editor: nothing drawn, nothing recorded",
          os.path.getsize(os.path.join(directory, "slova.dat")) == 0)

# --- The viewer --------------------------------------------------------------------------------

directory = session.scratch("viewer")
shutil.copy(sample, os.path.join(directory, "slova.dat"))
viewer = session.start_viewer(directory)
if viewer:
    # Without a GPU no GL driver is loaded: GL would be drawn by the processor.
    if glob.glob("/dev/dri/renderD*") or os.environ.get("SLOVA_GL"):
        print("skipped: no GL driver without a GPU (this machine has one, or SLOVA_GL is set)")
    else:
        with open("/proc/%d/maps" % viewer.pid) as f:
            maps = f.read()
        gl = sorted(set(re.findall(r"[^/ \n]*(?:_dri\.so|libGL[A-Z]*[^/ \n]*\.so|"
                                   r"libEGL[^/ \n]*\.so|libLLVM)[^/ \n]*", maps)))
        check("viewer: no GL library loaded without a GPU%s" %
              (" (loaded: %s)" % " ".join(gl) if gl else ""), not gl)
    saves(viewer, directory, "viewer-001.png", "xdotool key Scroll_Lock",
          lambda: viewer.key("Scroll_Lock"))
    saves(viewer, directory, "viewer-002.png", "kill -USR1",
          lambda: viewer.signal(signal.SIGUSR1))
    viewer.key("Escape")
    viewer.finish(5)
    session.ended("viewer ends on Esc with status 0", viewer, 0)

session.summary()
