"""Debian's headless Chromium driven over the DevTools protocol, and a static web server on
127.0.0.1 for it to load from: what the browser tests and the browser bench share.

Needs Debian's chromium and python3-websocket (run with /usr/bin/python3)."""

import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request
import zlib

import websocket

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def log_message(self, *args):
        pass


class Server:
    """Serves `folder` on 127.0.0.1 at a free port, as python3 -m http.server does."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# The canvas's pixels, base64 in pieces (one String.fromCharCode call takes only so many).
CANVAS_PIXELS = """
(() => {
  const c = document.getElementById('canvas');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));
  return btoa(s);
})()
"""


class Browser:
    """A fresh headless Chromium with a private profile, and one page to drive."""

    def __init__(self, width=1280, height=720):
        self.profile = tempfile.mkdtemp(prefix="murkwane-chromium-")
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--mute-audio",
             "--autoplay-policy=user-gesture-required",
             f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
             f"--window-size={width},{height}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError("chromium did not start")
            time.sleep(0.05)
        self.port = int(open(port_file).read().split()[0])
        pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list"))
        page = next(p for p in pages if p["type"] == "page")
        self.page_id = page["id"]
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60,
                                              suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.send("Log.enable")
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def send(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def pump(self, seconds):
        """Lets `seconds` pass, taking the page's events meanwhile."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            self.ws.settimeout(left)
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                return
            finally:
                self.ws.settimeout(60)
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression, context=None):
        """The value of `expression` in the page, or in the frame of execution context
        `context` (see frame_context)."""
        extra = {} if context is None else {"contextId": context}
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True, **extra)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                if self.evaluate(expression):
                    return True
            except RuntimeError as error:
                # Asked while the page is being replaced by another: asked again of that one.
                if "navigated or closed" not in str(error) and "context" not in str(error):
                    raise
            self.pump(0.05)
        return False

    def frame_context(self, origin):
        """The latest main execution context of a frame from `origin`, once there is one."""
        found = None
        for e in self.events:
            if e["method"] == "Runtime.executionContextCreated":
                context = e["params"]["context"]
                if context["origin"] == origin and context.get("auxData", {}).get("isDefault"):
                    found = context["id"]
        return found

    def navigate(self, url):
        self.send("Page.navigate", url=url)

    def console_errors(self):
        errors = []
        for e in self.events:
            if e["method"] == "Runtime.consoleAPICalled" and e["params"]["type"] == "error":
                errors.append(" ".join(str(a.get("value", a.get("description", "")))
                                       for a in e["params"]["args"]))
            elif e["method"] == "Runtime.exceptionThrown":
                errors.append(e["params"]["exceptionDetails"].get("text", "exception"))
            elif e["method"] == "Log.entryAdded" and e["params"]["entry"]["level"] == "error":
                errors.append(e["params"]["entry"]["text"])
        return errors

    def console_lines(self):
        return [" ".join(str(a.get("value", "")) for a in e["params"]["args"])
                for e in self.events if e["method"] == "Runtime.consoleAPICalled"]

    def key(self, code, key=None, text=None, modifiers=0):
        """A key pressed and let go, as a player's keyboard sends it."""
        key = key or code
        vk = {"Space": 32, "Escape": 27, "F11": 122, "Enter": 13}.get(code)
        if vk is None and code.startswith("Key"):
            vk = ord(code[3:])
        common = dict(code=code, key=key, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk,
                      modifiers=modifiers)
        self.send("Input.dispatchKeyEvent", type="keyDown", text=text or "", **common)
        self.send("Input.dispatchKeyEvent", type="keyUp", **common)

    def mouse(self, kind, x, y, button="left"):
        self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  buttons=1 if kind != "mouseReleased" and button == "left" else 0,
                  clickCount=1)

    def emulate_phone(self, width=844, height=390):
        """The page as a phone's: a mobile viewport of `width` x `height` CSS px, the screen
        turned sideways when it is wider than tall, and a touchscreen that takes five fingers.
        Sent again with other sizes, it turns the phone."""
        sideways = width > height
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=True, screenWidth=width, screenHeight=height,
                  screenOrientation={"type": "landscapePrimary" if sideways else "portraitPrimary",
                                     "angle": 90 if sideways else 0})
        self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def touch(self, kind, *fingers):
        """Fingers on the screen, as a touchscreen sends them: `kind` is touchStart,
        touchMove or touchEnd, and each finger (x, y, id) in CSS px of the viewport. A
        touchStart lists every finger down (those already down, and the new one); a
        touchMove the fingers that move; a touchEnd the fingers lifted, or none to lift all."""
        self.send("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": finger} for x, y, finger in fingers])

    def tap(self, x, y):
        """One finger put down at (x, y) and lifted."""
        self.touch("touchStart", (x, y, 0))
        self.touch("touchEnd")

    def screenshot(self):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        return decode_png(base64.b64decode(data))

    def canvas_rgba(self):
        """The page's canvas (#canvas) as it holds its picture: RGBA bytes, row by row."""
        return base64.b64decode(self.evaluate(CANVAS_PIXELS))


def replayed_story(tool):
    """The story screen's RGBA bytes as the replay tool `tool` draws it (the last frame of a
    two-frame script): the desktop's build/murkwane-replay, or the node one (a .js)."""
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "story.txt")
        with open(script, "w") as f:
            f.write("murkwane-script 1\nseed 1\n2 0,0 -\n")
        command = [os.path.abspath(tool), "--frames", folder, script]
        if tool.endswith(".js"):
            command = ["node"] + command
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd=os.path.dirname(os.path.abspath(tool)))
        frames = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
        with open(os.path.join(folder, frames[-1]), "rb") as f:
            width, height, rgba = decode_png(f.read())
    assert (width, height) == (1280, 720), f"{tool} drew {width} x {height}"
    return rgba


def restart_and_fling(browser):
    """R, then the drag a player makes to fling the new attempt's mask up and to the right:
    pressed, pulled down and to the left in four moves a frame apart, and let go. Let go
    within about half a second of the R, the mask flies over the first room's scientist, who
    walks towards it from the middle of the room, and lands further on; later, it strikes
    the scientist."""
    browser.key("KeyR", "r", "r")
    browser.pump(0.1)
    browser.mouse("mousePressed", 200, 570)
    for step in range(1, 5):
        browser.mouse("mouseMoved", 200 - 15 * step, 570 + 34 * step + step // 4 * 2)
        browser.pump(1 / 60)
    browser.mouse("mouseReleased", 140, 708)


def decode_png(data):
    """(width, height, RGBA bytes) of an 8-bit RGB or RGBA, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, "unsupported PNG"
            channels = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray(width * height * 4)
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif f == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        if channels == 4:
            out[y * width * 4:(y + 1) * width * 4] = line
        else:
            row = out[y * width * 4:(y + 1) * width * 4]
            row[0::4], row[1::4], row[2::4] = line[0::3], line[1::3], line[2::3]
            row[3::4] = b"\xff" * width
            out[y * width * 4:(y + 1) * width * 4] = row
    return width, height, bytes(out)


def cpu_seconds(pid):
    """User and system CPU of `pid` and every process below it, in seconds."""
    ticks = os.sysconf("SC_CLK_TCK")
    children = {}
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            text = open(f"/proc/{entry}/stat").read()
        except OSError:
            continue
        fields = text[text.rindex(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
        stats[int(entry)] = (int(fields[11]) + int(fields[12])) / ticks
    total, todo = 0.0, [pid]
    while todo:
        p = todo.pop()
        total += stats.get(p, 0.0)
        todo.extend(children.get(p, []))
    return total
