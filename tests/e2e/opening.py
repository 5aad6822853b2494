#!/usr/bin/python3
"""The programs end, and say why, whatever happens while they open the display, and a terminal
named slova.dat that stops reading holds nothing up.

- The X server killed at moments of the start-up: status 3 and the program's own line (or, when
  it went before the connection was made, the graphics error and status 255), never Xlib's own
  complaint, never a hang.
- SIGTERM at moments of the start-up: the program ends.
- A stopped X server (SIGSTOP), which leaves the opening waiting: one SIGTERM ends the program
  within about a second, two at once, each with one line and status 0; the server killed while
  stopped, before the connection was set up, is no display: the graphics error and status 255.
- slova.dat a terminal whose output is stopped (Ctrl+S): the editor draws on and answers
  SIGTERM; its reader taking nothing for 2 s, it ends with status 1 and says so.

Usage: opening.py VIEWER EDITOR
"""
import os
import pty
import shutil
import signal
import subprocess
import sys
import termios
import time

from slova_e2e import Pointer, Program, Session, now_ns, poll, private_x

if len(sys.argv) != 3:
    sys.exit("usage: %s VIEWER EDITOR" % sys.argv[0])
session = Session(sys.argv[1], sys.argv[2], window_manager=False)
check = session.check
programs = {"viewer": session.viewer, "editor": session.editor}
LOST = "the connection to the display was lost"
INTERRUPTED = "interrupted while the display was opening"
GRAPHICS_ERROR = "BGI Error: Graphics not initialized"
sample = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "samples",
                      "slova.dat")


def xserver():
    """A server of its own, which the checks may stop and kill: (process, display name)."""
    process, display = private_x()
    if display is None:
        session.give_up("Xvfb did not start")
    return process, display


def run(name, display, out):
    directory = session.scratch(out)
    if name == "viewer":
        shutil.copy(sample, os.path.join(directory, "slova.dat"))
    return Program(session, [programs[name]], directory, env=dict(os.environ, DISPLAY=display))


def output(program):
    with open(program.stdout_path, "rb") as f:
        return f.read().decode(errors="replace")


# The server killed at moments of the start-up.
for name in programs:
    outcomes = []
    for delay_ms in (0, 10, 25, 50, 80, 150, 400):
        server, display = xserver()
        program = run(name, display, "%s-lost-%d" % (name, delay_ms))
        time.sleep(delay_ms / 1000)
        server.kill()
        server.wait()
        status = program.finish(10)
        said = program.stderr().rstrip("\n")
        told = (status == 3 and said == "%s: %s" % (name, LOST)) or \
            (status == 255 and said == "" and GRAPHICS_ERROR in output(program))
        outcomes.append("%d ms: %s" % (delay_ms, status))
        check("%s, its X server killed %d ms into the start-up: %s" %
              (name, delay_ms, "status 3 and its line" if status == 3 else
               "no display, status %s" % status), told, "stderr: " + said)
    print("  (%s)" % ", ".join(outcomes))

# SIGTERM at moments of the start-up, with the server there.
server, display = xserver()
for name in programs:
    for delay_ms in (0, 5, 20, 50, 100, 250):
        program = run(name, display, "%s-term-%d" % (name, delay_ms))
        time.sleep(delay_ms / 1000)
        program.signal(signal.SIGTERM)
        status = program.finish(10)
        check("%s ends on SIGTERM %d ms into its start-up (status %s)" % (name, delay_ms, status),
              status in (0, -signal.SIGTERM), program.stderr())
server.kill()
server.wait()

# A stopped server: the opening waits on it until a signal, or the server's end, says otherwise.
for name in programs:
    for how in ("one SIGTERM", "two SIGTERMs", "the server killed"):
        server, display = xserver()
        server.send_signal(signal.SIGSTOP)
        program = run(name, display, "%s-stopped-%s" % (name, how.replace(" ", "-")))
        time.sleep(0.5)
        asked = now_ns()
        if how == "the server killed":
            server.kill()
        else:
            program.signal(signal.SIGTERM)
            if how == "two SIGTERMs":
                time.sleep(0.05)
                program.signal(signal.SIGTERM)
        status = program.finish(10)
        took = (now_ns() - asked) // 1000000
        if how == "the server killed":
            # The connection was never set up: there was no display to lose.
            check("%s on a stopped server that is killed: no display, status 255 (%s, %d ms)" %
                  (name, status, took), status == 255 and GRAPHICS_ERROR in output(program) and
                  program.stderr() == "", program.stderr())
        else:
            session.ended("%s on a stopped server ends on %s: status 0 (%d ms)" %
                          (name, how, took), program, 0)
            session.told("%s on a stopped server, told to stop, says why" % name, program,
                         "%s: %s" % (name, INTERRUPTED))
            limit = 3000 if how == "one SIGTERM" else 1000
            check("%s ends within %d ms of %s (%d ms)" % (name, limit, how, took), took < limit)
        if server.poll() is None:
            server.send_signal(signal.SIGCONT)
            server.kill()
        server.wait()

# slova.dat a terminal whose output is stopped, as by Ctrl+S.
for how in ("SIGTERM", "q"):
    directory = session.scratch("terminal-" + how)
    master, slave = pty.openpty()
    termios.tcflow(slave, termios.TCOOFF)
    os.symlink(os.ttyname(slave), os.path.join(directory, "slova.dat"))
    editor = session.start_windowed(session.editor, "editor", directory)
    if editor:
        poll(lambda: editor.screen_colour(10, 5) == (0, 0, 170), 5)
        pointer = Pointer(editor)
        pointer.to(100, 100)
        pointer.press(1)
        for step in range(1, 60):
            pointer.to(100 + step * 7, 100 + (step % 9) * 11)
        pointer.release(1)
        time.sleep(0.3)
        asked = now_ns()
        if how == "SIGTERM":
            editor.signal(signal.SIGTERM)
        else:
            editor.key("q")
        status = editor.finish(10)
        took = (now_ns() - asked) // 1000000
        session.ended("editor on a stopped terminal ends on %s: status 1 (%d ms)" % (how, took),
                      editor, 1)
        session.told("editor on a stopped terminal says its reader stopped", editor,
                     "editor: cannot write slova.dat: the reader stopped reading")
        check("editor on a stopped terminal waits for it about 2 s, no longer (%d ms)" % took,
              1900 <= took < 4500)
    os.close(master)
    os.close(slave)

session.summary()
