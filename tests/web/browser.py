"""A small DevTools-protocol client: starts Debian's chromium headless on a fresh profile, serves a
folder on 127.0.0.1, and drives one tab with real input events (mouse, touch, keys)."""

import base64
import copy
import functools
import http.server
import json
import os
import shutil
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

import websocket  # Debian's python3-websocket

# A suite ended by a signal (CTest's or timeout's) still runs its `finally`: chromium is closed
# and the temporary folders go. The signal may come twice (timeout sends it to the suite and to
# its process group): the second is ignored, so that it does not cut the cleanup short.
def _ended(number, frame):
    for ending in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(ending, signal.SIG_IGN)
    sys.exit(128 + number)


for _ending in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_ending, _ended)


class Server:
    """The page's folder over HTTP on 127.0.0.1 at a free port, in a thread of this process."""

    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=folder)
        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class Browser:
    def __init__(self, width=900, height=700):
        self.profile = tempfile.mkdtemp(prefix="slova-chromium-")
        self.process = None
        try:
            self.start(width, height)
        except BaseException:
            self.close()
            raise

    def start(self, width, height):
        self.downloads = os.path.join(self.profile, "downloads")
        os.mkdir(self.downloads)
        args = ["chromium", "--headless=new", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--mute-audio",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--window-size=%d,%d" % (width, height), "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # chromium's sandbox refuses to run as root
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        # The file holds the port and then the browser's path; it may be read half written.
        lines = []
        while len(lines) < 2 or not lines[1].startswith("/devtools/"):
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("chromium did not start")
            time.sleep(0.05)
            if os.path.exists(port_file):
                lines = open(port_file).read().split("\n")
        # No Origin header: chromium refuses a page's origin it was not told to allow, and a
        # client that is not a page has none.
        self.ws = websocket.create_connection("ws://127.0.0.1:%s%s" % (lines[0], lines[1]),
                                              timeout=60, suppress_origin=True)
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.target = target
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        self.call("Browser.setDownloadBehavior", behavior="allow",
                  downloadPath=self.downloads, session=False)
        for domain in ("Page", "Runtime"):
            self.call(domain + ".enable")

    def call(self, method, session=True, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and hasattr(self, "session"):
            message["sessionId"] = self.session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def js(self, expression):
        """The value of a JavaScript expression in the page (promises awaited)."""
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def until(self, expression, timeout=20):
        """The value of `expression` once it is true, or None if it is not within `timeout`."""
        deadline = time.time() + timeout
        while True:
            value = self.js(expression)
            if value:
                return value
            if time.time() > deadline:
                return None
            time.sleep(0.02)

    def wait(self, expression, timeout=20, what=None):
        value = self.until(expression, timeout)
        if not value:
            raise AssertionError("timed out waiting for " + (what or expression))
        return value

    def frames(self, count):
        """Waits until the page has had `count` more animation frames: what changed before is
        laid out and shown."""
        self.js("new Promise((resolve) => { let n = 0; const next = () => (++n < %d ? "
                "requestAnimationFrame(next) : resolve()); requestAnimationFrame(next); })"
                % count)

    loaded = ("document.readyState === 'complete' && typeof Module !== 'undefined' && "
              "Module.calledRun === true && !window.slovaold")

    def open(self, url):
        self.call("Page.navigate", url=url)
        self.wait(self.loaded, what="the page to load")

    def reload(self, ignore_cache=True):
        """Reloads the page and waits for the new document's program (the old document is
        marked, so that it is never taken for the new one)."""
        self.js("window.slovaold = true")
        self.call("Page.reload", ignoreCache=ignore_cache)
        self.wait(self.loaded, what="the page to reload")

    def centre(self, selector):
        return self.js("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()"
                       % json.dumps(selector))

    def mouse(self, kind, x, y, button="none", buttons=0):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)

    def click(self, selector, count=1):
        """A click, or with `count` 2 a double click: the second press counts the clicks."""
        x, y = self.centre(selector)
        self.mouse("mouseMoved", x, y)
        for clicks in range(1, count + 1):
            self.call("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left",
                      buttons=1, clickCount=clicks)
            self.call("Input.dispatchMouseEvent", type="mouseReleased", x=x, y=y, button="left",
                      buttons=0, clickCount=clicks)

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y} for x, y in points])

    def key(self, key, code, text="", key_code=0):
        params = {"key": key, "code": code, "windowsVirtualKeyCode": key_code}
        self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown",
                  text=text, **params)
        self.call("Input.dispatchKeyEvent", type="keyUp", **params)

    def hide(self):
        """Another tab comes to the front: this one's page is hidden. Returns that tab."""
        other = self.call("Target.createTarget", url="about:blank", session=False)["targetId"]
        self.call("Target.activateTarget", targetId=other, session=False)
        return other

    def unhide(self, other):
        self.call("Target.activateTarget", targetId=self.target, session=False)
        self.call("Target.closeTarget", targetId=other, session=False)

    def newtab(self, url=None):
        """A second tab in the same browser: the same origin's storage and locks. It shares this
        one's connection; close the browser through the first."""
        tab = copy.copy(self)
        tab.target = self.call("Target.createTarget", url="about:blank",
                               session=False)["targetId"]
        tab.session = self.call("Target.attachToTarget", targetId=tab.target, flatten=True,
                                session=False)["sessionId"]
        for domain in ("Page", "Runtime"):
            tab.call(domain + ".enable")
        if url:
            tab.open(url)
        return tab

    def front(self):
        """This tab comes to the front (its page visible again)."""
        self.call("Target.activateTarget", targetId=self.target, session=False)

    def event(self, method, timeout=20):
        """The next event `method` of this tab (one already received first); removed from the
        list."""
        deadline = time.time() + timeout
        while True:
            for event in self.events:
                if event["method"] == method and event.get("sessionId") == self.session:
                    self.events.remove(event)
                    return event.get("params", {})
            if time.time() > deadline:
                raise AssertionError("timed out waiting for " + method)
            self.ws.settimeout(max(0.05, deadline - time.time()))
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                continue
            finally:
                self.ws.settimeout(60)
            if "method" in message:
                self.events.append(message)

    def setfiles(self, selector, paths):
        """Files chosen in a file input, as the file dialog would."""
        document = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=document, selector=selector)["nodeId"]
        self.call("DOM.setFileInputFiles", nodeId=node, files=paths)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close(self):
        if hasattr(self, "ws"):
            try:
                self.call("Browser.close", session=False)
            except Exception:
                pass
        if self.process is not None:
            if not hasattr(self, "ws"):
                self.process.kill()  # started, but never reached
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


# ---- what every browser test shares: one way to report a check, and the page's helpers ----

passes = []
failures = []


def check(condition, what):
    """A check's outcome on a line of its own, "ok: WHAT" or "FAIL: WHAT"."""
    print(("ok: " if condition else "FAIL: ") + what, flush=True)
    (passes if condition else failures).append(what)
    return condition


def report():
    """The count line; exits with status 1 when a check failed."""
    print("%d passed, %d failed" % (len(passes), len(failures)), flush=True)
    raise SystemExit(1 if failures else 0)


def group(px, py, x, y):
    """The four lines the editor writes for one step, as the file holds them."""
    us, vs, ue, ve = 300 - px, py - 100, 300 - x, y - 100
    return "".join("%d %d %d %d\r\n" % r for r in
                   ((us, vs, ue, ve), (us, vs, ue, ve), (us, vs, us, vs), (ue, ve, ue, ve)))


def waitfile(path, timeout=10):
    """Waits for a download to be whole at `path` (chromium writes it as PATH.crdownload and
    renames it once whole); true once it is."""
    deadline = time.time() + timeout
    while not os.path.exists(path) or os.path.exists(path + ".crdownload"):
        assert time.time() < deadline, "no file " + path
        time.sleep(0.05)
    return True


def canvasrgb(b):
    """The program canvas's pixels as RGB bytes."""
    rgba = base64.b64decode(b.js("slova.pixels()"))
    return bytes(v for i, v in enumerate(rgba) if i % 4 != 3)
