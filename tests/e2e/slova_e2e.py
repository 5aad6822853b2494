"""The end-to-end tooling: the real programs in a private X server under a real window manager.

A Session owns a scratch directory, an Xvfb and openbox on it, the programs it started (each a
Program) and the count of checks passed and failed. Input is real: xdotool sends XTest key and
pointer events. What a user sees is read back with XGetImage (a Shot) and what the editor keeps
from the stroke file (read_path). Waits poll for what they wait on, with a time limit.

Imported by the suite scripts beside it and by the figure scripts; needs python3, Xvfb, xdotool,
xprop and openbox (Debian's), nothing else.
"""
import atexit
import collections
import ctypes
import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pngread  # noqa: E402  (the tests' PNG reader, one folder up)
from strokefile import group, screen_point, uv  # noqa: E402,F401  (the stroke file, one folder up)

# --- The stroke file ---------------------------------------------------------------------------

RECORD_PATTERN = re.compile(rb"-?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+\r")


class BadFile(Exception):
    pass


def read_steps(data):
    """The steps of stroke file bytes as (start, end) pairs of (u, v) points. Raises BadFile
    unless the bytes are whole groups of four CR LF records, each a step from one point to
    another ("s s e e", "s s e e", "s s s s", "e e e e")."""
    lines = data.split(b"\n")
    if lines[-1] != b"":
        raise BadFile("line %d: not four numbers and CR LF" % len(lines))
    lines.pop()
    if not lines:
        raise BadFile("no steps")
    steps = []
    for number, line in enumerate(lines, 1):
        if not RECORD_PATTERN.fullmatch(line):
            raise BadFile("line %d: not four numbers and CR LF" % number)
    if len(lines) % 4:
        raise BadFile("%d lines, not whole groups" % len(lines))
    for first in range(0, len(lines), 4):
        a, b, c, d = (tuple(int(n) for n in line.split()) for line in lines[first:first + 4])
        start, end = a[:2], a[2:]
        where = "line %d: " % (first + 1)
        if b != a:
            raise BadFile(where + "second record differs from the first")
        if c != start + start:
            raise BadFile(where + "third record is not the start point")
        if d != end + end:
            raise BadFile(where + "fourth record is not the end point")
        if start == end:
            raise BadFile(where + "a step that does not move")
        steps.append((start, end))
    return steps


def read_path(data):
    """The points the pen went through, from stroke file bytes: each step must start where the
    last one ended. Raises BadFile as read_steps does."""
    steps = read_steps(data)
    path = [steps[0][0]]
    for number, (start, end) in enumerate(steps):
        if start != path[-1]:
            raise BadFile("line %d: step starts at %d,%d, the last one ended at %d,%d" %
                          ((number * 4 + 1,) + start + path[-1]))
        path.append(end)
    return path


def along(actual, expected):
    """The pen path went through the expected points in order, perhaps skipping some when two
    moves fell in one pass, and began and ended at the expected ends."""
    if not actual or actual[0] != expected[0] or actual[-1] != expected[-1]:
        return False
    i = 0
    for point in actual:
        while i < len(expected) and expected[i] != point:
            i += 1
        if i == len(expected):
            return False
        i += 1
    return True


def first_run(data):
    """The leading groups of stroke file bytes that chain one into the next: one letter."""
    steps = read_steps(data)
    count = 1
    while count < len(steps) and steps[count][0] == steps[count - 1][1]:
        count += 1
    return b"".join(group(start, end) for start, end in steps[:count])


# --- Pictures ----------------------------------------------------------------------------------


def ramp_index():
    """The viewer's palette entries 1-255 as a window shows them (6-bit components widened to
    8), colour -> the first index that has it."""
    def widen(v):
        return (v << 2) | (v >> 4)

    entries = {}
    for i in range(1, 256):
        if i <= 63:
            c = (0, i, 63 - i)
        elif i <= 126:
            c = (i - 64, 63, 0)
        elif i <= 190:
            c = (63, 190 - i, 0)
        elif i <= 254:
            c = (254 - i, 0, i - 191)
        else:
            c = (0, 0, 63)
        entries.setdefault(tuple(widen(v) for v in c), i)
    return entries


RAMP = ramp_index()


def frames_of_index(index):
    """The first viewer frames (counted from 1) drawn in colour INDEX: the phase falls by half a
    unit a frame from 0 and the index is its integer part's low 8 bits, so index i is frames 2k
    and 2k + 1 with k = (256 - i) mod 256, again every 512 frames."""
    k = (256 - index) % 256
    return [n for n in (2 * k, 2 * k + 1) if n > 0]


class Picture:
    """An RGB picture: WIDTH x HEIGHT, 3 bytes a pixel, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb
        self._counts = None

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def counts(self):
        """Colour -> pixels, black left out."""
        if self._counts is None:
            rgb = self.rgb
            counts = collections.Counter(zip(rgb[0::3], rgb[1::3], rgb[2::3]))
            counts.pop((0, 0, 0), None)
            self._counts = counts
        return self._counts

    def lit(self):
        """The pixels that are not black."""
        return sum(self.counts().values())

    def lit_components(self):
        """The colour components that are not zero."""
        return self.width * self.height * 3 - self.rgb.count(0)

    def colours(self):
        """The colours other than black."""
        return len(self.counts())

    def every_colour(self):
        """The colours shown, black among them when it is."""
        return len(self.counts()) + (self.lit() < self.width * self.height)

    def ramp_index(self):
        """The viewer's colour index of the one colour shown, -1 unless exactly one (an index
        shared by two ramp entries gives the first)."""
        counts = self.counts()
        return RAMP.get(next(iter(counts)), -1) if len(counts) == 1 else -1

    def crop_halved(self, left, top, width, height):
        """The WIDTH x HEIGHT area at (LEFT, TOP), every second pixel of every second row."""
        rows = []
        for y in range(top, top + height, 2):
            row = self.rgb[(y * self.width + left) * 3:(y * self.width + left + width) * 3]
            rows.append(b"".join(row[x:x + 3] for x in range(0, len(row), 6)))
        return b"".join(rows)


def read_png(path):
    """A PNG of 8-bit palette or RGB pixels (what the programs write) as (Picture, colour
    type). Raises ValueError for anything else."""
    width, height, colour_type, pixels = pngread.decode(path)
    if colour_type not in (2, 3):
        raise ValueError("%s: not 8-bit palette or RGB pixels" % path)
    return Picture(width, height, pixels), colour_type


def names_saved(stderr, program, name):
    """Whether a line of STDERR says that PROGRAM saved NAME: "PROGRAM: saved NAME", followed for
    the viewer by the moment the picture shows, " (frame N, view A,B,C,X,Y,Z,T)"."""
    line = re.escape("%s: saved %s" % (program, name))
    return any(re.fullmatch(line + r"( \(frame [0-9]+, view [-0-9,]+\))?", text)
               for text in stderr.splitlines())


# --- Xlib, the little of it the suite needs ----------------------------------------------------

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XFree.argtypes = [ctypes.c_void_p]


class WindowAttributes(ctypes.Structure):  # XWindowAttributes
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Image(ctypes.Structure):  # XImage, up to the functions that free it
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class ClientMessage(ctypes.Structure):  # XClientMessageEvent, padded to the size of an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]


xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(WindowAttributes)]
xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                       ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong)]
xlib.XGetImage.restype = ctypes.POINTER(Image)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(ClientMessage)]
xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                     ctypes.c_ulong]
xlib.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
xlib.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_void_p)]


xlib.XStringToKeysym.restype = ctypes.c_ulong
xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                          ctypes.c_int, ctypes.c_int, ctypes.c_int]
xlib.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]


class ErrorEvent(ctypes.Structure):  # XErrorEvent
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ErrorEvent))
xlib.XSetErrorHandler.argtypes = [ERROR_HANDLER]
xlib.XSetErrorHandler.restype = ctypes.c_void_p
BAD_ACCESS = 10
_last_error = [0]


def _note_error(display, event):
    _last_error[0] = event.contents.error_code
    return 0


# A window that is gone or not shown answers with an error, which the default handler would
# end this process on; the calls below see it as a failed request instead.
_error_handler = ERROR_HANDLER(_note_error)
xlib.XSetErrorHandler(_error_handler)

IS_VIEWABLE = 2
Z_PIXMAP = 2


class Display:
    """A connection to the X server in $DISPLAY."""

    def __init__(self):
        self.handle = xlib.XOpenDisplay(None)
        if not self.handle:
            raise RuntimeError("cannot open the display %s" % os.environ.get("DISPLAY"))
        self.root = xlib.XDefaultRootWindow(self.handle)

    def atom(self, name):
        return xlib.XInternAtom(self.handle, name.encode(), 0)

    def attributes(self, window):
        """The window's attributes, or None when it is gone."""
        attributes = WindowAttributes()
        if not xlib.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        return attributes

    def size(self, window):
        """(width, height), or None when the window is gone."""
        a = self.attributes(window)
        return (a.width, a.height) if a else None

    def viewable(self, window):
        a = self.attributes(window)
        return a is not None and a.map_state == IS_VIEWABLE

    def position(self, window):
        """Where the window's top left corner is on the screen, or None when it is gone."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not xlib.XTranslateCoordinates(self.handle, window, self.root, 0, 0, ctypes.byref(x),
                                          ctypes.byref(y), ctypes.byref(child)):
            return None
        return x.value, y.value

    def shot(self, window, x=0, y=0, width=None, height=None):
        """What the screen shows of the window, all of it or the area given, as a Picture (black
        where it lies off the screen, as a window manager's frame may push it); None when it is
        gone or not shown. Read off the screen, not the window, which X refuses to read where
        it is off the screen."""
        if not self.viewable(window):
            return None
        if width is None:
            width, height = self.size(window)
            width, height = width - x, height - y
        corner = self.position(window)
        if corner is None:
            return None
        left, top = corner[0] + x, corner[1] + y
        screen_width, screen_height = self.size(self.root)
        x0, y0 = max(left, 0), max(top, 0)
        x1, y1 = min(left + width, screen_width), min(top + height, screen_height)
        rgb = bytearray(width * height * 3)
        if x1 <= x0 or y1 <= y0:
            return Picture(width, height, bytes(rgb))
        image = xlib.XGetImage(self.handle, self.root, x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF,
                               Z_PIXMAP)
        if not image:
            return None
        try:
            i = image.contents
            if i.bits_per_pixel != 32 or i.byte_order != 0:
                raise RuntimeError("a %d-bit picture, not 32 bits least significant first" %
                                   i.bits_per_pixel)
            raw = ctypes.string_at(i.data, i.bytes_per_line * i.height)
        finally:
            image.contents.destroy_image(image)
        for row in range(y1 - y0):
            bgrx = raw[row * i.bytes_per_line:row * i.bytes_per_line + (x1 - x0) * 4]
            at = ((y0 - top + row) * width + (x0 - left)) * 3
            line = bytearray(len(bgrx) // 4 * 3)
            line[0::3], line[1::3], line[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
            rgb[at:at + len(line)] = line
        return Picture(width, height, bytes(rgb))

    def key_free(self, name):
        """No other client (the window manager) has the key of that keysym for itself with no
        modifier: a grab of it on the root window is granted (and let go at once)."""
        code = xlib.XKeysymToKeycode(self.handle, xlib.XStringToKeysym(name.encode()))
        xlib.XSync(self.handle, 0)
        _last_error[0] = 0
        xlib.XGrabKey(self.handle, code, 0, self.root, 0, 1, 1)  # both modes asynchronous
        xlib.XSync(self.handle, 0)
        if _last_error[0] == BAD_ACCESS:
            return False
        xlib.XUngrabKey(self.handle, code, 0, self.root)
        xlib.XSync(self.handle, 0)
        return True

    def has_property(self, window, name):
        kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), \
            ctypes.c_ulong()
        data = ctypes.c_void_p()
        xlib.XGetWindowProperty(self.handle, window, self.atom(name), 0, 16, 0, 0,
                                ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count),
                                ctypes.byref(left), ctypes.byref(data))
        if data:
            xlib.XFree(data)
        return kind.value != 0

    def window_manager_caught_up(self, seconds=5):
        """Waits until the window manager has handled every request sent to it before: it
        answers a request for the frame a window of ours would have, in its turn."""
        if not getattr(self, "probe", None):
            self.probe = xlib.XCreateSimpleWindow(self.handle, self.root, 0, 0, 1, 1, 0, 0, 0)
        xlib.XDeleteProperty(self.handle, self.probe, self.atom("_NET_FRAME_EXTENTS"))
        self.ask_window_manager(self.probe, self.atom("_NET_REQUEST_FRAME_EXTENTS"))
        return poll(lambda: self.has_property(self.probe, "_NET_FRAME_EXTENTS"), seconds)

    def ask_window_manager(self, window, message_type, *values):
        """Sends the window manager a request about WINDOW, as a pager or a title bar does."""
        event = ClientMessage(type=33, window=window, format=32, message_type=message_type)
        for n, value in enumerate(values):
            event.l[n] = value
        redirect = (1 << 19) | (1 << 20)  # SubstructureNotify and SubstructureRedirect
        sent = xlib.XSendEvent(self.handle, self.root, 0, redirect, ctypes.byref(event))
        xlib.XSync(self.handle, 0)
        return bool(sent)


# --- Waiting -----------------------------------------------------------------------------------


def read_display(fd, seconds=10):
    """The display number that an X server started with -displayfd writes to `fd`, which is then
    closed: "" when it wrote none, or none within `seconds`."""
    number = b""
    deadline = time.monotonic() + seconds
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(fd)
    return number.decode().strip()


def fifo_writer(fifo, seconds=5):
    """The pipe `fifo` opened for writing (blocking) once its reader has it open; None if nobody
    does within `seconds`."""
    def attempt():
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno != errno.ENXIO:
                raise
            return None
    descriptor = poll(attempt, seconds)
    if descriptor is not None:
        os.set_blocking(descriptor, True)
    return descriptor


def private_x(screen="800x600x24", options=()):
    """An X server of a check's own, which it may stop and kill: (process, display name such as
    ":5"), the name None when the server did not start."""
    read, write = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen,
                                "-nolisten", "tcp", "-noreset", *options], pass_fds=(write,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = read_display(read)
    return process, ":" + number if number else None


def poll(condition, seconds, every=0.02):
    """Calls CONDITION until it returns something true or SECONDS have gone; returns its last
    answer."""
    deadline = time.monotonic() + seconds
    while True:
        answer = condition()
        if answer or time.monotonic() >= deadline:
            return answer
        time.sleep(every)


def now_ns():
    return time.monotonic_ns()


# --- Programs ----------------------------------------------------------------------------------


class Program:
    """A program started in a directory, its stdout and stderr kept in files there (or in OUT)."""

    def __init__(self, session, command, directory, out=None, env=None, ignored=()):
        self.session, self.directory = session, directory
        out = out or directory
        self.started_ns = now_ns()  # before it starts: no frame of it is older
        self.stdout_path = os.path.join(out, "stdout")
        self.stderr_path = os.path.join(out, "stderr")
        with open(self.stdout_path, "wb") as stdout, open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL,
                                            stdout=stdout, stderr=stderr, env=env,
                                            preexec_fn=lambda: session.child_signals(ignored))
        self.pid = self.process.pid
        self.window = None
        self.name = os.path.basename(command[0])
        self.status = None
        session.started.append(self)

    def alive(self):
        return self.process.poll() is None

    def finish(self, seconds):
        """Waits that long for it to end, else kills it; returns and keeps its status ("hung"
        when it had to be killed)."""
        try:
            self.status = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.status = "hung"
        if self in self.session.started:
            self.session.started.remove(self)
        return self.status

    def signal(self, number):
        if self.alive():
            os.kill(self.pid, number)

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def cpu_ticks(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime and stime

    def cpu_share(self, seconds):
        """The percent of one core it used over that time."""
        a, t0 = self.cpu_ticks(), now_ns()
        time.sleep(seconds)
        b, t1 = self.cpu_ticks(), now_ns()
        return (b - a) * 100.0 / os.sysconf("SC_CLK_TCK") / ((t1 - t0) / 1e9)

    # -- Its window --

    def size(self):
        return self.session.display.size(self.window)

    def shot(self):
        return self.session.display.shot(self.window)

    def screen_mapping(self):
        """(scale, left, top): the window shows the 640x480 screen at SCALE from window pixel
        (LEFT, TOP), as large as fits, centred."""
        width, height = self.size()
        scale = min(width / 640, height / 480)
        return scale, (width - 640 * scale) / 2, (height - 480 * scale) / 2

    def window_pixel(self, x, y):
        """The window pixel in the middle of screen pixel (x, y)."""
        scale, left, top = self.screen_mapping()
        return int(left + (x + 0.5) * scale), int(top + (y + 0.5) * scale)

    def screen_colour(self, x, y):
        """The colour the window shows at screen pixel (x, y), or None when unreadable."""
        wx, wy = self.window_pixel(x, y)
        picture = self.session.display.shot(self.window, wx, wy, 1, 1)
        return picture.pixel(0, 0) if picture else None

    def key(self, *keys, delay=None):
        command = ["key"] + (["--delay", str(delay)] if delay is not None else []) + list(keys)
        self.session.xdotool(*command)

    def focus(self):
        """Gives the window the keyboard focus and waits until it has it (the window manager
        may move the focus as it settles, so it is given again until it holds)."""
        def focused():
            answer = self.session.xdotool("getwindowfocus", capture=True).strip()
            return answer == str(self.window)
        for _ in range(5):
            self.session.xdotool("windowfocus", str(self.window), quiet=True)
            if poll(focused, 0.5):
                return True
        return False

    def close(self):
        """Asks the window manager to close the window, as its close button does."""
        d = self.session.display
        d.ask_window_manager(self.window, d.atom("_NET_CLOSE_WINDOW"), 0, 2)  # 2: as a user

    def title(self):
        return self.session.xdotool("getwindowname", str(self.window), capture=True).strip()


class Pointer:
    """The pointer over a program's window, in window pixels, and its buttons. A step the
    program must see on a pass of its own waits until it shows: a move with only the left
    button down until the picture changes between the two points, the editor's line drawn.
    What shows nothing (a press, a release, a move that draws nothing new) is held for one
    pass, as a user holds it: nothing shows when the editor has seen it."""

    PASS = 0.1  # seconds: more than one pass of the editor's loop

    def __init__(self, program):
        self.program = program
        self.session = program.session
        self.at = None
        self.down = set()

    def _screen(self, x, y):
        scale, left, top = self.program.screen_mapping()
        sx = min(max(int((x - left) // scale), 0), 639)
        sy = min(max(int((y - top) // scale), 0), 479)
        return sx, sy

    def _box(self, a, b):
        """What the window shows of the screen's rectangle with corners A and B."""
        (ax, ay), (bx, by) = self.program.window_pixel(*a), self.program.window_pixel(*b)
        x, y = min(ax, bx), min(ay, by)
        return self.session.display.shot(self.program.window, x, y, abs(ax - bx) + 1,
                                         abs(ay - by) + 1)

    def to(self, x, y):
        drawing = self.at is not None and self.down == {1}
        if drawing:
            a, b = self._screen(*self.at), self._screen(x, y)
            before = self._box(a, b)
        self.session.xdotool("mousemove", "--window", str(self.program.window), str(x), str(y))
        self.at = (x, y)
        if drawing and before is not None and a != b and before.rgb.count(255) != len(before.rgb):
            poll(lambda: (self._box(a, b) or before).rgb != before.rgb, 1)
        else:
            time.sleep(self.PASS)

    def mark(self, x, y):
        """Moves the pointer, no button held, onto screen pixel (X, Y) of a grid line of the
        editor that the pointer has not been on, and waits until the window shows it black, as
        a pass of the editor leaves it: the editor has then taken in everything sent before
        (its input comes in order) and goes on. True once it shows."""
        assert not self.down, "a move with a button held draws"
        if self.program.screen_colour(x, y) in (None, (0, 0, 0)):
            return False
        wx, wy = self.program.window_pixel(x, y)
        self.session.xdotool("mousemove", "--window", str(self.program.window), str(wx), str(wy))
        self.at = (wx, wy)
        return poll(lambda: self.program.screen_colour(x, y) == (0, 0, 0), 5)

    def press(self, button):
        self.session.xdotool("mousedown", str(button))
        self.down.add(button)
        time.sleep(self.PASS)

    def release(self, button):
        self.session.xdotool("mouseup", str(button))
        self.down.discard(button)
        time.sleep(self.PASS)

    def replay(self, data):
        """Draws the steps of stroke file bytes as a user would: a left drag along each run of
        chained steps, the right button held to move the pen to where the next run starts."""
        scale, left, top = self.program.screen_mapping()

        def window(point):
            x, y = screen_point(point)
            return int(left + x * scale), int(top + y * scale)

        last = None
        for start, end in read_steps(data):
            if last is None:
                self.to(*window(start))
                self.press(1)
            elif start != last:
                self.release(1)
                self.press(3)
                self.to(*window(start))
                self.release(3)
                self.press(1)
            self.to(*window(end))
            last = end
        self.release(1)


WHITE = (255, 255, 255)


# --- The session -------------------------------------------------------------------------------


# An openbox configuration that binds no keys; everything else is openbox's own default.
NO_KEYS = ('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
           '<keyboard/></openbox_config>\n')


class ViewerFrames:
    """The viewer's frames of a stroke file as render draws them, and whether a window shows one
    exactly."""

    def __init__(self, session, render, strokes):
        self.session, self.render, self.strokes = session, render, strokes
        self.rendered = {}

    def picture(self, frame):
        """render's picture of the viewer's frame FRAME (640x480)."""
        if frame not in self.rendered:
            out = os.path.join(self.session.scratch("frames"), "frame-%d.png" % frame)
            subprocess.run([self.render, "--first", str(frame), "--frames", "1", "-o", out,
                            self.strokes], check=True, stdout=subprocess.DEVNULL)
            self.rendered[frame] = read_png(out)[0]
        return self.rendered[frame]

    @staticmethod
    def letterboxed(picture, width, height):
        """PICTURE as a window of WIDTH x HEIGHT shows it: the largest 4:3 area that fits,
        centred, each window pixel the screen pixel it falls in, black around it."""
        if width * 480 <= height * 640:
            box_w, box_h = width, max(1, width * 480 // 640)
        else:
            box_w, box_h = max(1, height * 640 // 480), height
        left, top = (width - box_w) // 2, (height - box_h) // 2
        columns = [x * 640 // box_w for x in range(box_w)]
        rgb = bytearray(width * height * 3)
        source = picture.rgb
        for y in range(box_h):
            row = y * 480 // box_h * 640
            line = b"".join(source[(row + c) * 3:(row + c) * 3 + 3] for c in columns)
            at = ((top + y) * width + left) * 3
            rgb[at:at + len(line)] = line
        return Picture(width, height, bytes(rgb))

    @staticmethod
    def candidates(picture, started_ns):
        """The frames a picture can be: its colour index gives the pair modulo 512 frames, and
        at most 75 frames a second (frames are paced to 60, at most a fifth early) can have been
        drawn since the program started."""
        index = picture.ramp_index()
        if index < 1:
            return []
        most = 75 * (now_ns() - started_ns) / 1e9 + 2
        return [n + 512 * k for k in range(int(most // 512) + 1) for n in frames_of_index(index)
                if n + 512 * k <= most]

    def shown(self, started_ns, window, size, seconds=8):
        """Waits for a picture of WINDOW, of SIZE, that is exactly the viewer's frame at that
        size, the frame known from its colour and the time since STARTED_NS; a picture of a fair
        size of the figure (the pulse starts it as a dot). Returns (matched, what was seen)."""
        seen = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            shot = self.session.display.shot(window)
            if shot is None or (shot.width, shot.height) != size or shot.lit() < 500:
                time.sleep(0.05)
                continue
            frames = self.candidates(shot, started_ns)
            for frame in frames:
                if self.letterboxed(self.picture(frame), *size).rgb == shot.rgb:
                    return True, "frame %d" % frame
            seen.append("%d lit, frames %s" % (shot.lit(), frames))
            time.sleep(0.1)
        return False, "; ".join(seen[-5:]) or "no picture of the figure"


class Session:
    """One run of checks: counts and reports them, owns a scratch directory and, unless told
    otherwise, an X server of SCREEN size with openbox on it in its default configuration."""

    def __init__(self, viewer=None, editor=None, screen="1280x1024", display=True,
                 window_manager=True, quiet=False, server_options=()):
        self.viewer = os.path.realpath(viewer) if viewer else None
        self.editor = os.path.realpath(editor) if editor else None
        self.passed = self.failed = 0
        self.started = []
        self.work = tempfile.mkdtemp()
        self.xvfb = self.openbox = self.display = None
        self.quiet = quiet
        atexit.register(self.cleanup)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
        signal.signal(signal.SIGHUP, lambda *_: sys.exit(130))
        programs = [p for p in (self.viewer, self.editor) if p]
        # In a sanitizer build the window system's libraries leave blocks unfreed at exit that
        # would turn every exit status into a leak report (the unit tests check the programs'
        # own code for leaks); such a build also runs too slowly for a processor budget.
        self.instrumented = any(b"__asan_init" in open(p, "rb").read() for p in programs)
        if self.instrumented:
            extra = os.environ.get("ASAN_OPTIONS")
            os.environ["ASAN_OPTIONS"] = "detect_leaks=0" + (":" + extra if extra else "")
        if display:
            self.start_x(screen, server_options)
            if window_manager:
                self.start_openbox()

    # -- Reporting --

    def ok(self, what):
        print("ok: " + what, flush=True)
        self.passed += 1

    def bad(self, what, detail=""):
        print("FAIL: " + what, flush=True)
        for line in detail.splitlines()[:20]:
            print("  " + line)
        self.failed += 1

    def check(self, what, passed, detail=""):
        if passed:
            self.ok(what)
        else:
            self.bad(what, detail)
        return bool(passed)

    def ended(self, what, program, status):
        """The program finished with that status."""
        if program.status == status:
            self.ok(what)
        else:
            self.bad("%s: status %s, expected %s; its stderr:" % (what, program.status, status),
                     program.stderr())

    def told(self, what, program, text):
        """The program's stderr is exactly TEXT (one line)."""
        said = program.stderr()
        self.check(what, said.rstrip("\n") == text,
                   "stderr was:\n" + said)

    def check_path(self, what, path, expected):
        """The stroke file at PATH is well formed and its pen path follows EXPECTED."""
        data = open(path, "rb").read()
        try:
            actual = read_path(data)
        except BadFile as why:
            self.bad("%s: slova.dat %s" % (what, why), repr(data.split(b"\n")[:12]))
            return
        self.check(what, along(actual, expected),
                   "pen went through %s, expected %s" % (actual, expected))

    def whole(self, what, path):
        """The stroke file is whole groups of chained steps, or empty."""
        data = open(path, "rb").read() if os.path.exists(path) else b""
        if not data:
            self.ok(what + " (empty)")
            return
        try:
            self.ok("%s (%d steps)" % (what, len(read_path(data)) - 1))
        except BadFile as why:
            self.bad("%s: slova.dat %s" % (what, why), repr(data[-120:]))

    def light(self, name, program):
        """It uses well under one core (60%) over 2 s."""
        if self.instrumented:
            print("skipped: %s's processor use in a sanitizer build" % name)
            return
        share = int(program.cpu_share(2))
        self.check("%s uses under 60%% of a core (used %d%%)" % (name, share), share < 60)

    def summary(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        self.cleanup()
        sys.exit(0 if self.failed == 0 else 1)

    def give_up(self, why, detail=""):
        self.bad(why, detail)
        self.summary()

    # -- Scratch, processes --

    def scratch(self, name):
        directory = os.path.join(self.work, name)
        os.makedirs(directory, exist_ok=True)
        return directory

    @staticmethod
    def child_signals(ignored=()):
        # The programs start with the signals as a shell leaves them, IGNORED ignored.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(number, signal.SIG_DFL)
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)

    def cleanup(self):
        if not os.path.isdir(self.work):
            return
        for program in list(self.started):
            if program.alive():
                program.process.kill()
            program.process.wait()
        self.started = []
        for helper in (self.openbox, self.xvfb):
            if helper and helper.poll() is None:
                helper.terminate()
                try:
                    helper.wait(5)
                except subprocess.TimeoutExpired:
                    helper.kill()
        if self.display:
            self.display = None
        shutil.rmtree(self.work, ignore_errors=True)

    def xdotool(self, *arguments, capture=False, quiet=False):
        result = subprocess.run(["xdotool"] + list(arguments), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL if quiet or capture else None)
        return result.stdout.decode() if capture else result.returncode == 0

    def start(self, program, directory, command=None, out=None, env=None, ignored=()):
        return Program(self, command or [program], directory, out, env, ignored)

    def move_through(self, window, moves, every, wait=True):
        """Moves the pointer over WINDOW through MOVES, (x, y) window pixels, one every EVERY
        seconds; in the background unless WAIT. Returns the xdotool process (which goes on,
        saying nothing, after the window has gone)."""
        script = "".join("mousemove --window %d %d %d sleep %g\n" % (window, x, y, every)
                         for x, y in moves)
        mover = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        mover.stdin.write(script.encode())
        mover.stdin.close()
        if wait:
            mover.wait()
        return mover

    def window_of(self, program, title, seconds=10):
        """Waits for a visible window of that title, the program's; returns it or None."""
        def find():
            found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title,
                                 capture=True).split()
            return int(found[0]) if found else None
        program.window = poll(find, seconds, every=0.05)
        return program.window

    def start_windowed(self, path, title, directory, command=None, out=None, ignored=()):
        """Runs it in DIRECTORY and waits for its window, which it then gives the keyboard
        focus; returns it, or None (after a failed check) when no window came."""
        program = self.start(path, directory, command, out, ignored=ignored)
        if not self.window_of(program, title):
            self.bad("%s window did not appear" % title, program.stderr() if not program.alive()
                     else "")
            program.process.kill()
            program.finish(1)
            return None
        program.name = title
        program.focus()
        return program

    def start_editor(self, directory, command=None, out=None, ignored=()):
        """The editor, once it has its stroke file open and shows its grid."""
        editor = self.start_windowed(self.editor, "editor", directory, command, out, ignored)
        if editor is None:
            return None
        poll(lambda: os.path.exists(os.path.join(directory, "slova.dat")), 5)
        # The grid shows once the editor has started its loop: screen pixel (10, 5) is blue.
        poll(lambda: editor.screen_colour(10, 5) == (0, 0, 170), 5)
        return editor

    def start_viewer(self, directory, drawing=True):
        """The viewer, once it shows its drawing (when DRAWING) or has its window."""
        viewer = self.start_windowed(self.viewer, "viewer", directory)
        if viewer and drawing:
            poll(lambda: (viewer.shot() or Picture(0, 0, b"")).lit() > 0, 5, every=0.05)
        return viewer

    # -- The X server and the window manager --

    def start_x(self, screen, options=()):
        read, write = os.pipe()
        log = open(os.path.join(self.work, "xvfb.log"), "wb")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", screen + "x24", "-nolisten",
             "tcp", "-noreset", *options], pass_fds=(write,), stdout=log, stderr=log)
        os.close(write)
        number = read_display(read)
        if not number:
            self.give_up("Xvfb did not start:", open(log.name).read())
        os.environ["DISPLAY"] = ":" + number
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            os.environ.pop(name, None)
        if not self.quiet:
            print("X server on " + os.environ["DISPLAY"], flush=True)
        self.display = Display()

    def root_property(self, name):
        result = subprocess.run(["xprop", "-root", name], capture_output=True, text=True)
        found = result.returncode == 0 and ("=" in result.stdout or "#" in result.stdout)
        return result.stdout if found else ""

    def start_openbox(self):
        """Openbox with no user configuration: it reads its system-wide default, which runs a
        screenshot tool on Print Screen. A stand-in for that tool notes that it ran (a missing
        one would open a dialog that takes the keyboard focus)."""
        home = self.scratch("home")
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        tools = self.scratch("bin")
        self.screenshot_tool_ran = os.path.join(self.work, "screenshot-tool-ran")
        with open(os.path.join(tools, "scrot"), "w") as f:
            f.write('#!/bin/sh\ntouch "%s"\n' % self.screenshot_tool_ran)
        os.chmod(os.path.join(tools, "scrot"), 0o755)
        os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.openbox_env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"])
        log = open(os.path.join(self.work, "openbox.log"), "ab")
        self.openbox = subprocess.Popen(["openbox", "--sm-disable"],
                                        env=self.openbox_env, stdout=log, stderr=log,
                                        stdin=subprocess.DEVNULL)
        if not poll(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"), 10, every=0.05):
            self.give_up("openbox did not start:", open(log.name).read())

    def openbox_keys(self, bound):
        """Has openbox read its configuration again: its default, which binds Print Screen, or
        one that binds no keys at all. Waits until Print Screen is bound, or free, to match."""
        path = os.path.join(os.environ["XDG_CONFIG_HOME"], "openbox", "rc.xml")
        if bound:
            os.remove(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(NO_KEYS)
        subprocess.run(["openbox", "--reconfigure"], env=self.openbox_env)
        # Openbox lets go of Print Screen while it reads the configuration without keys; a
        # request sent after that is answered once it has read it all. Print Screen is not
        # grabbed on the way back, where the grab could take it from under openbox.
        done = bound or poll(lambda: self.display.key_free("Print"), 5)
        if not (done and self.display.window_manager_caught_up() and
                self.display.window_manager_caught_up()):
            self.bad("openbox did not take up its configuration")
