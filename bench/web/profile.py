#!/usr/bin/python3
"""Where the page's main thread goes, in Debian's headless Chromium:

    bench/web/profile.py STAGE_DIR [--rate N] [--seconds S] [--phone] [--floor | --page P]
                         [--startup [--trace-startup]] [--children F] [--callers F]
                         [--no-trace] [--no-profile]

Serves STAGE_DIR (the unzipped web build; with --floor, bench/web/ and its floor page) on
127.0.0.1, slows the page's main thread N times (Emulation.setCPUThrottlingRate, 1 by
default), as a phone (bench/web/phone.py) with --phone, starts play and plays as the bench
does (a restart and a fling every 2.5 s), and over S seconds of it (6 by default) records,
one after the other:

  - the main thread's tasks from a trace (Tracing): what the browser itself does there
    (animation frames, painting, the sound's script processor, garbage collection), by
    self time, and how busy the thread is;
  - Chromium's sampling profiler (Profiler): JavaScript and WebAssembly functions by self
    and total time, with what a function F calls (--children) and where it is called from
    (--callers);
  - with neither, only how the pictures came (pictures a second, frames skipped, the main
    thread's CPU time a picture).

With --startup it profiles from navigation to the first picture instead (with
--trace-startup, the main thread's long tasks in order, from a trace).

The WebAssembly functions have names only in a build linked with --profiling-funcs: a build
directory configured as scripts/web.sh configures build-web, with
-DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs added, and its murkwane.js, murkwane.wasm and
murkwane.data beside web/index.html in a folder.

Times under a slowdown are the slowed thread's, the slowdown's own spinning included: on a
machine of two cores, compare with the floor page at the same rate in the same run."""

import argparse
import collections
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web"))
from browser import Server  # noqa: E402

import phone  # noqa: E402  (bench/web/phone.py)

TRACE_CATEGORIES = ["toplevel", "devtools.timeline", "blink", "v8", "cc", "webaudio",
                    "disabled-by-default-devtools.timeline"]


def trace(browser, seconds, play):
    browser.send("Tracing.start", transferMode="ReportEvents",
                 traceConfig={"recordMode": "recordAsMuchAsPossible",
                              "includedCategories": TRACE_CATEGORIES})
    play(seconds)
    browser.send("Tracing.end")
    events = []
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        done = any(e["method"] == "Tracing.tracingComplete" for e in browser.events)
        for e in browser.events:
            if e["method"] == "Tracing.dataCollected":
                events.extend(e["params"]["value"])
        browser.events = [e for e in browser.events
                          if e["method"] not in ("Tracing.dataCollected", "Tracing.tracingComplete")]
        if done:
            break
        browser.pump(0.2)
    return events


def start_profiler(browser):
    browser.send("Profiler.enable")
    browser.send("Profiler.setSamplingInterval", interval=200)
    browser.send("Profiler.start")


def main_thread_report(events, seconds):
    names = {}
    for e in events:
        if e.get("ph") == "M" and e.get("name") == "thread_name":
            names[(e["pid"], e["tid"])] = e["args"]["name"]
    per_thread = collections.defaultdict(list)
    for e in events:
        if e.get("ph") in ("X", "B", "E") and names.get((e["pid"], e["tid"])) == "CrRendererMain":
            per_thread[(e["pid"], e["tid"])].append(e)
    if not per_thread:
        print("trace: no renderer main thread found")
        return
    key = max(per_thread, key=lambda k: sum(e.get("dur", 0) for e in per_thread[k]))
    mine = per_thread[key]
    # Complete events and begin/end pairs as intervals, nested by time.
    spans, open_ = [], collections.defaultdict(list)
    for e in sorted(mine, key=lambda e: e["ts"]):
        if e["ph"] == "X":
            spans.append((e["ts"], e["ts"] + e.get("dur", 0), e["name"]))
        elif e["ph"] == "B":
            open_[e["name"]].append(e["ts"])
        elif e["ph"] == "E" and open_[e["name"]]:
            spans.append((open_[e["name"]].pop(), e["ts"], e["name"]))
    spans.sort(key=lambda s: (s[0], -s[1]))
    start = min(s[0] for s in spans)
    end = max(s[1] for s in spans)
    self_time = collections.Counter()
    counts = collections.Counter()
    busy = 0.0
    stack = []  # [start, end, name, time in children]
    for s0, s1, name in spans:
        while stack and stack[-1][1] <= s0:
            done = stack.pop()
            self_time[done[2]] += done[1] - done[0] - done[3]
        if stack:
            stack[-1][3] += min(s1, stack[-1][1]) - s0
        else:
            busy += s1 - s0
        counts[name] += 1
        stack.append([s0, s1, name, 0.0])
    while stack:
        done = stack.pop()
        self_time[done[2]] += done[1] - done[0] - done[3]
    span_s = (end - start) / 1e6
    print(f"trace: renderer main thread busy {busy / 1e3:.0f} ms of {span_s * 1e3:.0f} ms "
          f"({100 * busy / (end - start):.0f} %)")
    for name, us in self_time.most_common(25):
        print(f"  {us / 1e3 / span_s:8.2f} ms/s self  {counts[name] / span_s:7.1f}/s  {name}")


def startup_report(events):
    """The renderer main thread's tasks of 10 ms or more, in order, from navigation."""
    names = {(e["pid"], e["tid"]): e["args"]["name"] for e in events
             if e.get("ph") == "M" and e.get("name") == "thread_name"}
    start = min((e["ts"] for e in events if e.get("name") in ("navigationStart", "TracingStartedInBrowser")),
                default=None)
    mains = {k for k, v in names.items() if v == "CrRendererMain"}
    slices = [e for e in events if (e["pid"], e["tid"]) in mains and e.get("ph") == "X"]
    if not slices:
        print("trace: no renderer main thread")
        return
    start = start or min(e["ts"] for e in slices)
    tops = [e for e in slices if e["name"] in ("RunTask", "ThreadControllerImpl::RunTask")]
    tops.sort(key=lambda e: e["ts"])
    last_end = 0
    for t in tops:
        if t["ts"] < last_end or t.get("dur", 0) < 10000:
            continue
        last_end = t["ts"] + t["dur"]
        inner = [e for e in slices if e is not t and t["ts"] <= e["ts"] < last_end and
                 e["name"] not in ("RunTask", "ThreadControllerImpl::RunTask")]
        inner.sort(key=lambda e: -e.get("dur", 0))
        what = ", ".join(f"{e['name']} {e.get('dur', 0) / 1000:.0f}" for e in inner[:4])
        print(f"  at {(t['ts'] - start) / 1000:7.0f} ms: {t['dur'] / 1000:6.0f} ms  {what}")


def profile(browser, seconds, play, started=False, callers_of=(), children_of=()):
    if not started:
        start_profiler(browser)
    play(seconds)
    result = browser.send("Profiler.stop")["profile"]
    nodes = {n["id"]: n for n in result["nodes"]}
    parent = {}
    for n in result["nodes"]:
        for c in n.get("children", []):
            parent[c] = n["id"]
    self_us = collections.Counter()
    total_us = collections.Counter()
    for sample, delta in zip(result["samples"], result["timeDeltas"][1:] + [0]):
        frame = nodes[sample]["callFrame"]
        self_us[frame["functionName"] or f"({frame['url'].rsplit('/', 1)[-1]})"] += delta
        seen = set()
        node = sample
        while node is not None:
            f = nodes[node]["callFrame"]
            name = f["functionName"] or "(anonymous)"
            if name not in seen:
                total_us[name] += delta
                seen.add(name)
            node = parent.get(node)
    span = (result["endTime"] - result["startTime"]) / 1e6
    print(f"profile over {span:.1f} s, by self time (ms a second of the slowed thread):")
    for name, us in self_us.most_common(30):
        print(f"  {us / 1e3 / span:8.2f} self  {total_us[name] / 1e3 / span:8.2f} total  {name}")
    print("by total time:")
    for name, us in total_us.most_common(30):
        print(f"  {us / 1e3 / span:8.2f} total  {name}")
    def stacks():
        """Each sample's functions, innermost first, with the time it stands for."""
        for sample, delta in zip(result["samples"], result["timeDeltas"][1:] + [0]):
            node, path = sample, []
            while node is not None:
                path.append(nodes[node]["callFrame"]["functionName"] or "(anonymous)")
                node = parent.get(node)
            yield path, delta

    for wanted in children_of:
        below = collections.Counter()
        for path, delta in stacks():
            if wanted in path:
                at = path.index(wanted)
                below[path[at - 1] if at > 0 else "(self)"] += delta
        print(f"what {wanted} calls:")
        for name, us in below.most_common(12):
            print(f"  {us / 1e3 / span:8.2f}  {name[:150]}")
    for wanted in callers_of:
        calls = collections.Counter()
        for path, delta in stacks():
            if wanted in path:
                at = path.index(wanted)
                calls[" < ".join(path[at:at + 4])] += delta
        print(f"where {wanted} is called from:")
        for chain, us in calls.most_common(8):
            print(f"  {us / 1e3 / span:8.2f}  {chain}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("stage")
    parser.add_argument("--rate", type=float, default=1)
    parser.add_argument("--seconds", type=float, default=6)
    parser.add_argument("--phone", action="store_true", help="a phone's viewport, with touch")
    parser.add_argument("--floor", action="store_true", help="the floor page instead")
    parser.add_argument("--page", default="", help="a page of STAGE_DIR other than the game's")
    parser.add_argument("--no-trace", action="store_true")
    parser.add_argument("--no-profile", action="store_true")
    parser.add_argument("--callers", action="append", default=[],
                        help="also show where this function is called from")
    parser.add_argument("--children", action="append", default=[],
                        help="also show what this function calls, by total time")
    parser.add_argument("--trace-startup", action="store_true",
                        help="with --startup: the main thread's long tasks from a trace")
    parser.add_argument("--startup", action="store_true",
                        help="profile from navigation to the first picture instead of play")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    server = Server(here if args.floor else args.stage)
    url = server.url + ("floor.html" if args.floor else args.page)
    is_game = not args.floor and not args.page
    try:
        browser = phone.open_browser(args.phone)
        try:
            browser.send("Page.addScriptToEvaluateOnNewDocument", source=phone.COUNT_PICTURES)
            browser.send("Emulation.setCPUThrottlingRate", rate=args.rate)
            if args.startup and args.trace_startup:
                def load(_):
                    browser.navigate(url)
                    browser.wait_for("window.__pictureTimes.length > 0", 120)
                    browser.pump(0.3)
                events = trace(browser, 0, load)
                print(f"first picture {phone.first_picture_ms(browser) / 1000:.2f} s after navigation")
                startup_report(events)
                return 0
            if args.startup:
                start_profiler(browser)
            browser.navigate(url)
            if not browser.wait_for("window.__pictureTimes.length > 0", 120):
                raise RuntimeError("nothing presented")
            print(f"first picture {phone.first_picture_ms(browser) / 1000:.2f} s after navigation")
            if args.startup:
                profile(browser, 0, lambda seconds: None, started=True, callers_of=args.callers, children_of=args.children)
                return 0
            player = phone.Player(browser, is_game)
            player.start()

            def play(seconds):
                mark = player.mark()
                player.play(seconds)
                print(player.report(mark))

            if not args.no_trace:
                main_thread_report(trace(browser, args.seconds, play), args.seconds)
            if not args.no_profile:
                profile(browser, args.seconds, play, callers_of=args.callers, children_of=args.children)
            if args.no_trace and args.no_profile:
                play(args.seconds)
        finally:
            browser.close()
    finally:
        server.close()
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
