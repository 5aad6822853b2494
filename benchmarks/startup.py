"""Start-up of the real programs on the X server in $DISPLAY: how long from starting a program
until its window is mapped, and its resident size and thread count once it idles.

Usage: startup.py PROGRAM DIR RUNS   (runs PROGRAM in DIR; prints one line of medians)
"""
import ctypes
import os
import select
import statistics
import subprocess
import sys
import time

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]

SUBSTRUCTURE_NOTIFY = 1 << 19
MAP_NOTIFY = 19


class Event(ctypes.Union):  # XEvent: its type, or a XMapEvent
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def wait_for_map(display, deadline):
    """Seconds on the monotonic clock at which some top-level window was mapped, or None."""
    event = Event()
    connection = xlib.XConnectionNumber(display)
    while time.monotonic() < deadline:
        while xlib.XPending(display):
            xlib.XNextEvent(display, ctypes.byref(event))
            if event.type == MAP_NOTIFY:
                return time.monotonic()
        select.select([connection], [], [], max(0.0, deadline - time.monotonic()))
    return None


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def one_run(display, program, directory):
    start = time.monotonic()
    child = subprocess.Popen([program], cwd=directory, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = wait_for_map(display, start + 10)
    time.sleep(1.0)  # idle, its start-up done
    rss_kb = status(child.pid, "VmRSS")
    threads = status(child.pid, "Threads")
    child.terminate()
    child.wait(10)
    return (None if mapped is None else (mapped - start) * 1000), rss_kb / 1024, threads


def main():
    program, directory, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("startup.py: cannot open the X display")
    xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY)
    xlib.XFlush(display)
    results = [one_run(display, program, directory) for _ in range(runs)]
    times = [r[0] for r in results if r[0] is not None]
    if not times:
        sys.exit(f"startup.py: {program} showed no window")
    threads = max(r[2] for r in results)
    print(f"{statistics.median(times):.0f} ms (from {min(times):.0f} to {max(times):.0f}), "
          f"{statistics.median(r[1] for r in results):.1f} MB resident, "
          f"{threads} thread{'' if threads == 1 else 's'}")


if __name__ == "__main__":
    main()
