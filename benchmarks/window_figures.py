#!/usr/bin/python3
"""Figures of the real programs in a private X server: the viewer's frames per second with a full
stroke table (read off the colour index, which falls by one every two frames), and the share of
one core used by the editor idle and by the viewer animating, and by the X server meanwhile
(from /proc), at each window size.

Usage: window_figures.py VIEWER EDITOR [SECONDS]   (a release build; prints, asserts nothing)
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from slova_e2e import Session, group, now_ns  # noqa: E402


def full_table():
    """1249 steps of a slow zigzag, each starting where the last one ended; with the group the
    loader adds after the final line break the table holds exactly 5000 records."""
    steps, pen = [], (320, 240)
    for i in range(1249):
        point = (320 + (i % 97) * 2 - 97, 240 + i // 97 * 9 - 60)
        steps.append(group((300 - pen[0], pen[1] - 100), (300 - point[0], point[1] - 100)))
        pen = point
    return b"".join(steps)


# The viewer's processor share at 60 frames/s with a full table, in the doubled window.
GOAL = ("1280x960", 2)


def cpu_ns(pid):
    """The processor time the process's threads have used, in ns (the scheduler's own count,
    finer than the clock ticks of /proc/PID/stat)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return total


def cpu_shares(pids, seconds):
    """The percent of one core each process used over that time."""
    before, t0 = [cpu_ns(p) for p in pids], now_ns()
    time.sleep(seconds)
    after, t1 = [cpu_ns(p) for p in pids], now_ns()
    return [(b - a) * 100.0 / (t1 - t0) for a, b in zip(before, after)]


def index_now(viewer):
    """(colour index, the middle of the shot in ns); a frame drawn in index 0 is all black, so
    it tries again. None when five tries read no index."""
    for _ in range(5):
        before = now_ns()
        picture = viewer.shot()
        at = (before + now_ns()) // 2
        index = picture.ramp_index() if picture else -1
        if index > 0:
            return index, at
    return None


def run_one(screen, viewer_path, editor_path, seconds):
    session = Session(viewer_path, editor_path, screen=screen, window_manager=False, quiet=True)
    directory = session.scratch("full")
    with open(os.path.join(directory, "slova.dat"), "wb") as f:
        f.write(full_table())
    viewer = session.start_viewer(directory, drawing=False)
    if not viewer:
        return
    time.sleep(1)
    size = "%dx%d" % viewer.size()
    first = index_now(viewer)
    share, server = cpu_shares([viewer.pid, session.xvfb.pid], seconds)
    last = index_now(viewer)
    if first and last:
        # The index can wrap once in a few seconds (it steps down through 255 values).
        frames = (first[0] - last[0] + 256) % 256 * 2
        rate = frames / ((last[1] - first[1]) / 1e9)
        goal = " (goal: at most %g%%)" % GOAL[1] if size == GOAL[0] else ""
        print("viewer, %s window: %.1f frames/s, %.2f%% of a core%s, %.3f ms a frame; the X "
              "server meanwhile %.2f%% of a core, %.3f ms a frame" %
              (size, rate, share, goal, share * 10 / rate, server, server * 10 / rate))
    else:
        print("viewer, %s window: no colour index could be read" % size)
    viewer.key("Escape")
    viewer.finish(5)

    editor = session.start_editor(session.scratch("idle"))
    if not editor:
        return
    print("editor, %s window, idle: %.1f%% of a core" % (size, editor.cpu_share(seconds)))
    editor.key("q")
    editor.finish(5)
    session.cleanup()


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: %s VIEWER EDITOR [SECONDS]" % sys.argv[0])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5
    for screen in ["800x600", "1280x1024"]:
        run_one(screen, sys.argv[1], sys.argv[2], seconds)
    sys.stdout.flush()


main()
