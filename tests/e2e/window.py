#!/usr/bin/python3
"""Both programs in a private X server under openbox, driven by real pointer and key input: what
the editor writes for a drag, how each program ends, the window's size, what the viewer shows and
that neither keeps a core busy.

Usage: window.py VIEWER EDITOR RENDER SAMPLES_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import time

from slova_e2e import (WHITE, Picture, Pointer, Session, first_run, frames_of_index, now_ns,
                       poll, read_path, read_png, uv)

if len(sys.argv) != 5:
    sys.exit("usage: %s VIEWER EDITOR RENDER SAMPLES_DIR" % sys.argv[0])
session = Session(sys.argv[1], sys.argv[2])
render = os.path.realpath(sys.argv[3])
sample = os.path.join(os.path.realpath(sys.argv[4]), "slova.dat")
check = session.check
with open(sample, "rb") as f:
    sample_bytes = f.read()


def copy_sample(directory):
    shutil.copy(sample, os.path.join(directory, "slova.dat"))


def drawn(directory):
    return os.path.join(directory, "slova.dat")


# --- The editor --------------------------------------------------------------------------------

# A drag with the left button draws a white line and writes one step per move. Window pixels are
# two per screen pixel at this size; odd ones map down.
directory = session.scratch("drag")
editor = session.start_editor(directory)
if editor:
    check("editor window is 1280x960 on a 1280x1024 screen", editor.size() == (1280, 960),
          "it is %s" % (editor.size(),))
    # The grid in its colours, at screen pixels off the other lines: (5, 5) is black, x = 10 and
    # y = 30 blue, x = 50 and y = 50 light green, y = 300 and x = 100 light red.
    grid = editor.shot()
    for x, y, colour in [(5, 5, (0, 0, 0)), (10, 5, (0, 0, 170)), (5, 30, (0, 0, 170)),
                         (50, 5, (85, 255, 85)), (5, 50, (85, 255, 85)),
                         (5, 300, (255, 85, 85)), (100, 5, (255, 85, 85)),
                         (100, 300, (255, 85, 85)), (630, 470, (0, 0, 170))]:
        shown = grid.pixel(x * 2, y * 2)
        check("editor grid at (%d, %d) is %s" % (x, y, " ".join(map(str, colour))),
              shown == colour, "it is %s" % (shown,))
    pointer = Pointer(editor)
    pointer.to(200, 200)
    pointer.press(1)
    for x, y in [(400, 200), (600, 400), (601, 801), (1001, 701)]:
        pointer.to(x, y)
    pointer.release(1)
    # Screen pixel (253, 153) lies on the step (200,100)-(300,200), off every grid line.
    check("editor draws the drag in white", editor.shot().pixel(506, 306) == (255, 255, 255))
    session.light("editor", editor)
    # Modifiers and lock keys on their own are no keystroke: a pass after each (the pointer
    # marks a grid line below the drawing) shows the editor went on.
    for n, key in enumerate(["Shift_L", "Shift_R", "Control_L", "Alt_L", "Caps_Lock",
                             "Num_Lock"], 1):
        editor.key(key)
        if key.endswith("_Lock"):
            editor.key(key)  # put the lock back
        check("editor goes on after " + key, pointer.mark(10 * n, 475) and editor.alive())
    editor.key("q")
    editor.finish(5)
    session.ended("editor ends with status 0 on a letter", editor, 0)
    session.check_path("editor writes the drag as chained steps", drawn(directory),
                       [uv(100, 100), uv(200, 100), uv(300, 200), uv(300, 400), uv(500, 350)])

# The first click of the run writes nothing: it only places the pen. A later click elsewhere,
# after a move with no button held, writes the one step from the pen to it.
directory = session.scratch("clicks")
editor = session.start_editor(directory)
if editor:
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    pointer.release(1)
    editor.key("Shift_L")  # a modifier alone: no keystroke, the editor goes on
    check("editor goes on after Shift_L between two clicks", pointer.mark(10, 475))
    pointer.to(300, 500)
    pointer.press(1)
    pointer.release(1)
    editor.key("Return")
    editor.finish(5)
    session.ended("editor ends with status 0 on Return", editor, 0)
    session.check_path("editor writes nothing for the first click, one step for the second",
                       drawn(directory), [uv(50, 50), uv(150, 250)])
    lines = open(drawn(directory), "rb").read().count(b"\n")
    check("editor wrote exactly one step (%d lines)" % lines, lines == 4)
directory = session.scratch("one-click")
editor = session.start_editor(directory)
if editor:
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    pointer.release(1)
    editor.key("q")
    editor.finish(5)
    check("editor writes nothing for a single click", os.path.getsize(drawn(directory)) == 0)

# The first press only places the pen; the right button moves it without drawing; a left press
# elsewhere then writes the step from there. A drag out of the window goes on being followed,
# clamped to the screen's edges (openbox puts the window's top edge some way down the X screen,
# its bottom edge less than 64 pixels from the screen's).
directory = session.scratch("pen")
editor = session.start_editor(directory)
if editor:
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    pointer.release(1)
    pointer.to(300, 300)
    pointer.press(3)
    pointer.to(500, 320)
    pointer.release(3)
    pointer.to(700, 340)
    pointer.press(1)
    for x, y in [(800, -20), (1000, -30), (1100, 1010)]:
        pointer.to(x, y)
    pointer.release(1)
    pointer.to(640, 480)
    editor.key("space")
    editor.finish(5)
    session.ended("editor ends with status 0 on space", editor, 0)
    session.check_path("editor connects from the right-button pen point and clamps outside the "
                       "window", drawn(directory),
                       [uv(250, 160), uv(350, 170), uv(400, 0), uv(500, 0), uv(550, 479)])


# A termination signal mid-drag ends it through its normal end: a complete file.
directory = session.scratch("sigterm")
editor = session.start_editor(directory)
if editor:
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    moving = session.move_through(editor.window, [(100 + i * 23, 100 + (i % 7) * 90)
                                                  for i in range(1, 41)], 0.02, wait=False)
    # Mid-drag, the button held to the end: once the window shows a step drawn.
    check("editor draws the drag SIGTERM will cut short",
          poll(lambda: WHITE in (editor.shot() or Picture(0, 0, b"")).counts(), 5))
    editor.signal(signal.SIGTERM)
    editor.finish(5)
    moving.wait()
    session.xdotool("mouseup", "1")
    session.ended("editor ends with status 0 on SIGTERM mid-drag", editor, 0)
    data = open(drawn(directory), "rb").read()
    try:
        read_path(data)
        session.ok("editor stopped by SIGTERM leaves whole groups (%d lines)" % data.count(b"\n"))
    except Exception as why:
        session.bad("editor stopped by SIGTERM: slova.dat %s" % why)

# The close button ends it through its normal end too.
directory = session.scratch("close")
editor = session.start_editor(directory)
if editor:
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    pointer.to(300, 100)
    pointer.release(1)
    editor.close()
    editor.finish(5)
    session.ended("editor ends with status 0 on the close button", editor, 0)
    session.check_path("editor closed by the window writes its step", drawn(directory),
                       [uv(50, 50), uv(150, 50)])

# A stroke file it cannot create.
directory = session.scratch("unwritable")
os.mkdir(drawn(directory))
editor = session.start(session.editor, directory)
editor.finish(10)
session.ended("editor ends with status 1 when slova.dat is a directory", editor, 1)
check("editor says why it cannot create slova.dat",
      editor.stderr().rstrip("\n") == "editor: cannot create slova.dat: Is a directory",
      editor.stderr())

# --- The viewer --------------------------------------------------------------------------------


def await_figure(viewer, pixels):
    """The viewer's figure starts tiny and grows over some 3 s: waits up to 6 s for a picture
    with more than PIXELS lit; returns the last picture."""
    last = [Picture(0, 0, b"")]

    def grown():
        last[0] = viewer.shot() or last[0]
        return last[0].lit() > pixels
    poll(grown, 6, every=0.1)
    return last[0]


def timed_shot(viewer):
    """A picture and the middle of the time it took to take (ns)."""
    before = now_ns()
    picture = viewer.shot()
    return picture, (before + now_ns()) // 2


# The sample drawing appears and moves, each picture in black and one colour of the ramp, the
# colour falling by one index every two frames; the viewer idles between frames; Esc ends it
# within a frame or two.
directory = session.scratch("view")
copy_sample(directory)
viewer = session.start_viewer(directory)
if viewer:
    check("viewer window is 1280x960 on a 1280x1024 screen", viewer.size() == (1280, 960),
          "it is %s" % (viewer.size(),))
    a = await_figure(viewer, 2000)
    check("viewer shows the drawing (%d pixels lit)" % a.lit(), a.lit() > 2000)
    b, _ = timed_shot(viewer)
    changed = sum(x != y for x, y in zip(a.rgb, b.rgb))
    check("viewer's picture moves (%d components changed)" % changed, changed > 0)

    seen, one_colour, falling = [], True, True
    first = last = None  # (index, at)
    for _ in range(6):
        picture, at = timed_shot(viewer)
        lit, colours, index = picture.lit(), picture.colours(), picture.ramp_index()
        seen.append("%d:%d" % (colours, index))
        # A frame drawn in index 0 is all black.
        if (colours != 1 or index < 1) and not (lit == 0 and colours == 0):
            one_colour = False
        if index > 0:
            if last and (last[0] - index + 256) % 256 > 60:
                falling = False
            first = first or (index, at)
            last = (index, at)
        time.sleep(0.25)
    check("viewer's pictures are black and one ramp colour each (colours:index %s)" %
          " ".join(seen), one_colour)
    check("viewer's colour index steps down from picture to picture", falling)
    if first and last[1] != first[1]:
        per_second = (first[0] - last[0] + 256) % 256 * 1000000000 // (last[1] - first[1])
        if session.instrumented:
            check("viewer's colour index falls by at most one every two frames (%d/s)" %
                  per_second, per_second <= 34)
        else:
            check("viewer's colour index falls by one every two frames at 60 Hz (%d/s)" %
                  per_second, 26 <= per_second <= 34)
    else:
        session.bad("viewer's colour index could not be read")
    session.light("viewer", viewer)
    pressed = now_ns()
    viewer.key("Escape")
    viewer.finish(5)
    took = (now_ns() - pressed) // 1000000
    session.ended("viewer ends with status 0 on Esc", viewer, 0)
    check("viewer ends within a frame or two of Esc (%d ms to the end of the process)" % took,
          took < 250)


def exact_frames(picture, started, shot_done):
    """The frames a viewer picture can be, known to the pair: its colour index gives the pair
    modulo 512 frames, and no more than 75 frames a second (frames are paced to 60, at most a
    fifth early) can have been drawn since the viewer was started. None when a picture of two
    colours or black, or too late to tell the pairs 512 frames apart."""
    index = picture.ramp_index()
    if index < 1:
        return None
    most = 75 * (shot_done - started) / 1e9 + 2
    pair = frames_of_index(index)
    if not pair or pair[0] > most or pair[0] + 512 <= most:
        return None
    return pair


def rendered(directory, frame):
    """render's picture of the viewer's frame FRAME of DIRECTORY's slova.dat (render draws
    exactly the viewer's frame N, with its depth of 20)."""
    out = os.path.join(directory, "frame-%d.png" % frame)
    if not os.path.exists(out):
        subprocess.run([render, "--first", str(frame), "--frames", "1", "-o", out,
                        os.path.join(directory, "slova.dat")], check=True, cwd=directory)
    return read_png(out)[0]


# '+' takes the back plane away from the front one. The viewer given '+' thirty times (depth 20
# to 170) draws the same frame as render does at depth 20 but with the depth edges running on
# past their ends there: the picture is neither frame of its pair at depth 20, and it lights
# more pixels than either. The frame of each picture is known to the pair, and both frames of the
# pair are drawn by render. Pictures are taken while the pulse is at more than half its size
# (frames 60 to 300), as near its smallest both figures shrink to a dot.
def deeper_than(picture, still):
    return picture.rgb != still.rgb and picture.lit() > still.lit() > 0


directory = session.scratch("depth")
copy_sample(directory)
viewer = session.start_viewer(directory, drawing=False)
if viewer:
    session.xdotool("windowsize", str(viewer.window), "640", "480")
    poll(lambda: viewer.size() == (640, 480), 5)
    viewer.focus()
    viewer.key(*["plus"] * 30, delay=40)
    # Every '+' is in 32 frames after the first picture taken once they were all sent: the
    # viewer takes in what the window system holds once a frame, and one key a frame.
    lit, apart, samples, last_frame, keys_in = [], True, 0, 0, None
    deadline = time.monotonic() + 8
    while samples < 3 and time.monotonic() < deadline:
        picture = viewer.shot()
        pair = exact_frames(picture, viewer.started_ns, now_ns()) if picture else None
        if pair and keys_in is None:
            keys_in = pair[1] + 32
        if (pair is None or pair[0] < keys_in or not 60 <= pair[0] <= 300 or
                pair[0] < last_frame + 20):
            time.sleep(0.05)
            continue
        still = [rendered(directory, n) for n in pair]
        lit.append("%d/%s" % (picture.lit(), ",".join(str(s.lit()) for s in still)))
        apart = apart and all(deeper_than(picture, s) for s in still)
        samples, last_frame = samples + 1, pair[0]
    check("viewer's '+' separates the planes (pixels lit, with '+' / without, frames known: "
          "%s)" % " ".join(lit), apart and samples == 3)
    viewer.key("Escape")
    viewer.finish(5)
    session.ended("viewer ends with status 0 on Esc after '+'", viewer, 0)

# Draw, then view: the first letter of the sample drawn in the editor shows in the viewer.
directory = session.scratch("draw-then-view")
letter = first_run(sample_bytes)
editor = session.start_editor(directory)
if editor:
    Pointer(editor).replay(letter)
    editor.key("q")
    editor.finish(5)
    session.ended("editor ends with status 0 after drawing a letter", editor, 0)
    session.check_path("editor writes the letter as it was drawn (%d steps)" %
                       (letter.count(b"\n") // 4), drawn(directory), read_path(letter))
    viewer = session.start_viewer(directory)
    if viewer:
        picture = await_figure(viewer, 500)
        check("viewer shows the letter drawn in the editor (%d pixels lit)" % picture.lit(),
              picture.lit() > 500)
        viewer.key("Escape")
        viewer.finish(5)
        session.ended("viewer ends with status 0 on Esc after the letter", viewer, 0)

# Every other way to end it finishes the frame and ends normally.
for how in ["ctrl+c", "close", "TERM", "INT", "HUP", "QUIT"]:
    directory = session.scratch("view-" + how)
    copy_sample(directory)
    viewer = session.start_viewer(directory)
    if not viewer:
        continue
    if how == "ctrl+c":
        viewer.key("ctrl+c")
    elif how == "close":
        viewer.close()
    else:
        viewer.signal(getattr(signal, "SIG" + how))
    viewer.finish(5)
    session.ended("viewer ends with status 0 on " + how, viewer, 0)

directory = session.scratch("view-missing")
viewer = session.start(session.viewer, directory)
viewer.finish(10)
session.ended("viewer ends with status 1 without slova.dat", viewer, 1)
check("viewer says why it cannot open slova.dat",
      viewer.stderr().startswith("viewer: cannot open slova.dat: No such file or directory\n"
                                 "viewer: to make one, draw in the editor"),
      viewer.stderr())

session.summary()
