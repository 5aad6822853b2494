#!/usr/bin/python3
"""Both programs with no display to be had: the graphics layer's error on stdout, status 255, and
the editor gives up before it touches the stroke file.

Usage: no_display.py VIEWER EDITOR
"""
import filecmp
import os
import shutil
import subprocess
import sys

from slova_e2e import Session, group

if len(sys.argv) != 3:
    sys.exit("usage: %s VIEWER EDITOR" % sys.argv[0])
session = Session(sys.argv[1], sys.argv[2], display=False)
work = session.work
GRAPHICS_ERROR = b"\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n"

# No X server, no Wayland compositor (an empty runtime directory hides any default socket) and no
# driver forced on SDL.
for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
    os.environ.pop(name, None)
runtime = os.path.join(work, "runtime")
os.mkdir(runtime, 0o700)
os.environ["XDG_RUNTIME_DIR"] = runtime


def run(program, directory, env=None):
    """Runs it there with a time limit; returns (stdout, stderr, status)."""
    try:
        done = subprocess.run([program], cwd=directory, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=20, env=env,
                              preexec_fn=session.child_signals)
        return done.stdout, done.stderr, done.returncode
    except subprocess.TimeoutExpired as hung:
        return hung.stdout or b"", hung.stderr or b"", "hung"


def graphics_error(what, result):
    """A run printed exactly the graphics layer's error on stdout, nothing on stderr, and ended
    with status 255."""
    out, err, status = result
    session.check(what + " prints the graphics error", out == GRAPHICS_ERROR,
                  "got %r\nstderr: %s" % (out, err.decode(errors="replace")))
    session.check(what + " prints nothing on stderr", not err, err.decode(errors="replace"))
    session.check("%s exits with 255" % what if status == 255 else
                  "%s exit status %s, expected 255" % (what, status), status == 255)


def scratch(name, contents=None):
    directory = session.scratch(name)
    if contents is not None:
        with open(os.path.join(directory, "slova.dat"), "wb") as f:
            f.write(contents)
    return directory


programs = {"viewer": session.viewer, "editor": session.editor}

# The viewer, with and without a stroke file: the error comes before it reads one.
for case, contents in [("empty", None), ("with-file", group((1, 2), (3, 4)))]:
    graphics_error("viewer (%s dir)" % case,
                   run(session.viewer, scratch("viewer-" + case, contents)))

# Without even a runtime directory: the window system's libraries add nothing to the error.
bare = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
for name, program in programs.items():
    graphics_error(name + " (no XDG_RUNTIME_DIR)",
                   run(program, scratch(name + "-no-runtime"), env=bare))

# The editor in an empty directory creates no stroke file.
directory = scratch("editor-empty")
graphics_error("editor (empty dir)", run(session.editor, directory))
session.check("editor creates no slova.dat" if not os.path.exists(
    os.path.join(directory, "slova.dat")) else "editor created slova.dat without a display",
    not os.path.exists(os.path.join(directory, "slova.dat")))

# An existing stroke file is left byte for byte, and not even opened for writing: truncating it
# would move its change time on.
directory = scratch("editor-existing", group((200, 0), (150, 0)))
path = os.path.join(directory, "slova.dat")
original = os.path.join(work, "original")
shutil.copy(path, original)
os.utime(path, (981173106, 981173106))  # 2001-02-03 04:05:06 UTC


def stamp():
    s = os.stat(path)
    return (s.st_mtime_ns, s.st_ctime_ns, s.st_size)


before = stamp()
graphics_error("editor (existing slova.dat)", run(session.editor, directory))
untouched = filecmp.cmp(original, path, shallow=False) and stamp() == before
session.check("editor leaves an existing slova.dat untouched" if untouched else
              "editor changed an existing slova.dat (was: %s, now: %s)" % (before, stamp()),
              untouched)

session.summary()
