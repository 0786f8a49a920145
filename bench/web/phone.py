"""What the browser bench and the profiler share: a browser as a desktop or as a phone, the
pictures a page puts on its canvas counted one by one, and play as a player plays it.

A phone is a mobile viewport held sideways (844 x 390 CSS px) with touch, as the browser
tests emulate one; a slow phone adds Chromium's CPU slowdown, which slows the page's main
thread (where a single-threaded Emscripten build runs) and nothing else. The device pixel
ratio stays 1: a phone's compositor scales the canvas on its GPU, while this machine's
headless browser would do it in software, on the same two cores as the page."""

import json
import os
import time

from browser import Browser

# Every picture a page puts on its canvas, with the time it was put there (ms from
# navigation). The game puts one a frame; so does the floor page.
COUNT_PICTURES = """
window.__pictureTimes = [];
window.__frames = 0;
(function tick() { window.__frames++; requestAnimationFrame(tick); })();
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function () {
  window.__pictureTimes.push(performance.now());
  return put.apply(this, arguments);
};
"""

PERIOD_MS = 1000 / 60
PHONE_WIDTH, PHONE_HEIGHT = 844, 390


def open_browser(as_phone):
    browser = Browser()
    if as_phone:
        browser.send("Emulation.setDeviceMetricsOverride", width=PHONE_WIDTH, height=PHONE_HEIGHT,
                     deviceScaleFactor=1, mobile=True,
                     screenOrientation={"type": "landscapePrimary", "angle": 90})
        browser.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    browser.as_phone = as_phone
    return browser


def renderers_main_thread_cpu(browser):
    """CPU seconds of the main thread of each of the browser's renderer processes, by pid."""
    ticks = os.sysconf("SC_CLK_TCK")
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                text = open(f"/proc/{entry}/stat").read()
            except OSError:
                continue
            children.setdefault(int(text[text.rindex(")") + 2:].split()[1]), []).append(int(entry))
    found, todo = {}, [browser.process.pid]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            if b"--type=renderer" not in open(f"/proc/{pid}/cmdline", "rb").read():
                continue
            text = open(f"/proc/{pid}/task/{pid}/stat").read()
        except OSError:
            continue
        fields = text[text.rindex(")") + 2:].split()
        found[pid] = (int(fields[11]) + int(fields[12])) / ticks
    return found


def first_picture_ms(browser):
    return browser.evaluate("window.__pictureTimes[0]")


class Player:
    """Plays the page in `browser` as the bench does: SPACE on the story screen, then a
    restart and a fling over the first room's scientist every 2.5 s. A phone flings with a
    finger, a desktop with the mouse. The floor page is sent the same input, which it
    ignores, so that both pay for its delivery."""

    def __init__(self, browser, is_game=True):
        self.browser = browser
        self.is_game = is_game
        self.box = None

    def start(self):
        self.browser.pump(0.5)
        if self.is_game:
            self.browser.key("Space", " ", " ")
        self.browser.pump(2.0)
        self.box = json.loads(self.browser.evaluate(
            "JSON.stringify(document.getElementById('canvas').getBoundingClientRect())"))

    def at(self, x, y):
        """The viewport's point over pixel (x, y) of the 1280 x 720 picture."""
        b = self.box
        return b["left"] + x * b["width"] / 1280, b["top"] + y * b["height"] / 720

    def restart_and_fling(self):
        """R, then the drag a player makes to fling the new attempt's mask up and to the
        right, as tools/web/browser.py's restart_and_fling, through the canvas's box."""
        b = self.browser
        b.key("KeyR", "r", "r")
        b.pump(0.1)
        path = [(200, 570)] + [(200 - 15 * s, 570 + 34 * s + s // 4 * 2) for s in range(1, 5)]
        if b.as_phone:
            for k, (x, y) in enumerate(path):
                cx, cy = self.at(x, y)
                b.send("Input.dispatchTouchEvent", type="touchStart" if k == 0 else "touchMove",
                       touchPoints=[{"x": cx, "y": cy, "id": 1}])
                b.pump(1 / 60)
            b.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        else:
            for k, (x, y) in enumerate(path):
                cx, cy = self.at(x, y)
                b.mouse("mousePressed" if k == 0 else "mouseMoved", cx, cy)
                b.pump(1 / 60)
            cx, cy = self.at(140, 708)
            b.mouse("mouseReleased", cx, cy)

    def play(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.restart_and_fling()
            self.browser.pump(min(2.5, max(0.0, end - time.monotonic())))

    def mark(self):
        return self.browser.evaluate(
            "[window.__pictureTimes.length, window.__frames, performance.now()]") + [
            renderers_main_thread_cpu(self.browser)]

    def measure(self, mark):
        """Pictures a second since `mark`, animation frames a second, pictures skipped (the
        frames of a 60 Hz display that passed without one), the longest gap in ms, and the
        CPU time of the page's main thread (its renderer's busiest) per picture in ms, which
        a busy machine's other work does not lengthen as it does the gaps."""
        cpu1 = renderers_main_thread_cpu(self.browser)
        count0, frames0, t0, cpu0 = mark
        times, frames, t1 = self.browser.evaluate(
            f"[window.__pictureTimes.slice({count0 - 1 if count0 else 0}), window.__frames, "
            "performance.now()]")
        if count0 == 0:
            times = [t0] + times
        seconds = (t1 - t0) / 1000
        gaps = [b - a for a, b in zip(times, times[1:])]
        # Each gap a whole number of the display's frames, jitter aside.
        skipped = sum(max(0, round(g / PERIOD_MS) - 1) for g in gaps)
        main_thread = max((cpu1[p] - cpu0.get(p, 0.0) for p in cpu1), default=0.0)
        return {"pictures": (len(times) - 1) / seconds, "frames": (frames - frames0) / seconds,
                "skipped": skipped, "longest_ms": max(gaps, default=0.0), "seconds": seconds,
                "main_ms": 1000 * main_thread / max(1, len(times) - 1)}

    def report(self, mark):
        m = self.measure(mark)
        return (f"{m['pictures']:.1f} pictures a second, {m['skipped']} skipped, longest gap "
                f"{m['longest_ms']:.0f} ms, {m['frames']:.1f} animation frames a second "
                f"over {m['seconds']:.1f} s; main thread {m['main_ms']:.2f} ms of CPU a picture")
