#!/usr/bin/python3
"""The viewer shares memory with the X server only once the server has shown that it reads that
very memory, and none of the memory it shares outlives it or is open to another user.

The X server runs in an IPC namespace of its own, whose first System V segment (id 0) is planted
full of magenta: a viewer in another namespace whose first segment is id 0 too would, trusting
the id, show the planted memory. Each case's window must show render's frame exactly:

- a viewer in another namespace, its memory passed to the server as a descriptor;
- the same through a proxy that passes no descriptors, so that a segment id is all the server
  could be given (the segment is refused by the proof, and the pixels go through the socket);
- a viewer in the server's namespace through that proxy: the segment is proven and used, of mode
  600, and a descriptor's memory is of mode 600 too;
- kill -9 while the proxy withholds the segment's attach request leaves no segment.

Usage: shared_memory.py VIEWER RENDER SAMPLES_DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from slova_e2e import Display, Program, Session, ViewerFrames, poll
from xproxy import Proxy

if len(sys.argv) != 4:
    sys.exit("usage: %s VIEWER RENDER SAMPLES_DIR" % sys.argv[0])
session = Session(sys.argv[1], display=False)
check = session.check
sample = os.path.join(os.path.realpath(sys.argv[3]), "slova.dat")
frames = ViewerFrames(session, os.path.realpath(sys.argv[2]), sample)
if os.geteuid() != 0:
    print("skipped: IPC namespaces need root")
    session.summary()

# The server's namespace, with segment 0 planted before the server starts in it.
PLANT = r"""
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
libc.shmat.restype = ctypes.c_void_p
size = 1280 * 1024 * 4
segment = libc.shmget(0, size, 0o1600)
address = libc.shmat(segment, None, 0)
ctypes.memmove(address, b"\xff\x00\xff\x00" * (size // 4), size)
libc.shmdt(ctypes.c_void_p(address))
sys.stderr.write("planted segment %d\n" % segment)
sys.stderr.flush()
os.execvp(sys.argv[1], sys.argv[1:])
"""
read, write = os.pipe()
log_path = os.path.join(session.work, "xvfb.log")
log = open(log_path, "wb")
session.xvfb = subprocess.Popen(
    ["unshare", "--ipc", "/usr/bin/python3", "-c", PLANT, "Xvfb", "-displayfd", str(write),
     "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
    pass_fds=(write,), stdout=log, stderr=log)
os.close(write)
number = b""
deadline = time.monotonic() + 10
while not number.endswith(b"\n") and time.monotonic() < deadline:
    chunk = os.read(read, 16)
    if not chunk:
        break
    number += chunk
os.close(read)
if not number.strip():
    session.give_up("Xvfb did not start:", open(log_path).read())
server = number.decode().strip()
os.environ["DISPLAY"] = ":" + server
session.display = Display()
server_namespace = "--ipc=/proc/%d/ns/ipc" % session.xvfb.pid
check("the server's namespace has segment 0 planted",
      "planted segment 0" in open(log_path).read(), open(log_path).read())

extensions = subprocess.run(["xdpyinfo", "-queryExtensions"], capture_output=True,
                            text=True).stdout
found = re.search(r"MIT-SHM\s+\(opcode: (\d+)", extensions)
if not found:
    session.give_up("the server offers no MIT-SHM", extensions)
SHM_OPCODE, SHM_ATTACH = int(found.group(1)), 1


def segments(pid):
    """The (id, mode) of each System V segment that PID made in the server's namespace; the mode
    has 0o1000 set when the segment is marked for removal."""
    table = subprocess.run(["nsenter", server_namespace, "cat", "/proc/sysvipc/shm"],
                           capture_output=True, text=True).stdout.splitlines()[1:]
    return [(int(f[1]), int(f[2], 8)) for f in (line.split() for line in table)
            if int(f[4]) == pid]


def descriptor_modes(pid):
    """The mode of each memory mapped from a descriptor (a memfd) in PID."""
    modes = []
    with open("/proc/%d/maps" % pid) as maps:
        for line in maps:
            if "/memfd:" in line:
                span = line.split()[0]
                modes.append(os.stat("/proc/%d/map_files/%s" % (pid, span)).st_mode & 0o777)
    return modes


directory = session.scratch("view")
shutil.copy(sample, os.path.join(directory, "slova.dat"))


def viewer(what, prefix, display, looked=None):
    """Starts the viewer with PREFIX before it on DISPLAY; checks its window shows render's
    frame exactly; calls LOOKED(program) while it runs, then ends it with Esc."""
    env = dict(os.environ, DISPLAY=display)
    program = Program(session, prefix + [session.viewer], directory, env=env)
    if not session.window_of(program, "viewer"):
        session.bad(what + ": no window", program.stderr())
        program.finish(1)
        return
    program.focus()
    matched, detail = frames.shown(program.started_ns, program.window, program.size())
    check("%s: the window shows render's frame exactly (%s)" % (what, detail), matched)
    if looked:
        looked(program)
    program.key("Escape")
    program.finish(5)
    session.ended(what + ": status 0 on Esc", program, 0)


elsewhere = ["unshare", "--ipc"]
beside = ["nsenter", server_namespace]
viewer("another namespace, memory passed as a descriptor", elsewhere, ":" + server)
plain = Proxy(server)
viewer("another namespace, through a proxy that passes no descriptor", elsewhere, plain.display)


def segment_modes(program):
    made = segments(program.pid)
    check("the server's namespace through the proxy: the viewer shares a segment, of mode 600 and "
          "marked for removal (%s)" % ", ".join("id %d mode %o" % m for m in made),
          made and all(mode == 0o1600 for _, mode in made))


viewer("the server's namespace, through the proxy", beside, plain.display, segment_modes)
plain.close()


def memfd_modes(program):
    modes = descriptor_modes(program.pid)
    check("the memory passed as a descriptor is of mode 600 (%s)" %
          ", ".join("%o" % m for m in modes), modes and all(m == 0o600 for m in modes))
    check("no segment is made when a descriptor is passed", not segments(program.pid))


viewer("the server's namespace, memory passed as a descriptor", beside, ":" + server,
       memfd_modes)

# kill -9 while the server has not attached the segment: nothing is left.
withholding = Proxy(server, withhold=(SHM_OPCODE, SHM_ATTACH))
program = Program(session, beside + [session.viewer], directory,
                  env=dict(os.environ, DISPLAY=withholding.display))
held = withholding.withheld.wait(10)
check("the proxy withholds the viewer's attach request", held, program.stderr())
if held:
    before = poll(lambda: segments(program.pid), 2)
    program.signal(signal.SIGKILL)
    program.finish(5)
    time.sleep(0.2)
    after = segments(program.pid)
    check("kill -9 with the attach withheld leaves no segment (had %s, left %s)" %
          (before, after), not after)
else:
    program.finish(1)
withholding.close()
session.summary()
