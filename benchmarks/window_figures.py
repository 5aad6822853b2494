#!/usr/bin/python3
"""Figures of the real programs in a private X server: the viewer's frames per second with a full
stroke table (read off the colour index, which falls by one every two frames), and the share of
one core used by the editor idle and by the viewer animating, and by the X server meanwhile
(from /proc), at each window size. Then the rate at which the viewer hands its pictures to the X
server, timed at a proxy in front of the server as each picture's first put request arrives,
with the median and the worst interval between two pictures.

With SLOVA_EARLIER_VIEWER naming another build's viewer, the two are then compared at each
window size: in each of SLOVA_ROUNDS rounds (6 unless set) both animate the full table at once,
each in an X server of its own, so that whatever else the machine does falls on both alike; the
processor time a frame of each viewer and its X server together, and of this build against the
other, with the median and the range over the rounds.

Usage: window_figures.py VIEWER EDITOR [SECONDS]   (a release build; prints, asserts nothing)
"""
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from slova_e2e import Program, Session, group, now_ns  # noqa: E402
from xproxy import Proxy  # noqa: E402

PUT_IMAGE = 72
# The requests that ask whether a put is done, one of which follows each picture's put:
# GetInputFocus and GetScreenSaver.
DONE_ASKS = {43, 108}
SHM_PUT_IMAGE = 3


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


def handed_over(session, directory, size, seconds):
    """The viewer run through a proxy: the times its pictures reach the server. A picture is
    the put (shared or not, perhaps in several requests) after the request that asks whether the
    last one is done, so each is timed once."""
    extensions = subprocess.run(["xdpyinfo", "-queryExtensions"], capture_output=True,
                                text=True).stdout
    found = re.search(r"MIT-SHM\s+\(opcode: (\d+)", extensions)
    shm = int(found.group(1)) if found else -1
    times, asked = [], [True]

    def noted(major, minor, at):
        if major in DONE_ASKS:
            asked[0] = True
        elif (major == PUT_IMAGE or (major == shm and minor == SHM_PUT_IMAGE)) and asked[0]:
            asked[0] = False
            times.append(at)
    proxy = Proxy(os.environ["DISPLAY"].lstrip(":"), on_request=noted)
    viewer = Program(session, [session.viewer], directory,
                     env=dict(os.environ, DISPLAY=proxy.display))
    time.sleep(1.5)
    start = len(times)
    time.sleep(seconds)
    shown = times[start:]
    viewer.signal(15)
    viewer.finish(5)
    proxy.close()
    if len(shown) < 3:
        print("viewer, %s window: too few pictures handed over to measure" % size)
        return
    intervals = [(b - a) / 1e6 for a, b in zip(shown, shown[1:])]
    rate = (len(shown) - 1) / ((shown[-1] - shown[0]) / 1e9)
    print("viewer, %s window, pictures handed to the X server: %.2f frames/s over %d intervals, "
          "median %.3f ms, worst %.3f ms" %
          (size, rate, len(intervals), statistics.median(intervals), max(intervals)))


def full_viewer(viewer_path, editor_path, screen):
    """A private X server of the screen's size and the viewer in it on a full table: (session,
    the table's folder, the viewer or None)."""
    session = Session(viewer_path, editor_path, screen=screen, window_manager=False, quiet=True)
    directory = session.scratch("full")
    with open(os.path.join(directory, "slova.dat"), "wb") as f:
        f.write(full_table())
    return session, directory, session.start_viewer(directory, drawing=False)


def run_one(screen, viewer_path, editor_path, seconds):
    session, directory, viewer = full_viewer(viewer_path, editor_path, screen)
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
    handed_over(session, directory, size, seconds)

    editor = session.start_editor(session.scratch("idle"))
    if not editor:
        return
    print("editor, %s window, idle: %.1f%% of a core" % (size, editor.cpu_share(seconds)))
    editor.key("q")
    editor.finish(5)
    session.cleanup()


def whole_cost(viewer_path, editor_path, screen, seconds, rounds):
    """This build's viewer and the earlier one at once, ROUNDS times: per round the ms a frame of
    each viewer with its X server, then the medians, ranges and ratios."""
    earlier = os.environ["SLOVA_EARLIER_VIEWER"]
    builds = [("this", viewer_path), ("earlier", earlier)]
    costs = {name: [] for name, _ in builds}
    size = "?"
    for _ in range(rounds):
        running = []
        for name, path in builds:
            session, _, viewer = full_viewer(path, editor_path, screen)
            if not viewer:
                return
            size = "%dx%d" % viewer.size()
            running.append((name, session, viewer))
        time.sleep(2)
        pids = [p for _, session, viewer in running for p in (viewer.pid, session.xvfb.pid)]
        shares = cpu_shares(pids, seconds)
        for i, (name, session, viewer) in enumerate(running):
            # The viewer shows 60 frames a second: a share of a core in % is ms a second / 10.
            costs[name].append((shares[2 * i] + shares[2 * i + 1]) * 10 / 60)
            viewer.signal(15)
            viewer.finish(5)
            session.cleanup()
    for name, _ in builds:
        c = costs[name]
        print("viewer and X server, %s window, %s build: %.3f ms a frame (median of %d rounds, "
              "%.3f-%.3f)" % (size, name, statistics.median(c), len(c), min(c), max(c)))
    ratios = [a / b for a, b in zip(costs["this"], costs["earlier"]) if b > 0]
    if ratios:
        print("viewer and X server, %s window, this build against the earlier one: %.2f (median of "
              "%d rounds, %.2f-%.2f)" % (size, statistics.median(ratios), len(ratios), min(ratios),
                                         max(ratios)))


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: %s VIEWER EDITOR [SECONDS]" % sys.argv[0])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5
    for screen in ["800x600", "1280x1024"]:
        run_one(screen, sys.argv[1], sys.argv[2], seconds)
    if os.environ.get("SLOVA_EARLIER_VIEWER"):
        rounds = int(os.environ.get("SLOVA_ROUNDS", "6"))
        for screen in ["800x600", "1280x1024"]:
            whole_cost(sys.argv[1], sys.argv[2], screen, seconds, rounds)
    sys.stdout.flush()


main()
