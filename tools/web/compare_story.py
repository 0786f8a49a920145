#!/usr/bin/python3
"""Whether the browser build's story screen is the Linux game's, pixel for pixel.

    tools/web/compare_story.py STAGE_DIR DESKTOP_REPLAY_TOOL [NODE_REPLAY_TOOL]

STAGE_DIR is the unzipped web build (build-web/murkwane-<version>-web), served from
127.0.0.1 to Debian's headless Chromium at 1280 x 720; the page's canvas, once the story
screen is up, is held against the story screen the desktop replay tool draws
(build/murkwane-replay --frames, with the Linux libraries: SDL2_ttf shaping with HarfBuzz,
and SDL's x86 blitters) and, when given, the one the replay tool built for node draws
(build-web/murkwane-replay.js). Prints the differing pixels of each pair and where they
lie; exits 1 when any differ."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server, replayed_story  # noqa: E402


def page_story(stage):
    server = Server(stage)
    browser = Browser()
    try:
        browser.send("Page.addScriptToEvaluateOnNewDocument", source="""
window.__presents = 0;
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function () {
  window.__presents++;
  return put.apply(this, arguments);
};""")
        browser.navigate(server.url)
        if not browser.wait_for("window.__presents > 0", 60):
            raise RuntimeError("the page showed no picture")
        browser.pump(0.5)
        return browser.canvas_rgba()
    finally:
        browser.close()
        server.close()


def differences(a, b):
    """How many pixels differ in colour, and the box around them."""
    count, box = 0, None
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 3] != b[i:i + 3]:
            count += 1
            x, y = (i // 4) % 1280, (i // 4) // 1280
            box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y),
                                                    max(box[2], x), max(box[3], y))
    return count, box


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    page = page_story(sys.argv[1])
    pictures = [("the desktop replay tool's", replayed_story(sys.argv[2]))]
    if len(sys.argv) == 4:
        pictures.append(("the node replay tool's", replayed_story(sys.argv[3])))
    failed = False
    for name, picture in pictures:
        count, box = differences(page, picture)
        where = f" (within x {box[0]}..{box[2]}, y {box[1]}..{box[3]})" if box else ""
        print(f"{'ok  ' if count == 0 else 'FAIL'} the page's story screen against {name}: "
              f"{count} pixels differ{where}")
        failed |= count != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
