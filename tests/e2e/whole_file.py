#!/usr/bin/python3
"""Nothing corrupt, nothing frozen: whatever ends the editor (kill -9, SIGQUIT, a lost X
connection) and whatever the disk does (fills, fills and frees), slova.dat is whole groups; a
second editor is refused; the backup is whole or not made (a file size limit, kill -9 while it is
copied); both programs answer their window while slova.dat is a pipe nobody writes, and the
editor while the pipe's reader stops reading.

Usage: whole_file.py VIEWER EDITOR SAMPLES_DIR
"""
import atexit
import fcntl
import filecmp
import os
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

from slova_e2e import BadFile, Picture, Pointer, Session, fifo_writer, now_ns, poll, read_path, uv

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
    # Killed once some of the drag is on disk (its buffer filled), the button still held.
    poll(lambda: os.path.exists(drawn(directory)) and os.path.getsize(drawn(directory)) > 0, 5)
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

# --- The backup under a file size limit, and killed mid-copy ----------------------------------

# A limit below the drawing's size makes the copy fail: the editor says so and ends with status
# 1, SIGXFSZ (at its default here, as a login shell leaves it) does not end it, and nothing is
# left beside slova.dat, which is untouched.
directory = session.scratch("fsize-backup")
drawing = open(sample, "rb").read()[:10800]
with open(drawn(directory), "wb") as f:
    f.write(drawing)
editor = session.start(session.editor, directory, ["prlimit", "--fsize=4096", session.editor],
                       out=session.scratch("fsize-backup-out"))
editor.finish(10)
session.ended("editor under a file size limit below its drawing's size: status 1", editor, 1)
session.told("editor under a file size limit says why", editor,
             "editor: cannot keep the last drawing as slova.dat~: File too large; slova.dat is "
             "untouched")
check("editor under a file size limit leaves slova.dat alone and nothing beside it",
      os.listdir(directory) == ["slova.dat"] and open(drawn(directory), "rb").read() == drawing,
      repr(os.listdir(directory)))

# A pipe named slova.dat~ (or a link to one) is no place for the backup, and opening it would
# wait for a reader: the editor refuses it at once, before its window opens, and touches
# nothing. The user's files named like the backup's are left alone by the same run.
directory = session.scratch("fifo-backup")
with open(drawn(directory), "wb") as f:
    f.write(drawing)
os.mkfifo(os.path.join(directory, "slova.dat~"))
for name in ("slova.dat~.backup", "slova.dat~.notes1"):
    with open(os.path.join(directory, name), "w") as f:
        f.write("the user's")
editor = session.start(session.editor, directory, out=session.scratch("fifo-backup-out"))
editor.finish(10)
session.ended("editor with a pipe named slova.dat~: status 1 at once", editor, 1)
session.told("editor with a pipe named slova.dat~ says why", editor,
             "editor: cannot keep the last drawing as slova.dat~: not a regular file; slova.dat is "
             "untouched")
check("editor with a pipe named slova.dat~ leaves everything as it was",
      sorted(os.listdir(directory)) == ["slova.dat", "slova.dat~", "slova.dat~.backup",
                                        "slova.dat~.notes1"] and
      open(drawn(directory), "rb").read() == drawing and
      stat.S_ISFIFO(os.lstat(os.path.join(directory, "slova.dat~")).st_mode),
      repr(sorted(os.listdir(directory))))


def copying(program, directory):
    """The editor holds an unnamed file open in DIRECTORY: it is copying the backup."""
    unnamed = os.path.realpath(directory) + "/#"
    try:
        links = [os.readlink("/proc/%d/fd/%s" % (program.pid, fd))
                 for fd in os.listdir("/proc/%d/fd" % program.pid)]
    except OSError:
        return False
    return any(link.startswith(unnamed) for link in links)


# kill -9 while a large drawing is copied: no half copy is left, now or after the next run,
# which makes the whole backup.
directory = session.scratch("kill-backup")
with open(drawn(directory), "wb") as f:
    f.truncate(256 << 20)
editor = session.start(session.editor, directory, out=session.scratch("kill-backup-out"))
if editor:
    caught = poll(lambda: copying(editor, directory), 10, every=0.002)
    editor.signal(signal.SIGKILL)
    editor.finish(5)
    if not caught:
        print("skipped: kill -9 during the backup (the copy was over before it was seen)")
    else:
        check("editor killed while copying the backup leaves nothing beside slova.dat",
              os.listdir(directory) == ["slova.dat"], repr(os.listdir(directory)))
    editor = session.start_editor(directory, out=session.scratch("kill-backup-out"))
    if editor:
        editor.key("q")
        editor.finish(30)
        session.ended("the next editor ends with status 0", editor, 0)
        names = sorted(os.listdir(directory))
        check("the next editor makes the whole backup and leaves nothing else",
              names == ["slova.dat", "slova.dat~"] and
              os.path.getsize(os.path.join(directory, "slova.dat~")) == 256 << 20, repr(names))
    shutil.rmtree(directory, ignore_errors=True)

# --- A pipe whose reader stops reading ---------------------------------------------------------

def stopped_reader(fifo):
    """A reader of the pipe that reads nothing until asked, with the smallest pipe: some 60
    steps fill it."""
    descriptor = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.fcntl(descriptor, fcntl.F_SETPIPE_SZ, 4096)
    return descriptor


def read_all(descriptor, seconds=15):
    """What the pipe gives until its writer has gone (or SECONDS have)."""
    data = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            chunk = os.read(descriptor, 65536)
        except BlockingIOError:
            time.sleep(0.01)
            continue
        if not chunk:
            break
        data += chunk
    return data


# The editor answers SIGTERM and keys while the pipe is full and ends, its reader having taken
# nothing for 2 s, with one line and status 1; what the reader gets later is whole groups of one
# chained path. A reader that reads again gets the whole drag, and the end is status 0.
for how in ["TERM", "key", "reads again"]:
    directory = session.scratch("stopped-reader-" + how.replace(" ", "-"))
    os.mkfifo(drawn(directory))
    reader = stopped_reader(drawn(directory))
    editor = session.start_windowed(session.editor, "editor", directory)
    if not editor:
        os.close(reader)
        continue
    pointer = Pointer(editor)
    pointer.to(100, 100)
    pointer.press(1)
    zigzag(editor, 150)
    asked = now_ns()
    first = uv(*pointer._screen(100, 100))
    if how == "reads again":
        data = [b""]
        drain = threading.Thread(target=lambda: data.__setitem__(0, read_all(reader)))
        drain.start()
        zigzag(editor, 20, 150)
        last = uv(*pointer._screen(100 + (169 * 37) % 1000, 100 + (169 * 53) % 700))
        pointer.release(1)
        editor.key("q")
        editor.finish(10)
        drain.join(10)
        session.ended("editor whose pipe's reader reads again ends with status 0", editor, 0)
        check("editor whose pipe's reader reads again says nothing", editor.stderr() == "",
              editor.stderr())
        received = data[0]
    else:
        if how == "TERM":
            editor.signal(signal.SIGTERM)
        else:
            editor.key("q")
        editor.finish(10)
        took = (now_ns() - asked) // 1000000
        pointer.release(1)
        session.ended("editor whose pipe's reader stopped ends on %s with status 1 (%d ms)" %
                      (how, took), editor, 1)
        check("editor whose pipe's reader stopped waits for it about 2 s, no longer (%d ms)" %
              took, 1900 <= took < 4500)
        session.told("editor whose pipe's reader stopped says so", editor,
                     "editor: cannot write slova.dat: the reader stopped reading")
        received = read_all(reader)
    os.close(reader)
    try:
        path = read_path(received)
        check("what the reader got is one chained path from the drag's start (%s, %d steps)" %
              (how, len(path) - 1), path[0] == first, repr(path[:3]))
        if how == "reads again":
            check("a reader that reads again gets the drag to its end", path[-1] == last,
                  "ends at %s, the drag at %s" % (path[-1], last))
    except BadFile as why:
        session.bad("what the reader got (%s) is not whole groups: %s" % (how, why),
                    repr(received[-120:]))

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


# Once something writes the pipe, the drawing shows.
directory = session.scratch("viewer-pipe-fed")
os.mkfifo(drawn(directory))
viewer = session.start_viewer(directory, drawing=False)
if viewer:
    # Later: the viewer shows its window and waits, nothing drawn, until the pipe is written.
    check("viewer waiting for a pipe shows its window and nothing in it",
          poll(lambda: (viewer.shot() or Picture(1, 1, b"\1")).lit() == 0, 5))
    descriptor = fifo_writer(drawn(directory))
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
    # The grid shows once the editor waits for a reader: it answers its window only then.
    check("editor waiting for the pipe's reader shows its grid (%s)" % how,
          poll(lambda: editor.screen_colour(10, 5) == (0, 0, 170), 5))
    if how == "key":
        editor.key("q")
    else:
        editor.signal(signal.SIGTERM)
    editor.finish(5)
    session.ended("editor on a pipe nobody reads ends with status 0 on " + how, editor, 0)

session.summary()
