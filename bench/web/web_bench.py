#!/usr/bin/python3
"""The browser build's budgets, in Debian's headless Chromium served from 127.0.0.1:

  download   everything the page downloads, gzipped as a web server sends it   <= 2.5 MB
  startup    from navigation to the story screen presented                      <= 1 s
  cpu        the browser's processes in play, against a fresh browser showing
             the floor page (bench/web/floor.html) the same way                 <= 1.5 x

    bench/web/web_bench.py STAGE_DIR [DESKTOP_BENCH]

With the desktop bench (build/murkwane-bench) it also times the desktop game's start-up
beside the page's, in the same run. Prints one `budget NAME: FIGURE (limit LIMIT) PASS|FAIL`
line each; exits 0 whatever the figures, as the desktop bench does."""

import gzip
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web"))
from browser import Browser, Server, cpu_seconds, restart_and_fling  # noqa: E402

FIRST_PRESENT = """
window.__presents = 0;
window.__frames = 0;
// The floor page counts its own pictures.
window.__counts_itself = location.pathname.endsWith('floor.html');
(function tick() { window.__frames++; requestAnimationFrame(tick); })();
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function () {
  if (!window.__counts_itself && window.__presents++ === 0) window.__firstPresent = performance.now();
  return put.apply(this, arguments);
};
"""

PLAY_SECONDS = 10.0


def budget(name, figure, limit, unit, ok):
    print(f"budget {name}: {figure:.3f}{unit} (limit {limit}{unit}) {'PASS' if ok else 'FAIL'}",
          flush=True)


def downloaded(browser, stage):
    """The files the page asked for, and their bytes gzipped at level 6 (a web server's usual)."""
    names = set()
    for e in browser.events:
        if e["method"] == "Network.requestWillBeSent":
            url = e["params"]["request"]["url"]
            if url.startswith("http://127.0.0.1"):
                names.add(url.split("/", 3)[3].split("?")[0] or "index.html")
    sizes = {}
    for name in sorted(names):
        path = os.path.join(stage, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                sizes[name] = len(gzip.compress(f.read(), compresslevel=6))
    return sizes


def play_cpu(url, start_play):
    """CPU seconds per second of the browser's processes, with the page at `url` in play."""
    browser = Browser()
    try:
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=FIRST_PRESENT)
        browser.navigate(url)
        if not browser.wait_for("window.__presents > 0", 60):
            raise RuntimeError(f"{url} presented nothing")
        if start_play:
            browser.pump(0.5)
            browser.key("Space", " ", " ")
        browser.pump(2.0)
        presents0 = browser.evaluate("window.__presents")
        frames0 = browser.evaluate("window.__frames")
        cpu0, t0 = cpu_seconds(browser.process.pid), time.monotonic()
        # Play as a player plays it: a restart and a fling over the room's scientist, which
        # the view follows, again before the mask dries out. The floor page is sent the same
        # input, which it ignores, so both pay for its delivery.
        end = t0 + PLAY_SECONDS
        while time.monotonic() < end:
            restart_and_fling(browser)
            browser.pump(min(2.5, max(0.0, end - time.monotonic())))
        cpu1, t1 = cpu_seconds(browser.process.pid), time.monotonic()
        frames = (browser.evaluate("window.__frames") - frames0) / (t1 - t0)
        rate = (browser.evaluate("window.__presents") - presents0) / (t1 - t0)
        return (cpu1 - cpu0) / (t1 - t0), rate, frames
    finally:
        browser.close()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    stage = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    game = Server(stage)
    floor = Server(here)
    try:
        # A cold start: a fresh browser, nothing cached.
        browser = Browser()
        try:
            browser.send("Network.enable")
            browser.send("Page.addScriptToEvaluateOnNewDocument", source=FIRST_PRESENT)
            browser.navigate(game.url)
            browser.wait_for("window.__presents > 0", 60)
            startup_ms = browser.evaluate("window.__firstPresent")
            browser.pump(0.5)
            sizes = downloaded(browser, stage)
        finally:
            browser.close()
        for name, size in sizes.items():
            print(f"download {name}: {size} bytes gzipped")
        total = sum(sizes.values()) / 1e6
        budget("web_download", total, 2.5, " MB", total <= 2.5)
        budget("web_startup", startup_ms / 1000, 1, " s", startup_ms <= 1000)
        print(f"load average while measured: {os.getloadavg()[0]:.2f}")
        if len(sys.argv) == 3 and not os.path.exists(sys.argv[2]):
            print(f"desktop start-up not timed: no {sys.argv[2]} (scripts/setup.sh builds it)")
        elif len(sys.argv) == 3:
            runs = []
            for _ in range(3):
                out = subprocess.run([sys.argv[2], "--startup-once"], capture_output=True,
                                     text=True).stdout
                runs.append(out.strip().splitlines()[-1] if out.strip() else "?")
            print("desktop start-up, headless, three fresh processes:", *runs, sep="\n  ")

        # The game in play and the floor, each in a fresh browser, in turns.
        game_cpu, floor_cpu = [], []
        for _ in range(2):
            cpu, rate, frames = play_cpu(game.url, True)
            game_cpu.append(cpu)
            print(f"game in play: {cpu * 100:.1f} % of a core, {rate:.1f} pictures a second, "
                  f"{frames:.1f} animation frames")
            cpu, rate, frames = play_cpu(floor.url + "floor.html", False)
            floor_cpu.append(cpu)
            print(f"floor page: {cpu * 100:.1f} % of a core, {rate:.1f} pictures a second, "
                  f"{frames:.1f} animation frames")
        ratio = min(game_cpu) / min(floor_cpu)
        budget("web_cpu", ratio, 1.5, " x", ratio <= 1.5)
    finally:
        game.close()
        floor.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
