#!/usr/bin/python3
"""Nothing corrupt, nothing frozen: whatever ends the editor (kill -9, SIGQUIT, a lost X
connection) and whatever the disk does (fills, fills and frees), slova.dat is whole groups; a
second editor is refused; both programs answer their window while slova.dat is a pipe nobody
writes.

Usage: whole_file.py VIEWER EDITOR SAMPLES_DIR
"""
import atexit
import errno
import filecmp
import os
import shutil
import signal
import subprocess
import sys
import time

from slova_e2e import Picture, Pointer, Session, now_ns, poll, uv

if len(sys.argv) != 4:
    sys.exit("usage: %s VIEWER EDITOR SAMPLES_DIR" % sys.argv[0])
session = Session(sys.argv[1], sys.argv[2])
sample = os.path.join(os.path.realpath(sys.argv[3]), "slova.dat")
check = session.check
if not shutil.which("prlimit"):
    session.give_up("prlimit is not installed")


def zigzag(program, count, first=0):
    """A left drag of COUNT moves across the window, one every 20 ms, from move FIRST on; the
    button is left down."""
    session.move_through(program.window, [(100 + (i * 37) % 1000, 100 + (i * 53) % 700)
                                          for i in range(first, first + count)], 0.02)


def drawn(directory):
    return os.path.join(directory, "slova.dat")


def three_points(editor):
    """Presses at (100, 100) and drags to (300, 100) and (300, 300), the button left down."""
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    pointer.to(300, 100)
    pointer.to(300, 300)
    return pointer


THREE_POINTS = [uv(50, 50), uv(150, 50), uv(150, 150)]

# --- Ends that run no orderly end, or must run it ----------------------------------------------

# kill -9 mid-drag loses at most the buffered steps, never part of a record; a stroke whose
# button is up is on disk whole.
directory = session.scratch("kill-drag")
editor = session.start_editor(directory)
if editor:
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    mover = session.move_through(editor.window, [(100 + (i * 37) % 1000, 100 + (i * 53) % 700)
                                                 for i in range(60)], 0.02, wait=False)
    time.sleep(0.8)
    editor.signal(signal.SIGKILL)
    editor.finish(5)
    mover.wait()
    session.xdotool("mouseup", "1")
    session.whole("editor killed by SIGKILL mid-drag leaves whole groups", drawn(directory))
    check("editor killed mid-drag had written some of the drag",
          os.path.getsize(drawn(directory)) > 0)
directory = session.scratch("kill-released")
editor = session.start_editor(directory)
if editor:
    three_points(editor).release(1)
    editor.signal(signal.SIGKILL)
    editor.finish(5)
    session.check_path("editor killed by SIGKILL after the button went up keeps the stroke",
                       drawn(directory), THREE_POINTS)

# SIGQUIT (Ctrl+\ in the terminal) ends it through its orderly end: every step kept.
directory = session.scratch("quit-drag")
editor = session.start_editor(directory)
if editor:
    three_points(editor)
    editor.signal(signal.SIGQUIT)
    editor.finish(5)
    session.xdotool("mouseup", "1")
    session.ended("editor ends with status 0 on SIGQUIT mid-drag", editor, 0)
    session.check_path("editor stopped by SIGQUIT mid-drag keeps every step", drawn(directory),
                       THREE_POINTS)

# The X connection broken under it (as a window manager's kill does): every step kept, one line
# naming the cause, status 3.
directory = session.scratch("lost-display")
editor = session.start_editor(directory)
if editor:
    three_points(editor)
    session.xdotool("windowkill", str(editor.window))
    editor.finish(5)
    session.xdotool("mouseup", "1")
    session.ended("editor ends with status 3 when its X connection breaks", editor, 3)
    session.told("editor says it lost the display", editor,
                 "editor: the connection to the display was lost")
    session.check_path("editor whose X connection broke keeps every step", drawn(directory),
                       THREE_POINTS)

directory = session.scratch("viewer-lost-display")
shutil.copy(sample, drawn(directory))
viewer = session.start_viewer(directory)
if viewer:
    session.xdotool("windowkill", str(viewer.window))
    viewer.finish(5)
    session.ended("viewer ends with status 3 when its X connection breaks", viewer, 3)
    session.told("viewer says it lost the display", viewer,
                 "viewer: the connection to the display was lost")

# --- One editor per directory, and the last drawing kept ---------------------------------------

directory = session.scratch("second")
shutil.copy(sample, drawn(directory))
editor = session.start_editor(directory)
if editor:
    backup = os.path.join(directory, "slova.dat~")
    check("editor keeps the last drawing as slova.dat~",
          os.path.exists(backup) and filecmp.cmp(sample, backup, shallow=False))
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    pointer.to(300, 100)
    pointer.release(1)
    second = session.start(session.editor, directory, out=session.scratch("second/second"))
    second.finish(10)
    session.ended("a second editor in the directory ends with status 1", second, 1)
    session.told("a second editor says why", second,
                 "editor: slova.dat is in use by another editor")
    check("a second editor leaves the backup alone", filecmp.cmp(sample, backup, shallow=False))
    editor.focus()
    pointer.to(300, 300)
    pointer.press(1)
    pointer.release(1)
    editor.key("q")
    editor.finish(5)
    session.ended("the first editor goes on and ends with status 0", editor, 0)
    session.check_path("the first editor's drawing is intact", drawn(directory), THREE_POINTS)

# --- A disk that fills -------------------------------------------------------------------------


def full_disk(what, editor, path, free, reason):
    """The editor drags on a disk that is full or fills, writing PATH; FREE (a function, or
    None) frees it mid-drag. The first failed write is told at once in one line and in the
    title, drawing goes on on the screen, and the end is status 1 with whole groups in the
    file."""
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    zigzag(editor, 150)
    title = editor.title()
    check("%s: the title says the drawing is no longer saved (%s)" % (what, title),
          title == "editor (drawing no longer saved)")
    told = "editor: cannot write slova.dat: " + reason
    session.told(what + ": the failure is told at once, in one line", editor, told)
    if free:
        free()
    zigzag(editor, 50, 150)
    pointer.release(1)
    editor.key("q")
    editor.finish(5)
    session.ended(what + ": status 1", editor, 1)
    session.told(what + ": told once", editor, told)
    session.whole(what + ": slova.dat is whole groups", path)
    check(what + ": some of the drawing was saved", os.path.exists(path) and
          os.path.getsize(path) > 0)


# A 64 KB tmpfs nearly filled; the filler removed mid-drag, or not. Mounting needs root.
mounted = []


def unmount_all():
    for disk in mounted:
        subprocess.run(["umount", "-l", disk])


atexit.register(unmount_all)
for freed in [True, False]:
    directory = session.scratch("tmpfs-%s" % ("yes" if freed else "no"))
    disk = os.path.join(directory, "disk")
    os.mkdir(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: a full tmpfs (mounting is not allowed here)")
        break
    mounted.append(disk)
    filler = os.path.join(disk, "filler")
    with open(filler, "wb") as f:
        f.write(bytes(57344))
    editor = session.start_editor(disk, out=directory)
    if editor:
        if freed:
            full_disk("a disk that fills, then frees", editor, drawn(disk),
                      lambda: os.remove(filler), "No space left on device")
        else:
            full_disk("a disk that stays full", editor, drawn(disk), None,
                      "No space left on device")
    subprocess.run(["umount", "-l", disk])
    mounted.remove(disk)

# The same without privileges: a file size limit makes writes fail with EFBIG. The editor ignores
# SIGXFSZ, which would end it at the limit; the first run starts it with the signal ignored
# already, as a shell's trap leaves it. prlimit raises the limit again from outside.
for raised in [True, False]:
    directory = session.scratch("fsize-%s" % ("yes" if raised else "no"))
    disk = os.path.join(directory, "disk")
    os.mkdir(disk)
    editor = session.start_editor(disk, ["prlimit", "--fsize=3000:unlimited", session.editor],
                                  out=directory, ignored=(signal.SIGXFSZ,) if raised else ())
    if not editor:
        continue
    if raised:
        full_disk("a file size limit raised again", editor, drawn(disk),
                  lambda: subprocess.run(["prlimit", "--pid", str(editor.pid),
                                          "--fsize=unlimited"]), "File too large")
    else:
        full_disk("a file size limit that stays", editor, drawn(disk), None, "File too large")

# --- A pipe nobody writes ----------------------------------------------------------------------

# The window answers while slova.dat is a pipe with nobody at its other end: Esc, the close
# button and SIGTERM end the viewer within moments, status 0; a key or SIGTERM ends the editor.
for how in ["Escape", "close", "TERM"]:
    directory = session.scratch("viewer-pipe-" + how)
    os.mkfifo(drawn(directory))
    viewer = session.start_viewer(directory, drawing=False)
    if not viewer:
        continue
    asked = now_ns()
    if how == "Escape":
        viewer.key("Escape")
    elif how == "close":
        viewer.close()
    else:
        viewer.signal(signal.SIGTERM)
    viewer.finish(5)
    took = (now_ns() - asked) // 1000000
    session.ended("viewer on a pipe nobody writes ends with status 0 on %s (%d ms)" % (how, took),
                  viewer, 0)
    check("viewer on a pipe says nothing", viewer.stderr() == "", viewer.stderr())


def writer(fifo):
    """The pipe opened for writing once its reader has it open; None if nobody does in 5 s."""
    def attempt():
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno != errno.ENXIO:
                raise
            return None
    descriptor = poll(attempt, 5)
    if descriptor is not None:
        os.set_blocking(descriptor, True)
    return descriptor


# Once something writes the pipe, the drawing shows.
directory = session.scratch("viewer-pipe-fed")
os.mkfifo(drawn(directory))
viewer = session.start_viewer(directory, drawing=False)
if viewer:
    time.sleep(0.5)
    descriptor = writer(drawn(directory))
    if descriptor is not None:
        with os.fdopen(descriptor, "wb") as pipe, open(sample, "rb") as f:
            pipe.write(f.read())
    shown = [Picture(0, 0, b"")]

    def lit_enough():
        shown[0] = viewer.shot() or shown[0]
        return shown[0].lit() > 2000
    poll(lit_enough, 6, every=0.3)
    check("viewer shows a drawing that comes down the pipe later (%d pixels lit)" %
          shown[0].lit(), shown[0].lit() > 2000)
    viewer.key("Escape")
    viewer.finish(5)
    session.ended("viewer fed through a pipe ends with status 0 on Esc", viewer, 0)
for how in ["key", "TERM"]:
    directory = session.scratch("editor-pipe-" + how)
    os.mkfifo(drawn(directory))
    editor = session.start_windowed(session.editor, "editor", directory)
    if not editor:
        continue
    time.sleep(0.5)
    if how == "key":
        editor.key("q")
    else:
        editor.signal(signal.SIGTERM)
    editor.finish(5)
    session.ended("editor on a pipe nobody reads ends with status 0 on " + how, editor, 0)

session.summary()
