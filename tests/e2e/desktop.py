#!/usr/bin/python3
"""The window's own keys under openbox: Alt+Enter fills the screen and gives the window back,
Print Screen saves the picture shown; neither reaches the program. The editor goes on drawing at
exact points in fullscreen and in a window of any size, and a minimised viewer idles.

Usage: desktop.py VIEWER EDITOR SAMPLES_DIR
"""
import os
import re
import shutil
import sys

from slova_e2e import Picture, Pointer, Session, names_saved, poll, read_png, uv

if len(sys.argv) != 4:
    sys.exit("usage: %s VIEWER EDITOR SAMPLES_DIR" % sys.argv[0])
session = Session(sys.argv[1], sys.argv[2])
sample = os.path.join(os.path.realpath(sys.argv[3]), "slova.dat")
check = session.check
screen_size = session.display.size(session.display.root)
BLUE = (0, 0, 170)


def shown(program):
    """The program's picture is up at its window's present size: the editor's grid at screen
    pixel (10, 5), anything lit of the viewer's."""
    if program.name == "editor":
        return program.screen_colour(10, 5) == BLUE
    picture = program.shot()
    return picture is not None and picture.lit() > 0


def resized(program, size):
    """Waits up to 3 s for the window to be SIZE with its picture up again; returns the size."""
    poll(lambda: program.size() == size or not program.alive(), 3)
    if program.alive() and program.size() == size:
        poll(lambda: shown(program), 3)
    return program.size()


def fullscreen(what, program, size):
    """Alt+Enter makes the window SIZE."""
    program.key("alt+Return")
    now = resized(program, size)
    shown_size = "%dx%d" % now if now else "gone"
    check("%s: Alt+Enter makes the window %dx%d (it is %s)" % ((what,) + size + (shown_size,)),
          now == size)


def saved(program, directory, name):
    """Print Screen writes DIRECTORY/NAME within 3 s and says so on stderr. Openbox's default
    configuration takes Print Screen for itself, so one that binds no keys runs meanwhile."""
    session.openbox_keys(bound=False)
    program.focus()
    program.key("Print")
    path = os.path.join(directory, name)
    poll(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 3)
    poll(lambda: names_saved(program.stderr(), program.name, name), 1)
    focus = session.xdotool("getwindowfocus", capture=True).strip()
    check("%s: Print Screen writes %s" % (program.name, name),
          os.path.exists(path) and os.path.getsize(path) > 0,
          "the focus is on %s, the window is %d; openbox's screenshot tool ran: %s" %
          (focus, program.window, os.path.exists(session.screenshot_tool_ran)))
    check("%s: stderr names %s" % (program.name, name), names_saved(program.stderr(), program.name, name),
          program.stderr())
    session.openbox_keys(bound=True)
    poll(lambda: session.display.viewable(program.window) and shown(program), 3)
    program.focus()


def still(program, keys):
    """It is still running after KEYS (it ends on a keystroke it sees); when it is not, the rest
    of its checks are skipped, as they would only wait on a window that is gone."""
    if program.alive():
        session.ok("%s sees no keystroke in %s" % (program.name, keys))
        return True
    program.finish(1)
    session.bad("%s ended (status %s) after %s; its other checks are skipped" %
                (program.name, program.status, keys))
    return False


def same_picture(what, png, shot, left, top):
    """The PNG is a 640x480 palette picture, and its pixels are those of the window's picture
    at (LEFT, TOP), 1280x960, halved."""
    try:
        picture, colour_type = read_png(png)
    except ValueError as why:
        session.bad("%s: %s" % (what, why))
        return
    check(what + ": 640x480 with a palette",
          (picture.width, picture.height, colour_type) == (640, 480, 3))
    window = shot.crop_halved(left, top, 1280, 960)
    differ = [i // 3 for i in range(0, len(window), 3) if window[i:i + 3] != picture.rgb[i:i + 3]]
    check(what + ": the PNG's pixels are the window's", not differ,
          "%d pixels differ, the first at %s" % (len(differ), [(i % 640, i // 640)
                                                             for i in differ[:4]]))


# --- The editor --------------------------------------------------------------------------------


def editor_checks():
    directory = session.scratch("editor")
    editor = session.start_editor(directory)
    if not editor:
        return
    # 800x700 shows the screen at 1.25x, 800x600 with bars of 50 rows.
    session.xdotool("windowsize", str(editor.window), "800", "700")
    resized(editor, (800, 700))
    pointer = Pointer(editor)
    pointer.to(500, 300)
    pointer.press(1)
    pointer.to(500, 425)
    pointer.release(1)
    check("editor's resized picture has the drawn line in place",
          editor.shot().pixel(500, 375) == (255, 255, 255))

    fullscreen("editor", editor, screen_size)
    if not still(editor, "Alt+Enter"):
        return
    # 2x with bars of 32 rows above and below: window pixel (2x, 2y + 32) is screen pixel (x, y).
    # The window changed under the pointer: a press without moving must find it where it is now.
    location = session.xdotool("getmouselocation", "--shell", capture=True)
    x, y = (int(re.search(r"^%s=(-?\d+)$" % axis, location, re.M).group(1)) for axis in "XY")
    corner = session.display.position(editor.window)
    under = uv(x // 2, (y - 32) // 2)
    pointer = Pointer(editor)
    pointer.at = (x - corner[0], y - corner[1])
    pointer.press(1)
    pointer.to(200, 232)
    pointer.to(400, 232)
    pointer.release(1)
    saved(editor, directory, "editor-001.png")
    if not still(editor, "Print Screen"):
        return
    full = editor.shot()
    same_picture("editor's fullscreen picture", os.path.join(directory, "editor-001.png"), full,
                 0, 32)
    check("editor's bars are black", full.pixel(640, 10) == (0, 0, 0))
    session.light("editor in fullscreen", editor)

    fullscreen("editor", editor, (800, 700))
    if not still(editor, "the second Alt+Enter"):
        return
    session.xdotool("windowsize", str(editor.window), "1280", "960")
    resized(editor, (1280, 960))
    saved(editor, directory, "editor-002.png")
    same_picture("editor's windowed picture", os.path.join(directory, "editor-002.png"),
                 editor.shot(), 0, 0)
    editor.key("Return")  # Enter without Alt is a keystroke as ever
    editor.finish(5)
    session.ended("editor ends with status 0 on Enter", editor, 0)
    session.check_path("editor's drags resized and in fullscreen land at their points",
                       os.path.join(directory, "slova.dat"),
                       [uv(400, 200), uv(400, 300), under, uv(100, 100), uv(200, 100)])


# --- The viewer --------------------------------------------------------------------------------


def viewer_checks():
    directory = session.scratch("viewer")
    shutil.copy(sample, os.path.join(directory, "slova.dat"))
    with open(os.path.join(directory, "viewer-001.png"), "w") as f:
        f.write("not ours")
    viewer = session.start_viewer(directory)
    if not viewer:
        return
    fullscreen("viewer", viewer, screen_size)
    if not still(viewer, "Alt+Enter"):
        return
    session.light("viewer in fullscreen", viewer)
    # The figure starts tiny and grows over some 3 s.
    poll(lambda: (viewer.shot() or Picture(0, 0, b"")).lit_components() > 2000, 6, every=0.3)
    saved(viewer, directory, "viewer-002.png")
    if not still(viewer, "Print Screen"):
        return
    with open(os.path.join(directory, "viewer-001.png")) as f:
        check("viewer leaves an existing viewer-001.png alone", f.read() == "not ours")
    # A whole frame, as shown: the figure in one colour on black, not the frame just cleared.
    try:
        frame = read_png(os.path.join(directory, "viewer-002.png"))[0]
        lit, colours = frame.lit_components(), frame.every_colour()
    except (OSError, ValueError):
        lit = colours = 0
    check("viewer's saved frame shows the figure (%d components lit, %d colours)" %
          (lit, colours), lit > 1000 and colours == 2)

    fullscreen("viewer", viewer, (1280, 960))
    session.xdotool("windowminimize", str(viewer.window))
    hidden = poll(lambda: session.display.attributes(viewer.window).map_state == 0, 3)
    check("viewer's window is minimised", hidden)
    session.light("minimised viewer", viewer)
    if not viewer.alive():
        session.bad("minimised viewer ended")
        return
    session.xdotool("windowactivate", str(viewer.window))
    back = [Picture(0, 0, b"")]

    def lit_again():
        back[0] = viewer.shot() or back[0]
        return back[0].lit_components() > 1000
    check("viewer shows its picture again once restored", poll(lit_again, 3))
    viewer.focus()
    viewer.key("Escape")
    viewer.finish(5)
    session.ended("viewer ends with status 0 on Esc after all that", viewer, 0)


editor_checks()
viewer_checks()
session.summary()
