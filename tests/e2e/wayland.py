#!/usr/bin/python3
"""The programs on Wayland without a GPU: weston drawing with pixman, nested in the suite's X
server, with its kiosk shell (the one shell through which pointer and keys sent to weston's X
window reach the program). Input goes to that X window through xdotool; pictures are taken
with weston-screenshooter. A drag is recorded exactly, the viewer shows its drawing, Esc ends
either with status 0, and a compositor that goes away is a lost display: status 3, one line,
and the drawing whole, also while the program starts; a stopped compositor holds no program
past a signal.

Usage: wayland.py VIEWER EDITOR
"""
import atexit
import glob
import os
import shutil
import signal
import subprocess
import sys
import time

from slova_e2e import Pointer, Program, Session, poll, read_path, read_png, uv

if len(sys.argv) != 3:
    sys.exit("usage: %s VIEWER EDITOR" % sys.argv[0])
session = Session(sys.argv[1], sys.argv[2], window_manager=False)
for tool in ("weston", "weston-screenshooter"):
    if not shutil.which(tool):
        session.give_up(tool + " is not installed")

SOCKET = "slova-test"
runtime = session.scratch("runtime")
os.chmod(runtime, 0o700)
LOST = "the connection to the display was lost"


class Weston:
    """A weston of 1280x960 (the screen at twice its size) in a window of the X server, with
    --debug so that weston-screenshooter may take its pictures."""

    def __init__(self):
        self.log = os.path.join(session.work, "weston.log")
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                 "--socket=" + SOCKET, "--width=1280", "--height=960", "--debug"],
                env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdin=subprocess.DEVNULL,
                stdout=log, stderr=log)
        atexit.register(self.stop)

        def window():
            found = session.xdotool("search", "--onlyvisible", "--class", "^Weston Compositor$",
                                    capture=True).split()
            return int(found[0]) if found and os.path.exists(os.path.join(runtime, SOCKET)) \
                else None
        self.window = poll(window, 10, every=0.05)
        if not self.window:
            session.give_up("weston did not start:", open(self.log).read())

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.kill()


def start(path, name, directory, no_x):
    """The program in DIRECTORY on weston's socket: with no X display at all when NO_X, else
    with the Wayland driver asked for by name. Its input and pictures are weston's window's."""
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=SOCKET,
               # The kiosk shell shows every window full screen with no frame.
               SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR="0")
    if no_x:
        env.pop("DISPLAY", None)
    else:
        env["SDL_VIDEODRIVER"] = "wayland"
    program = Program(session, [path], directory, env=env)
    program.name = name
    program.window = weston.window
    return program


shots = session.scratch("shots")


def picture():
    """What weston shows, or None when no picture could be taken."""
    for old in glob.glob(os.path.join(shots, "*.png")):
        os.remove(old)
    subprocess.run(["weston-screenshooter"], cwd=shots, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL,
                   env=dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=SOCKET))
    taken = glob.glob(os.path.join(shots, "*.png"))
    return read_png(taken[0])[0] if taken else None


def showing(program, test):
    """Waits until weston's picture passes TEST; False (after a failed check) if the program
    ended or 10 s went by first."""
    def shown():
        p = picture() if program.alive() else None
        return p is not None and test(p)
    if poll(lambda: shown() or not program.alive(), 10, every=0.1) and program.alive():
        return True
    session.bad("%s shows nothing under weston" % program.name,
                program.stderr() if not program.alive() else "")
    return False


def grid_shown(p):
    return p.pixel(21, 11) == (0, 0, 170)  # screen pixel (10, 5), the editor's blue grid


def drag(editor):
    """Presses at window (100, 100), drags to (300, 100) and (300, 300): screen pixels (50, 50),
    (150, 50), (150, 150). The button is left down. Each move waits until the middle of its line
    shows: weston draws the pointer into its picture, so a change near the pointer proves
    nothing."""
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    for (x, y), middle in (((300, 100), (200, 100)), ((300, 300), (300, 200))):
        before = session.display.shot(weston.window, *middle, 1, 1)
        session.xdotool("mousemove", "--window", str(weston.window), str(x), str(y))
        pointer.at = (x, y)
        poll(lambda: session.display.shot(weston.window, *middle, 1, 1).rgb != before.rgb, 5)
    time.sleep(Pointer.PASS)
    return pointer


DRAG = [uv(50, 50), uv(150, 50), uv(150, 150)]


def recorded(what, directory):
    path = os.path.join(directory, "slova.dat")
    data = open(path, "rb").read() if os.path.exists(path) else b""
    try:
        steps = read_path(data)
    except Exception as why:  # a BadFile, or no file at all
        session.bad("%s: slova.dat %s" % (what, why), repr(data[:200]))
        return
    session.check(what, steps == DRAG, "pen went through %s, expected %s" % (steps, DRAG))


# --- Drawing, viewing, and Esc ------------------------------------------------------------------

weston = Weston()
directory = session.scratch("drawn")
editor = start(session.editor, "editor", directory, no_x=False)
if showing(editor, grid_shown):
    drag(editor).release(1)
    editor.key("Escape")
    editor.finish(10)
    session.ended("editor on Wayland ends with status 0 on Esc", editor, 0)
    recorded("editor on Wayland records the drag exactly", directory)
else:
    editor.finish(1)

viewer = start(session.viewer, "viewer", directory, no_x=True)
if showing(viewer, lambda p: p.lit() > 500):
    session.ok("viewer on Wayland with no X display shows the drawing")
    viewer.key("Escape")
    viewer.finish(10)
    session.ended("viewer on Wayland ends with status 0 on Esc", viewer, 0)
    session.check("viewer on Wayland says nothing", viewer.stderr() == "", viewer.stderr())
else:
    viewer.finish(1)

# --- The compositor gone: a lost display ---------------------------------------------------------

weston.kill()
weston = Weston()
directory = session.scratch("lost")
editor = start(session.editor, "editor", directory, no_x=True)
if showing(editor, grid_shown):
    drag(editor)
    weston.kill()
    editor.finish(10)
    session.xdotool("mouseup", "1")
    session.ended("editor ends with status 3 when weston goes away", editor, 3)
    session.told("editor says it lost the display", editor, "editor: " + LOST)
    recorded("editor whose compositor went away keeps every step", directory)
else:
    editor.finish(1)

weston = Weston()
viewer = start(session.viewer, "viewer", directory, no_x=False)
if showing(viewer, lambda p: p.lit() > 500):
    weston.kill()
    viewer.finish(10)
    session.ended("viewer ends with status 3 when weston goes away", viewer, 3)
    session.told("viewer says it lost the display", viewer, "viewer: " + LOST)
else:
    viewer.finish(1)
weston.stop()

# --- The compositor gone or stopped while the program starts ------------------------------------

# Killed at moments of the viewer's start-up: a lost display (status 3 and the line), or no
# display when it went before the viewer had one (the graphics error, status 255); never a hang.
for delay_ms in (30, 60, 120, 250):
    weston = Weston()
    viewer = start(session.viewer, "viewer", directory, no_x=True)
    time.sleep(delay_ms / 1000)
    weston.kill()
    status = viewer.finish(10)
    said = viewer.stderr().rstrip("\n")
    with open(viewer.stdout_path, "rb") as f:
        out = f.read()
    session.check("viewer, weston killed %d ms into its start-up, ends: %s" %
                  (delay_ms, "status 3 and its line" if status == 3 else "status %s" % status),
                  (status == 3 and said == "viewer: " + LOST) or
                  (status == 255 and said == "" and b"Graphics not initialized" in out),
                  "stderr: " + said)

# A stopped compositor takes the connection and never answers: one SIGTERM ends the viewer within
# about a second, with one line; the compositor killed meanwhile is a lost display.
for how in ("SIGTERM", "weston killed"):
    weston = Weston()
    weston.process.send_signal(signal.SIGSTOP)
    viewer = start(session.viewer, "viewer", directory, no_x=True)
    time.sleep(0.5)
    if how == "SIGTERM":
        viewer.signal(signal.SIGTERM)
    else:
        weston.kill()
    status = viewer.finish(10)
    if how == "SIGTERM":
        session.ended("viewer on a stopped weston ends on SIGTERM with status 0", viewer, 0)
        session.told("viewer on a stopped weston, told to stop, says why", viewer,
                     "viewer: interrupted while the display was opening")
    else:
        session.ended("viewer on a stopped weston that is killed ends with status 3", viewer, 3)
        session.told("viewer on a stopped weston that is killed says so", viewer,
                     "viewer: " + LOST)
    if weston.process.poll() is None:
        weston.process.send_signal(signal.SIGCONT)
    weston.stop()
session.summary()
