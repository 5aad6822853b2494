#!/usr/bin/python3
"""What the README promises a newcomer, checked against the tree and the built programs: its
by-hand package list is the one scripts/deps.sh installs to build and run; every program message
it quotes is what the program prints in that case, placeholders filled in (FILE, PATH: the name
given; REASON: any reason), the editor's failed write and lost display, render interrupted
while it reads a pipe, an output pipe whose reader went, and render's installed name included; the graphics error it spells out is the programs' own bytes; and its xscreensaver
settings are the ones the end-to-end test gives xscreensaver (one hack, selected by its place in
the list, with the command line made from the hack's description).

Usage: readme_check.py VIEWER EDITOR RENDER SAVER
"""
import os
import re
import select
import shutil
import subprocess
import sys
import xml.etree.ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "e2e"))
from slova_e2e import Pointer, Session, poll  # noqa: E402

if len(sys.argv) != 5:
    sys.exit("usage: %s VIEWER EDITOR RENDER SAVER" % sys.argv[0])
viewer, editor, render, saver = (os.path.realpath(p) for p in sys.argv[1:])
source = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
sample = os.path.join(source, "samples", "slova.dat")
with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
    readme_lines = f.read()
# Quotes wrap across lines: the README is read with every run of white space as one space.
readme = re.sub(r"\s+", " ", readme_lines)
session = Session(viewer, editor, screen="640x480", window_manager=False)


def quoted(text):
    """Whether the README quotes TEXT in backticks."""
    return ("`%s`" % text) in readme


# --- The packages for building by hand ---------------------------------------------------------

with open(os.path.join(source, "scripts", "deps.sh"), encoding="utf-8") as f:
    deps = f.read()
run_list = set(re.search(r"^run_packages=\(([^)]*)\)", deps, re.M).group(1).split())
by_hand = re.search(r"\(or has `([^`]*)`\)", readme)
session.check("the README names the packages to build by hand", by_hand)
if by_hand:
    listed = set(by_hand.group(1).split())
    session.check("the README's packages to build by hand are deps.sh's run list",
                  listed == run_list,
                  "missing: %s\nnot in deps.sh: %s" % (" ".join(sorted(run_list - listed)),
                                                       " ".join(sorted(listed - run_list))))

# --- Quoted messages ---------------------------------------------------------------------------


def scratch(name, drawing=None):
    directory = session.scratch(name)
    if drawing is not None:
        shutil.copy(drawing, os.path.join(directory, "slova.dat"))
    return directory


def run(command, directory):
    """Runs COMMAND there to its end; returns its stderr and status."""
    done = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=30)
    return done.stderr.decode(errors="replace"), done.returncode


def says(quote, stderr, status, expected_status, **names):
    """QUOTE is in the README, and with its placeholders filled in it is a line of STDERR; the
    program ended with EXPECTED_STATUS."""
    if not session.check("the README quotes `%s`" % quote, quoted(quote)):
        return
    pattern = re.escape(quote)
    for name, value in names.items():
        pattern = pattern.replace(name, re.escape(value))
    pattern = pattern.replace("REASON", ".+")
    lines = stderr.splitlines()
    session.check("`%s` is what the program says, status %d" % (quote, expected_status),
                  any(re.fullmatch(pattern, line) for line in lines)
                  and status == expected_status,
                  "status %s, stderr:\n%s" % (status, stderr))


directory = scratch("render-input")
missing = os.path.join(directory, "missing.dat")
says("render: cannot open FILE: REASON", *run([render, missing], directory), 1, FILE=missing)
directory = scratch("render-output")
output = os.path.join(directory, "no-such-folder", "x.gif")
says("render: cannot write PATH: REASON", *run([render, sample, "-o", output], directory), 1,
     PATH=output)

# A signal while the input is still being read: a pipe whose writer has sent nothing yet.
directory = scratch("render-interrupted")
fifo = os.path.join(directory, "slow.dat")
os.mkfifo(fifo)
writer_end = os.open(fifo, os.O_RDWR)  # a writer that never writes, so the reading waits
output = os.path.join(directory, "out.gif")
reading = subprocess.Popen([render, fifo, "-o", output], cwd=directory,
                           stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
poll(lambda: os.path.realpath(fifo) in
     {os.path.realpath(os.path.join("/proc/%d/fd" % reading.pid, fd))
      for fd in os.listdir("/proc/%d/fd" % reading.pid)}, 10)
reading.send_signal(15)
said = reading.communicate(timeout=30)[1].decode(errors="replace")
os.close(writer_end)
says("render: interrupted; OUT not written", said, reading.returncode, 1, OUT=output)
session.check("interrupted, render leaves no output", not os.path.exists(output))

# An output pipe whose reader goes away once the first bytes came.
directory = scratch("render-pipe")
fifo = os.path.join(directory, "out.gif")
os.mkfifo(fifo)
reader_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
writing = subprocess.Popen([render, sample, "-o", fifo], cwd=directory,
                           stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
poll(lambda: select.select([reader_end], [], [], 0.1)[0], 10)
os.close(reader_end)
said = writing.communicate(timeout=30)[1].decode(errors="replace")
if session.check("the README quotes `cannot write PATH: Broken pipe`",
                 quoted("cannot write PATH: Broken pipe")):
    session.check("an output pipe whose reader went is `render: cannot write PATH: Broken pipe`",
                  "render: cannot write %s: Broken pipe" % fifo in said.splitlines()
                  and writing.returncode == 1,
                  "status %s, stderr:\n%s" % (writing.returncode, said))

# Installed, render is slova-render, and names itself so.
directory = scratch("render-installed")
installed = os.path.join(directory, "slova-render")
os.symlink(render, installed)
said, status = run([installed, missing], directory)
if session.check("the README quotes `slova-render: cannot open …`",
                 quoted("slova-render: cannot open …")):
    session.check("render started as slova-render names itself so",
                  said.startswith("slova-render: cannot open %s: " % missing) and status == 1,
                  "status %s, stderr:\n%s" % (status, said))

says("viewer: cannot open slova.dat: REASON", *run([viewer], scratch("viewer-missing")), 1)

says("saver: no window 0x7fffff0 on the display :0",
     *run([saver, "--window-id", "0x7fffff0"], scratch("saver-window")), 1,
     **{":0": os.environ["DISPLAY"]})
says("saver: cannot open : No such file or directory",
     *run([saver, "--root", ""], scratch("saver-empty")), 1)

directory = scratch("editor-create")
os.mkdir(os.path.join(directory, "slova.dat"))
says("editor: cannot create slova.dat: REASON", *run([editor], directory), 1)

directory = scratch("editor-backup", sample)
first = session.start_editor(directory)
if first:
    second = session.start(editor, directory, out=session.scratch("editor-backup/second"))
    second.finish(10)
    says("editor: slova.dat is in use by another editor", second.stderr(), second.status, 1)
    first.signal(15)
    first.finish(10)
    says("editor: the last drawing is kept as slova.dat~", first.stderr(), first.status, 0)

# A write that fails while drawing: a file size limit below the first 512-byte buffer. The
# editor ignores SIGXFSZ, so the write fails with EFBIG and the stroke stays on the screen only.
directory = scratch("editor-write")
writer = session.start_editor(directory, ["prlimit", "--fsize=100", editor])
if writer:
    pointer = Pointer(writer)
    pointer.to(100, 100)
    pointer.press(1)
    for x in range(120, 400, 20):
        pointer.to(x, 100)
    pointer.release(1)
    poll(lambda: "cannot write" in writer.stderr(), 5)
    writer.key("x")
    writer.finish(10)
    says("editor: cannot write slova.dat: REASON", writer.stderr(), writer.status, 1)

# The X connection broken under it, as a window manager's kill does.
directory = scratch("editor-lost")
lost = session.start_editor(directory)
if lost:
    session.xdotool("windowkill", str(lost.window))
    lost.finish(10)
    says("editor: the connection to the display was lost", lost.stderr(), lost.status, 3)

# The graphics error, as the README spells it with C escapes.
spelled = "\\r\\nBGI Error: Graphics not initialized (use 'initgraph')\\r\\n\\r\\n"
if session.check("the README spells out the graphics error", quoted(spelled)):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    runtime = scratch("runtime")
    os.chmod(runtime, 0o700)
    environment["XDG_RUNTIME_DIR"] = runtime
    done = subprocess.run([viewer], cwd=scratch("no-display", sample), env=environment,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    expected = spelled.encode().decode("unicode_escape").encode()
    session.check("the spelled-out graphics error is the viewer's output with no display",
                  done.stdout == expected and done.returncode == 255,
                  "status %s, stdout %r" % (done.returncode, done.stdout))

# --- The xscreensaver settings -----------------------------------------------------------------

hack = xml.etree.ElementTree.parse(os.path.join(source, "data", "slova-saver.xml")).getroot()
command_line = " ".join([hack.get("name")] + [c.get("arg") for c in hack.iter("command")])
settings = re.search(r"^```\n(mode:.*?)^```", readme_lines, re.M | re.S)
if session.check("the README gives the lines of ~/.xscreensaver", settings):
    lines = [re.sub(r"\s+", " ", line).strip() for line in settings.group(1).splitlines()]
    with open(os.path.join(source, "tests", "e2e", "saver.py"), encoding="utf-8") as f:
        tested = f.read()
    for line in ("mode: one", "selected: 0"):
        session.check("the README's settings and the end-to-end test's both say '%s'" % line,
                      line in lines and re.search("^%s$" % line, tested, re.M), str(lines))
    program = '"%s" %s' % (hack.get("_label"), command_line)
    session.check("the README's settings list the hack as its description makes it (%s)"
                  % program, any(program in line for line in lines), str(lines))

session.summary()
