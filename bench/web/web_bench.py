#!/usr/bin/python3
"""The browser build's budgets, in Debian's headless Chromium served from 127.0.0.1:

  download        everything the page downloads, gzipped as a web server sends it   <= 2.5 MB
  startup         from navigation to the story screen presented                      <= 1 s
  cpu             the browser's processes in play, against a fresh browser showing
                  the floor page (bench/web/floor.html) the same way                 <= 1.5 x
  phone_pictures  a slow phone (bench/web/phone.py: a phone's viewport with touch, the
                  page's main thread slowed 4 times as Lighthouse's mobile setting
                  does): pictures a second over 6 s of play, none skipped            60 a second
  phone_startup   the slow phone: from navigation to the story screen presented     <= 3 s

The floor page is measured the same way beside each, the phone's at the same slowdown: on
a machine of two cores the slowdown's own spinning competes with the browser for them.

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
from browser import Browser, Server, cpu_seconds  # noqa: E402

import phone  # noqa: E402  (bench/web/phone.py)

PLAY_SECONDS = 10.0
# The slow phone: Lighthouse's mobile slowdown, and how long its play is measured.
PHONE_RATE = 4
PHONE_SECONDS = 6.0
PHONE_STARTUP_LIMIT_S = 3.0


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


def play_cpu(url, is_game):
    """CPU seconds per second of the browser's processes, with the page at `url` in play,
    and how its pictures came (phone.Player.measure)."""
    browser = phone.open_browser(False)
    try:
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=phone.COUNT_PICTURES)
        browser.navigate(url)
        if not browser.wait_for("window.__pictureTimes.length > 0", 60):
            raise RuntimeError(f"{url} presented nothing")
        # Play as a player plays it: a restart and a fling over the room's scientist, which
        # the view follows, again before the mask dries out.
        player = phone.Player(browser, is_game)
        player.start()
        mark = player.mark()
        cpu0, t0 = cpu_seconds(browser.process.pid), time.monotonic()
        player.play(PLAY_SECONDS)
        cpu1, t1 = cpu_seconds(browser.process.pid), time.monotonic()
        return (cpu1 - cpu0) / (t1 - t0), player.measure(mark)
    finally:
        browser.close()


def slow_phone(url, is_game):
    """The page at `url` on the slow phone, in a fresh browser: seconds from navigation to
    its first picture, and how its pictures came in play (phone.Player.measure)."""
    browser = phone.open_browser(True)
    try:
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=phone.COUNT_PICTURES)
        browser.send("Emulation.setCPUThrottlingRate", rate=PHONE_RATE)
        browser.navigate(url)
        if not browser.wait_for("window.__pictureTimes.length > 0", 120):
            raise RuntimeError(f"{url} presented nothing on the slow phone")
        startup = phone.first_picture_ms(browser) / 1000
        player = phone.Player(browser, is_game)
        player.start()
        player.play(1.0)
        mark = player.mark()
        player.play(PHONE_SECONDS)
        return startup, player.measure(mark)
    finally:
        browser.close()


def pictures(m):
    return (f"{m['pictures']:.1f} pictures a second, {m['skipped']} skipped (longest gap "
            f"{m['longest_ms']:.0f} ms), {m['frames']:.1f} animation frames")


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
            browser.send("Page.addScriptToEvaluateOnNewDocument", source=phone.COUNT_PICTURES)
            browser.navigate(game.url)
            browser.wait_for("window.__pictureTimes.length > 0", 60)
            startup_ms = phone.first_picture_ms(browser)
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
            cpu, m = play_cpu(game.url, True)
            game_cpu.append(cpu)
            print(f"game in play: {cpu * 100:.1f} % of a core, {pictures(m)}")
            cpu, m = play_cpu(floor.url + "floor.html", False)
            floor_cpu.append(cpu)
            print(f"floor page: {cpu * 100:.1f} % of a core, {pictures(m)}")
        ratio = min(game_cpu) / min(floor_cpu)
        budget("web_cpu", ratio, 1.5, " x", ratio <= 1.5)
        print(f"load average while measured: {os.getloadavg()[0]:.2f}")

        # The slow phone, the game and the floor page each in a fresh browser, in turns;
        # the better of each.
        print(f"a slow phone: {phone.PHONE_WIDTH} x {phone.PHONE_HEIGHT} with touch, "
              f"the page's thread slowed {PHONE_RATE} times")
        game_runs, floor_runs = [], []
        for _ in range(2):
            startup, m = slow_phone(game.url, True)
            game_runs.append((startup, m))
            print(f"game on the phone: story screen after {startup:.2f} s; in play {pictures(m)}")
            startup, m = slow_phone(floor.url + "floor.html", False)
            floor_runs.append((startup, m))
            print(f"floor page on the phone: first picture after {startup:.2f} s; {pictures(m)}")
        best = min(game_runs, key=lambda r: (r[1]["skipped"], -r[1]["pictures"]))[1]
        budget("web_phone_pictures", best["pictures"], 60, " a second",
               best["skipped"] == 0 and best["pictures"] >= 59.5)
        print(f"  ({best['skipped']} skipped in {best['seconds']:.1f} s; the floor page's best: "
              f"{max(r[1]['pictures'] for r in floor_runs):.1f} a second, "
              f"{min(r[1]['skipped'] for r in floor_runs)} skipped)")
        startup = min(r[0] for r in game_runs)
        budget("web_phone_startup", startup, PHONE_STARTUP_LIMIT_S, " s",
               startup <= PHONE_STARTUP_LIMIT_S)
        print(f"load average while measured: {os.getloadavg()[0]:.2f}")
    finally:
        game.close()
        floor.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
