#!/usr/bin/python3
"""The viewer's moment, with real keys: keys typed while slova.dat is still a pipe nobody writes
act once the drawing comes, from the first frames on; a saved picture's line on stderr names the
frame and the view it shows, and render given that frame and view makes the same picture, pixel
for pixel, for views reached by cursor keys (whose codes come a frame late), capital letters and
Ctrl with a cursor key.

Usage: view_moment.py VIEWER RENDER SAMPLES_DIR
"""
import os
import re
import subprocess
import sys
import time

from slova_e2e import Picture, Session, fifo_writer, poll, read_png

if len(sys.argv) != 4:
    sys.exit("usage: %s VIEWER RENDER SAMPLES_DIR" % sys.argv[0])
session = Session(sys.argv[1])
check = session.check
render = os.path.realpath(sys.argv[2])
sample = os.path.join(os.path.realpath(sys.argv[3]), "slova.dat")
SAVED = re.compile(r"viewer: saved (viewer-[0-9]+\.png) \(frame ([0-9]+), view ([-0-9,]+)\)")

directory = session.scratch("moment")
fifo = os.path.join(directory, "slova.dat")
os.mkfifo(fifo)
viewer = session.start_viewer(directory, drawing=False)
if not viewer:
    session.give_up("the viewer did not start")

# Typed while the viewer waits for its drawing, which comes a moment later.
viewer.key("x", "x", "x")
time.sleep(0.3)


descriptor = fifo_writer(fifo)
if descriptor is None:
    session.give_up("the viewer does not read its pipe")
with os.fdopen(descriptor, "wb") as pipe, open(sample, "rb") as f:
    pipe.write(f.read())
poll(lambda: (viewer.shot() or Picture(0, 0, b"")).lit() > 0, 5, every=0.05)


def saves_until(view):
    """Saves pictures until one shows VIEW ("A,*,C,X,Y,Z,T", the spin aside) in at most 3 s;
    returns its (file, frame, view), or the last saved, or None."""
    found = [None]

    def saved():
        viewer.key("Scroll_Lock")
        count = len(found) - 1

        def line():
            lines = SAVED.findall(viewer.stderr())
            return lines[count] if len(lines) > count else None
        last = poll(line, 2, every=0.02)
        if last is None:
            return False
        found.append(last)
        values = last[2].split(",")
        return ",".join(values[:1] + ["*"] + values[2:]) == view
    poll(saved, 3, every=0.05)
    return found[-1]


def same_again(what, saved):
    name, frame, view = saved
    again = os.path.join(directory, "again-%s.png" % frame)
    done = subprocess.run([render, "--first", frame, "--view", view, "-o", again,
                           os.path.join(directory, "kept.dat")], capture_output=True, text=True)
    if done.returncode != 0:
        session.bad("%s: render --first %s --view %s" % (what, frame, view), done.stderr)
        return
    want, got = read_png(os.path.join(directory, name))[0], read_png(again)[0]
    check("%s: render --first %s --view %s makes %s again, pixel for pixel" %
          (what, frame, view, name), want.rgb == got.rgb and want.width == got.width)


with open(sample, "rb") as f, open(os.path.join(directory, "kept.dat"), "wb") as kept:
    kept.write(f.read())

# x three times while loading (+15 about x), then the cursor up (-5), M as the cursor right
# (+5 about z), Ctrl+Left as s (+5 along x), + (depth +5) and P as the cursor down (+5 about x).
viewer.key("Up", "M", "ctrl+Left", "plus", "P")
first = saves_until("105,*,185,105,100,-100,25")
check("keys typed while loading act, with the cursor keys, the capitals and Ctrl+Left after "
      "them (%s)" % (first,), first is not None and first[2].split(",")[0] == "105" and
      ",".join(first[2].split(",")[2:]) == "185,105,100,-100,25")
if first:
    check("the saved frame's spin is its frame's: angley 100 + 2 x %s" % first[1],
          first[2].split(",")[1] == str(100 + 2 * int(first[1])))
    same_again("after the first keys", first)

# K as the cursor left, Down, b, h, minus twice: another view.
viewer.key("K", "Down", "b", "h", "minus", "minus")
second = saves_until("110,*,175,105,100,-95,15")
check("the next keys make the view they name (%s)" % (second,),
      second is not None and ",".join(second[2].split(",")[2:]) == "175,105,100,-95,15")
if second:
    same_again("after the next keys", second)

viewer.key("Escape")
viewer.finish(5)
session.ended("viewer ends with status 0 on Esc", viewer, 0)
session.summary()
