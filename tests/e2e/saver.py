#!/usr/bin/python3
"""saver in a private X server with no window manager: drawn into a plain window named by its id
(the viewer's frame at that window's size, through a resize, until the window is destroyed),
ended cleanly by the window's end or SIGTERM at any moment of its start, leaving the window as
it found it, into the root window until SIGTERM, refused a window that does not exist, has no
pixels, indexes a colour map or is covered by its children, ended with status 3 by its server's
loss, sharing memory with the server that only this user can reach, and run by Debian's
xscreensaver, by an unprivileged user, from the hack description
the package installs.

Usage: saver.py SAVER RENDER SAMPLES_DIR
"""
import ctypes
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree

from slova_e2e import Program, Session, ViewerFrames, now_ns, poll, private_x, xlib

if len(sys.argv) != 4:
    sys.exit("usage: %s SAVER RENDER SAMPLES_DIR" % sys.argv[0])
saver = os.path.realpath(sys.argv[1])
render = os.path.realpath(sys.argv[2])
sample = os.path.join(os.path.realpath(sys.argv[3]), "slova.dat")
session = Session(saver, screen="1024x768", window_manager=False)
display = session.display
check = session.check

xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XCreateWindow.restype = ctypes.c_ulong
xlib.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
INPUT_ONLY = 2
DESCRIPTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                           "slova-saver.xml")
WHITE_PIXEL = 0xFFFFFF


def plain_window(x, y, width, height):
    """A mapped window of ours on the root window, white, that no window manager handles."""
    window = xlib.XCreateSimpleWindow(display.handle, display.root, x, y, width, height, 0, 0,
                                      WHITE_PIXEL)
    xlib.XMapWindow(display.handle, window)
    xlib.XSync(display.handle, 0)
    poll(lambda: display.viewable(window), 5)
    return window


# --- The viewer's frame, as a window of a given size shows it ----------------------------------

frames = ViewerFrames(session, render, sample)


def start_saver(arguments, directory):
    return session.start(saver, directory, [saver] + arguments)


def connected(program):
    """Waits, checking as fast as it can, until PROGRAM holds a socket (its first connection to
    the X server); False if it ended first."""
    fds = "/proc/%d/fd" % program.pid
    while program.alive():
        try:
            if any(os.readlink(os.path.join(fds, fd)).startswith("socket:")
                   for fd in os.listdir(fds)):
                return True
        except OSError:
            pass
    return False


def properties(window):
    return subprocess.run(["xprop", "-id", str(window)], capture_output=True).stdout


# --- A plain window named by its id ------------------------------------------------------------

directory = session.scratch("window")
shutil.copy(sample, os.path.join(directory, "slova.dat"))
window = plain_window(100, 50, 800, 500)
program = start_saver(["--window-id", "0x%x" % window], directory)
matched, detail = frames.shown(program.started_ns, window, (800, 500))
check("saver --window-id shows the viewer's frame at the window's 800x500 (%s)" % detail,
      matched, program.stderr())


def segment_modes(pid):
    """The modes of the System V segments PID made (0o1000: marked for removal), and of the
    memory it maps from descriptors."""
    with open("/proc/sysvipc/shm") as table:
        made = [int(f[2], 8) for f in (line.split() for line in table.readlines()[1:])
                if int(f[4]) == pid]
    with open("/proc/%d/maps" % pid) as maps:
        spans = [line.split()[0] for line in maps if "/memfd:" in line or "SYSV" in line]
    mapped = [os.stat("/proc/%d/map_files/%s" % (pid, span)).st_mode & 0o777 for span in spans]
    return made, mapped


made, mapped = segment_modes(program.pid)
check("saver's memory shared with the server is this user's only (segments %s, mapped %s)" %
      (["%o" % m for m in made], ["%o" % m for m in mapped]),
      mapped and all(m == 0o1600 for m in made) and all(m == 0o600 for m in mapped))
check("saver leaves the window where it is, at its size",
      display.size(window) == (800, 500) and display.position(window) == (100, 50),
      "it is %s at %s" % (display.size(window), display.position(window)))
# Keys typed into the window are its owner's: '+' would thicken the viewer's figure and Esc end
# it, but saver goes on drawing the viewer's frames as they are with no key pressed.
session.xdotool("windowfocus", "--sync", str(window), quiet=True)
session.xdotool("key", *["plus"] * 10 + ["Escape", "q"], quiet=True)
matched, detail = frames.shown(program.started_ns, window, (800, 500))
check("saver takes no keys: after '+', Esc and q it still shows the viewer's frame (%s)" % detail,
      matched and program.alive())
xlib.XResizeWindow(display.handle, window, 400, 700)
xlib.XSync(display.handle, 0)
matched, detail = frames.shown(program.started_ns, window, (400, 700))
check("saver follows the window to 400x700, bars above and below (%s)" % detail, matched)
xlib.XDestroyWindow(display.handle, window)
xlib.XSync(display.handle, 0)
program.finish(5)
session.ended("saver ends with status 0 when its window is destroyed", program, 0)

# The window's owner may destroy it, and the screensaver send SIGTERM, at any moment of saver's
# start: from its first connection to the server, through SDL taking up the window, to the first
# frames. Each ends it with status 0 and nothing said. (A window destroyed before saver first
# asks about it, within a millisecond of that connection, is no window: status 1.)
for action, delays in (("window destroyed", (0.005, 0.01, 0.02, 0.03, 0.05)),
                       ("SIGTERM", (0, 0.005, 0.01, 0.02, 0.03, 0.05))):
    for delay in delays:
        window = plain_window(100, 50, 320, 240)
        program = start_saver(["--window-id", "0x%x" % window], directory)
        reached = connected(program)
        time.sleep(delay)
        if action == "SIGTERM":
            program.signal(signal.SIGTERM)
        else:
            xlib.XDestroyWindow(display.handle, window)
            xlib.XSync(display.handle, 0)
        program.finish(5)
        what = "saver, %s %g ms after its first connection," % (action, delay * 1000)
        session.ended(what + " ends with status 0", program, 0)
        check(what + " says nothing", reached and program.stderr() == "", program.stderr())
        if action == "SIGTERM":
            xlib.XDestroyWindow(display.handle, window)
            xlib.XSync(display.handle, 0)

# A window saver drew into is left as it was found: no property of it added or changed.
window = plain_window(100, 50, 320, 240)
before = properties(window)
program = start_saver(["--window-id", "0x%x" % window], directory)
matched, detail = frames.shown(program.started_ns, window, (320, 240))
check("saver draws into a 320x240 window (%s)" % detail, matched, program.stderr())
program.signal(signal.SIGTERM)
program.finish(5)
session.ended("saver --window-id ends with status 0 on SIGTERM", program, 0)
after = properties(window)
check("saver leaves the window's properties as they were", after == before,
      "before:\n%s\nafter:\n%s" % (before.decode(errors="replace"),
                                     after.decode(errors="replace")))
xlib.XDestroyWindow(display.handle, window)
input_only = xlib.XCreateWindow(display.handle, display.root, 0, 0, 50, 50, 0, 0, INPUT_ONLY,
                                None, 0, None)
xlib.XMapWindow(display.handle, input_only)
xlib.XSync(display.handle, 0)

# A window id that names no window, or is no id at all, a window with no pixels and a drawing
# that cannot be read (an empty name is the name of no file) end the program with status 1 and
# the reason.
for arguments, said in (
        (["--window-id", "0x7fffff0"],
         "saver: no window 0x7fffff0 on the display %s" % os.environ["DISPLAY"]),
        (["--window-id", "12zz"],
         "saver: --window-id 12zz: not a window id (0x and hex digits, or decimal, not 0)"),
        (["--window-id", "0x%x" % input_only],
         "saver: the window 0x%x is input-only: it has no pixels to draw into" % input_only),
        (["--root", "nothere.dat"], "saver: cannot open nothere.dat: No such file or directory"),
        (["--root", ""], "saver: cannot open : No such file or directory")):
    program = start_saver(arguments, directory)
    program.finish(5)
    what = "saver " + " ".join(arguments)
    session.ended(what + " ends with status 1", program, 1)
    session.told(what + " says why", program, said)

# A window it cannot draw correctly is refused with the reason, status 1: one whose pixels index
# a colour map (the root window of a server of 8 bits, PseudoColor or StaticColor), and the
# top-level window of a toolkit's program, which its widgets' windows cover.
for depth, options, name in ((8, (), "PseudoColor"), (8, ("-cc", "2"), "StaticColor"),
                             (8, ("-cc", "0"), "StaticGray")):
    other, other_display = private_x("320x240x%d" % depth, options)
    program = Program(session, [saver, "--root"], directory,
                      env=dict(os.environ, DISPLAY=other_display))
    program.finish(5)
    what = "saver --root on a %d-bit %s server" % (depth, name)
    session.ended(what + " ends with status 1", program, 1)
    root = subprocess.run(["xwininfo", "-root", "-display", other_display], capture_output=True,
                          text=True).stdout
    window = root.split("Window id: ")[1].split()[0] if "Window id: " in root else "?"
    session.told(what + " says why", program,
                 "saver: the window %s has a %s visual of 8 bits: only TrueColor and "
                 "DirectColor windows can be drawn into" % (window, name))
    other.kill()
    other.wait()

# The server's loss, while saver draws on it, is status 3 with one line.
other, other_display = private_x("320x240x24")
program = Program(session, [saver, "--root"], directory,
                  env=dict(os.environ, DISPLAY=other_display))
connected(program)
time.sleep(1)
other.kill()
other.wait()
program.finish(5)
session.ended("saver whose X server goes away ends with status 3", program, 3)
session.told("saver whose X server goes away says so", program,
             "saver: the connection to the display was lost")

toolkit = subprocess.Popen(["xmessage", "-title", "slova-covered", "-geometry", "300x200+0+0",
                            "a toolkit's window"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
found = poll(lambda: session.xdotool("search", "--onlyvisible", "--name", "^slova-covered$",
                                     capture=True).split(), 10)
if found:
    top = int(found[0])
    program = start_saver(["--window-id", str(top)], directory)
    program.finish(5)
    session.ended("saver on a toolkit's top-level window ends with status 1", program, 1)
    session.told("saver on a toolkit's top-level window says it is covered", program,
                 "saver: the window 0x%x is covered by its child windows: nothing drawn into it "
                 "would show (give the id of the child that shows, or of a window without "
                 "children)" % top)
else:
    session.bad("xmessage's window did not appear")
toolkit.kill()
toolkit.wait()

# --- The root window ---------------------------------------------------------------------------

program = start_saver(["--root"], directory)
matched, detail = frames.shown(program.started_ns, display.root, (1024, 768))
check("saver --root shows the viewer's frame on the whole 1024x768 screen (%s)" % detail,
      matched, program.stderr())
program.signal(signal.SIGTERM)
program.finish(5)
session.ended("saver --root ends with status 0 on SIGTERM", program, 0)

# --- A hack of the screensaver -----------------------------------------------------------------

# The screensaver refuses to run as root, so as root it runs as nobody, from a folder of its own
# laid out as an installation (the program in bin/, the sample in share/slova/) and a home with
# the screensaver's settings, which list only this hack, with the command line its settings
# program makes from the hack description: the description's name, found on the PATH, and its
# arguments. The home holds no drawing, so it shows the installed sample.
CONFIG = """\
mode: one
selected: 0
timeout: 1:00:00
lock: False
splash: False
fade: False
unfade: False
dpmsEnabled: False
grabDesktopImages: False
programs: "%s" %s \\n
"""


def described_command():
    """The hack description's label and command line: its name, then its command arguments
    (the description has no options, whose defaults would add none)."""
    hack = xml.etree.ElementTree.parse(DESCRIPTION).getroot()
    arguments = [element.get("arg") for element in hack.iter("command")]
    return hack.get("_label"), " ".join([hack.get("name")] + arguments)


def run_as(user):
    if os.geteuid() != 0:
        return {}
    return dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])


def screensaver():
    if not shutil.which("xscreensaver") or not shutil.which("xscreensaver-command"):
        print("skipped: saver as a screensaver's hack: xscreensaver is not installed")
        return
    try:
        user = pwd.getpwnam("nobody") if os.geteuid() == 0 else pwd.getpwuid(os.geteuid())
    except KeyError:
        print("skipped: saver as a screensaver's hack: no user 'nobody' to run xscreensaver as")
        return
    base = tempfile.mkdtemp(prefix="saver-hack-")
    try:
        os.chmod(base, 0o755)
        label, command_line = described_command()
        program_copy = os.path.join(base, "bin", command_line.split()[0])
        drawing = os.path.join(base, "share", "slova", "slova.dat")
        for path, source, mode in ((program_copy, saver, 0o755), (drawing, sample, 0o644)):
            os.makedirs(os.path.dirname(path), mode=0o755, exist_ok=True)
            shutil.copy(source, path)
            os.chmod(path, mode)
        home = os.path.join(base, "home")
        os.mkdir(home)
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write(CONFIG % (label, command_line))
        os.chown(home, user.pw_uid, user.pw_gid)
        os.chown(os.path.join(home, ".xscreensaver"), user.pw_uid, user.pw_gid)
        env = {"PATH": os.path.join(base, "bin") + ":/usr/bin:/bin", "HOME": home, "DISPLAY": os.environ["DISPLAY"],
               "USER": user.pw_name, "LOGNAME": user.pw_name}
        if "ASAN_OPTIONS" in os.environ:
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
        log_path = os.path.join(base, "xscreensaver.log")
        with open(log_path, "wb") as log:
            daemon = subprocess.Popen(["xscreensaver", "-no-splash"], cwd=home, env=env,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                      **run_as(user))

        def command(*arguments):
            return subprocess.run(["xscreensaver-command"] + list(arguments), cwd=home, env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  **run_as(user)).returncode == 0

        def log_text():
            with open(log_path, "rb") as f:
                return f.read().decode(errors="replace")

        try:
            if not check("xscreensaver runs as %s" % user.pw_name,
                         poll(lambda: daemon.poll() is None and command("-version"), 10,
                              every=0.2), log_text()):
                return
            activated = now_ns()
            check("xscreensaver-command -activate is taken", command("-activate"))
            # The hack starts after the activation: no more frames than that allows are drawn.
            matched, detail = frames.shown(activated, display.root, (1024, 768), 10)
            check("the screensaver shows the viewer's frame on the whole screen (%s, %d ms "
                  "from -activate)" % (detail, (now_ns() - activated) // 1000000), matched,
                  log_text())
        finally:
            command("-exit")
            try:
                daemon.wait(10)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
    finally:
        shutil.rmtree(base, ignore_errors=True)


screensaver()
session.summary()
