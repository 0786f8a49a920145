#!/usr/bin/python3
"""The browser build in Debian's headless Chromium, served from 127.0.0.1 as a player's web
server would: it loads with no console error, shows the story screen with the desktop game's
pixels, SPACE starts play with sound, a drag flings the mask, P pauses, M mutes, and a hidden
page shows no frames and plays no sound; the sound device is closed whenever the game is
silent; F11, Alt+Enter and the page's button go fullscreen with the picture fitted; and
where the browser has no WebAssembly, or no sound, the page says so.

    tests/web/test_browser.py STAGE_DIR REPLAY_TOOL

STAGE_DIR is the unzipped web build (build-web/murkwane-<version>-web). The replay tool draws
the story screen to compare the page's picture with: the Linux game's (build/murkwane-replay),
whose libraries set and blend the text as the page's do (HarfBuzz shaping, FreeType's curves
flattened as on x86-64, the same blending arithmetic), or the one built for node
(build-web/murkwane-replay.js)."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web"))
from browser import Browser, Server, replayed_story, restart_and_fling  # noqa: E402

# Counts the pictures the page puts on its canvas, and keeps the loudness of what the game
# last handed the sound card, from inside the page.
HOOKS = """
window.__presents = 0;
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function () {
  window.__presents++;
  return put.apply(this, arguments);
};
// The browser's animation frames, to hold the game's pictures against.
window.__frames = 0;
(function tick() { window.__frames++; requestAnimationFrame(tick); })();
// Every script processor the page makes (SDL makes one each time it opens the device)
// measures what it hands the sound card after filling it.
window.__level = -1;
window.__blocks = 0;
(function () {
  const handler = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, 'onaudioprocess');
  Object.defineProperty(ScriptProcessorNode.prototype, 'onaudioprocess', {
    configurable: true,
    get: handler.get,
    set: function (fill) {
      handler.set.call(this, function (e) {
        fill.call(this, e);
        const d = e.outputBuffer.getChannelData(0);
        let peak = 0;
        for (let i = 0; i < d.length; i++) peak = Math.max(peak, Math.abs(d[i]));
        window.__level = peak;
        window.__blocks++;
      });
    },
  });
})();
// The picture count at the last R and at the last release of a mouse button.
window.addEventListener('keydown', e => { if (e.code === 'KeyR') window.__restartAt = window.__presents; }, true);
window.addEventListener('mouseup', () => { window.__releaseAt = window.__presents; }, true);
// The top of the picture, where only the laboratory's wall is drawn, kept to compare with.
window.__wall = function () {
  const c = document.getElementById('canvas');
  return new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, 120).data.buffer);
};
// How much of the middle of the picture is in the titles' green: the paused screen's
// "PAUSED" is drawn there over darkened play, where play itself has none of it.
window.__titleGreen = function () {
  const c = document.getElementById('canvas');
  const d = c.getContext('2d').getImageData(0, 250, c.width, 120).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] === 50 && d[i + 1] === 255 && d[i + 2] === 50) n++;
  return n;
};
// Every call to resume the page's audio: in which event's handler, and whether the browser
// counted the player's gesture there (only then may sound start).
window.__resumes = [];
(function () {
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function () {
    window.__resumes.push({event: window.event ? window.event.type : null,
                           active: navigator.userActivation ? navigator.userActivation.isActive : null});
    return resume.apply(this, arguments);
  };
})();
window.__keepWall = function () { window.__keptWall = window.__wall(); return true; };
// How far the view has moved to the right since the wall was kept: the shift of the kept
// wall that best matches the wall now, and how well. Compared between columns `from` and
// `to` (right of the boundary wall, 50 px; and where a phone's buttons leave it uncovered),
// for shifts from `least` (to the left, when below 0) to 400 px.
window.__wallShift = function (from = 60, to = 1280, least = 0) {
  const now = window.__wall(), was = window.__keptWall, w = 1280, h = 120;
  let best = [0, 0];
  for (let s = least; s <= 400; s++) {
    const x0 = Math.max(from, from - s), x1 = Math.min(to, to - s);
    let same = 0, all = 0;
    for (let y = 0; y < h; y++) {
      for (let x = x0; x < x1; x++) { all++; if (now[y * w + x] === was[y * w + x + s]) same++; }
    }
    if (all && same / all > best[1]) best = [s, same / all];
  }
  return best;
};
// How much of the straight top edges of the five touch buttons' outlines is drawn (light,
// over whatever play is behind): near 1 where the buttons show, near 0 where they do not.
window.__buttonsShown = function () {
  const g = document.getElementById('canvas').getContext('2d');
  let white = 0, all = 0;
  for (const [x, y, size] of [[24, 584, 112], [136, 584, 112], [24, 24, 96], [1048, 24, 96], [1160, 24, 96]]) {
    const d = g.getImageData(x + 24, y, size - 48, 3).data;
    for (let i = 0; i < d.length; i += 4) {
      all++;
      if (d[i] >= 150 && d[i + 1] >= 150 && d[i + 2] >= 150) white++;
    }
  }
  return white / all;
};
"""

# Whether SDL's sound device is open (its script processor feeding the page's audio
# context), and the state of that context.
SOUND_DEVICE = """
(() => {
  const sdl = window.Module && Module.SDL2;
  return JSON.stringify({open: !!(sdl && sdl.audio && sdl.audio.scriptProcessorNode),
                         context: sdl && sdl.audioContext ? sdl.audioContext.state : 'none'});
})()
"""

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f": {detail}" if detail and not ok else ""),
          flush=True)
    return ok


def differing_pixels(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 4) if a[i:i + 3] != b[i:i + 3])


def presents(browser):
    return browser.evaluate("window.__presents")


def plays_on(browser, frames=20, timeout=10.0):
    """Whether play goes on: `frames` more pictures within `timeout` seconds, where a still
    screen (paused, or out of play) shows none; and how many came. Counted in pictures, not
    in time, so that a busy machine that gives the page fewer frames is waited for."""
    before = presents(browser)
    went_on = browser.wait_for(f"window.__presents - {before} >= {frames}", timeout)
    return went_on, presents(browser) - before


def level_after(browser, seconds):
    """The loudest sample the game handed the sound card in the last tenth of `seconds`."""
    browser.pump(seconds * 0.9)
    browser.evaluate("window.__level = 0")
    browser.pump(seconds * 0.1 + 0.2)
    return browser.evaluate("window.__level")


def sound_state(browser):
    return browser.evaluate("JSON.stringify({blocks: window.__blocks, level: window.__level, "
                            "context: Module.SDL2.audioContext.state})")


def sound_device(browser):
    import json
    return json.loads(browser.evaluate(SOUND_DEVICE))


def device_closes(browser, timeout=3.0):
    """Whether the game closes its sound device and the page's audio context stops within
    `timeout` (the game closes it half a second after the last sound)."""
    return browser.wait_for("(() => { const s = JSON.parse(" + SOUND_DEVICE.strip() +
                            "); return !s.open && s.context !== 'running'; })()", timeout)


CANVAS_RECT = ("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
               " return [r.left, r.top, r.width, r.height]; })()")


def fits(rect, width, height):
    """Whether `rect` is the 16:9 picture as large as a `width` x `height` screen allows,
    centred: one side fills it, the other keeps the proportions."""
    scale = min(width / 1280, height / 720)
    expected = [(width - 1280 * scale) / 2, (height - 720 * scale) / 2, 1280 * scale, 720 * scale]
    return all(abs(a - b) <= 1 for a, b in zip(rect, expected))


BUTTON_SHOWN = ("(() => { const b = document.getElementById('fullscreen');"
                " return getComputedStyle(b).visibility === 'visible'; })()")
# Whether the Fullscreen button shows over any of the picture.
BUTTON_OVER_PICTURE = """
(() => {
  const b = document.getElementById('fullscreen'), c = document.getElementById('canvas');
  if (getComputedStyle(b).visibility !== 'visible') return false;
  const r = b.getBoundingClientRect(), p = c.getBoundingClientRect();
  return r.left < p.right && r.right > p.left && r.top < p.bottom && r.bottom > p.top;
})()
"""


def fullscreen(server):
    """F11, Alt+Enter and the page's button each take the page fullscreen and back; the
    picture fills the screen with its proportions kept. On a screen of other proportions
    than the picture's, so that the bars show, and the button in them. In fullscreen the
    button is gone (it would cover the picture): F11 leaves."""
    width, height = 1000, 800
    browser = Browser(width, height)
    try:
        browser.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                     deviceScaleFactor=1, mobile=False, screenWidth=width, screenHeight=height)
        browser.navigate(server.url)
        check("fullscreen: the page loads", browser.wait_for("document.getElementById('loading')?"
                                                             ".style.display === 'none'", 60))
        button = browser.evaluate("(() => { const r = document.getElementById('fullscreen')"
                                  ".getBoundingClientRect(); return [r.left + r.width / 2,"
                                  " r.top + r.height / 2]; })()")

        def press_button():
            browser.mouse("mousePressed", *button)
            browser.mouse("mouseReleased", *button)

        def f11():
            browser.key("F11")

        ways = [("F11", f11, f11),
                ("Alt+Enter", lambda: browser.key("Enter", "Enter", "\r", modifiers=1),
                 lambda: browser.key("Enter", "Enter", "\r", modifiers=1)),
                ("the page's button", press_button, f11)]
        for name, press, leave in ways:
            shown = browser.evaluate(BUTTON_SHOWN)
            press()
            on = browser.wait_for("document.fullscreenElement !== null", 5)
            rect = browser.evaluate(CANVAS_RECT)
            check(f"{name} goes fullscreen, the picture fitted to the screen",
                  on and fits(rect, width, height), f"fullscreen {on}, canvas at {rect}")
            check(f"with {name} in fullscreen the button is gone, shown before in the bars",
                  shown and browser.wait_for("!" + BUTTON_SHOWN, 2))
            leave()
            off = browser.wait_for("document.fullscreenElement === null", 5)
            check(f"{name} then leaves fullscreen, and the button is back", off and
                  browser.wait_for(BUTTON_SHOWN, 2))
        errors = browser.console_errors()
        check("fullscreen: no console error", not errors, "; ".join(errors[:5]))
    finally:
        browser.close()


# Windows of several proportions, and whether the bars beside or below the picture have room
# for the Fullscreen button: it shows there, or not at all.
BUTTON_WINDOWS = [((1280, 720), False), ((1000, 800), True), ((1500, 720), True),
                  ((1320, 720), False), ((800, 451), False), ((640, 480), True)]


def fullscreen_button(server):
    """The Fullscreen button never covers the picture: in the bars where they have room,
    gone where the picture fills the window's proportions."""
    browser = Browser()
    try:
        browser.navigate(server.url)
        browser.wait_for("document.getElementById('loading')?.style.display === 'none'", 60)
        for (width, height), room in BUTTON_WINDOWS:
            browser.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                         deviceScaleFactor=1, mobile=False)
            browser.pump(0.2)
            shown, over = browser.evaluate(BUTTON_SHOWN), browser.evaluate(BUTTON_OVER_PICTURE)
            check(f"in a {width} x {height} window the Fullscreen button "
                  f"{'shows beside the picture' if room else 'is gone'}",
                  shown == room and not over, f"shown {shown}, over the picture {over}")
    finally:
        browser.close()


# The page's styles a phone needs, read as the browser computes them: (what, the script,
# what it must be).
PHONE_STYLES = [
    ("the viewport covers the screen to its edges",
     "document.querySelector('meta[name=viewport]').content.includes('viewport-fit=cover')", True),
    ("no browser gestures over the picture",
     "getComputedStyle(document.getElementById('canvas')).touchAction", "none"),
    ("no browser gestures (scroll, pinch, double-tap zoom) over the bars",
     "[getComputedStyle(document.documentElement).touchAction,"
     " getComputedStyle(document.body).touchAction].join()", "none,none"),
    ("no pull-to-refresh",
     "[getComputedStyle(document.documentElement).overscrollBehaviorY,"
     " getComputedStyle(document.body).overscrollBehaviorY].join()", "none,none"),
    ("no text selected by a long press", "getComputedStyle(document.body).userSelect", "none"),
    ("the canvas has no padding, border or transform to throw the fingers off",
     "(() => { const c = getComputedStyle(document.getElementById('canvas'));"
     " return [c.paddingLeft, c.paddingTop, c.borderLeftWidth, c.borderTopWidth, c.transform].join(); })()",
     "0px,0px,0px,0px,none"),
    ("no Fullscreen button on a phone", "getComputedStyle(document.getElementById('fullscreen')).visibility",
     "hidden"),
    ("no line asking to turn the phone while it is sideways",
     "getComputedStyle(document.getElementById('turn')).display", "none"),
]

TURN_SHOWN = ("(() => { const t = document.getElementById('turn');"
              " return getComputedStyle(t).display !== 'none' && t.textContent.includes('Turn'); })()")


# A gamepad of the standard layout, plugged in when the page calls __connectPad(), whose
# buttons __padButton(index, down) presses and lets go. (Chromium has no gamepad to emulate.)
FAKE_PAD = """
window.__pad = {id: 'Test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1,
                axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
navigator.getGamepads = function () { return [window.__pad]; };
window.__connectPad = function () {
  const e = new Event('gamepadconnected');
  Object.defineProperty(e, 'gamepad', {value: window.__pad});
  window.dispatchEvent(e);
};
window.__padButton = function (index, down) {
  window.__pad.buttons[index] = {pressed: down, value: down ? 1 : 0};
  window.__pad.timestamp++;
};
"""
PAD_START = 9


def press_pad(browser, button):
    """A button pressed and let go, each held for a few animation frames, at each of which
    the game reads the gamepads: a busy machine's slow frames are waited for."""
    for down in ("true", "false"):
        frames = browser.evaluate(f"window.__padButton({button}, {down}), window.__frames")
        browser.wait_for(f"window.__frames >= {frames + 3}", 5)


def phone(server):
    """The page on a phone held sideways: its styles, the picture clear of the screen's
    unsafe edges, sound started at the end of the first tap, which also asks for fullscreen;
    held upright a line asks for it turned and play pauses, turned back play waits."""
    browser = Browser(844, 390)
    try:
        browser.emulate_phone(844, 390)
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=HOOKS + FAKE_PAD)
        browser.navigate(server.url)
        if not check("phone: the page loads and presents a picture",
                     browser.wait_for("window.__presents > 0", 60)):
            return
        browser.pump(0.3)
        for what, script, expected in PHONE_STYLES:
            got = browser.evaluate(script)
            check(f"phone: {what}", got == expected, f"{got!r}")
        check("phone: the picture fills the screen's height", fits(browser.evaluate(CANVAS_RECT), 844, 390))

        # A screen with a notch at the left, rounded corners and a home bar: the picture
        # (and so the game's touch controls) stays inside the rest, as large as it fits.
        browser.send("Emulation.setSafeAreaInsetsOverride",
                     insets={"top": 0, "left": 44, "bottom": 21, "right": 44})
        browser.pump(0.2)
        left, top, width, height = browser.evaluate(CANVAS_RECT)
        check("phone: the picture keeps inside the screen's safe area, as large as it fits",
              abs(top) <= 1 and abs(height - 369) <= 1 and abs(left - (44 + (756 - width) / 2)) <= 1
              and abs(width - 369 * 16 / 9) <= 1, f"canvas at {[left, top, width, height]}")
        browser.send("Emulation.setSafeAreaInsetsOverride",
                     insets={"top": 0, "left": 0, "bottom": 0, "right": 0})
        browser.pump(0.2)

        # The first tap lets sound start: the page resumes its audio as the finger lifts,
        # when the browser counts the gesture (never at touchstart, which it does not). The
        # tap also asks for the whole screen, which this browser grants (its landscape lock
        # it refuses, quietly).
        browser.wait_for("Module.SDL2 && Module.SDL2.audioContext", 10)
        browser.evaluate("window.__resumes = []")
        left, top, width, height = browser.evaluate(CANVAS_RECT)
        browser.tap(left + width / 2, top + height / 2)
        browser.pump(0.3)
        resumes = browser.evaluate("window.__resumes")
        check("phone: the first tap resumes the sound as the finger lifts, a gesture the browser counts",
              any(r["event"] in ("touchend", "pointerup") and r["active"] for r in resumes)
              and not any(r["event"] in ("touchstart", "pointerdown") for r in resumes), str(resumes))
        check("phone: the first tap asks for fullscreen", browser.wait_for("document.fullscreenElement !== null", 3))
        browser.evaluate("document.exitFullscreen().then(() => true, () => true)")
        browser.wait_for("document.fullscreenElement === null", 3)

        # Held upright in play, the line shows over the stage and play pauses: the picture
        # shows PAUSED and stands; a key or a gamepad's button meanwhile starts nothing.
        browser.evaluate("window.__connectPad()")
        browser.key("Space", " ", " ")
        browser.pump(0.3)
        browser.key("KeyR", "r", "r")
        browser.pump(0.3)
        green = browser.evaluate("window.__titleGreen()")
        went_on, shown = plays_on(browser, 10)
        check("phone: play runs", went_on and green == 0, f"{shown} presents, {green} green")
        browser.emulate_phone(390, 844)
        shown = browser.wait_for(TURN_SHOWN, 3)
        covered = browser.evaluate("(() => { const r = document.getElementById('turn').getBoundingClientRect();"
                                   " return r.left <= 0 && r.top <= 0 && r.right >= innerWidth && r.bottom >= innerHeight; })()")
        check("phone held upright: a line asks to turn it, over the whole stage", shown and covered)
        paused = browser.wait_for("window.__titleGreen() > 500", 3)
        browser.pump(0.3)
        before = presents(browser)
        browser.key("KeyP", "p", "p")
        browser.pump(0.5)
        press_pad(browser, PAD_START)
        browser.pump(0.3)
        check("phone held upright: play pauses (the picture shows PAUSED and stands), keys, gamepads or not",
              paused and presents(browser) - before <= 2 and browser.evaluate("window.__titleGreen()") > 500,
              f"paused {paused}, {presents(browser) - before} presents")
        browser.emulate_phone(844, 390)
        gone = browser.wait_for("!" + TURN_SHOWN, 3)
        browser.pump(0.3)
        before = presents(browser)
        browser.pump(0.5)
        check("phone turned back: the line goes, and play waits paused",
              gone and presents(browser) - before <= 2 and browser.evaluate("window.__titleGreen()") > 500,
              f"line gone {gone}, {presents(browser) - before} presents")
        press_pad(browser, PAD_START)
        went_on, shown = plays_on(browser)
        check("phone turned back: the player goes on (here with the gamepad's START)", went_on and
              browser.evaluate("window.__titleGreen()") == 0, f"{shown} presents")
        errors = browser.console_errors()
        check("phone: no console error", not errors, "; ".join(errors[:5]))
    finally:
        browser.close()


# The touch buttons in the game's 1280 x 720 picture, at their middles.
WALK_RIGHT, PAUSE, MUTE, RESTART = (192, 640), (72, 72), (1096, 72), (1208, 72)
# The columns of the top of the picture that the touch buttons leave uncovered.
OPEN_WALL = "130, 1040"


def fingers(server):
    """Play with fingers alone on a phone held sideways: a tap starts play with its sound,
    the pause and mute buttons, a tap on the end screen restarts, a finger flings, holding
    the right walk button walks a host while a second finger aims and flings, and a real
    mouse hides the buttons."""
    browser = Browser(844, 390)
    try:
        browser.emulate_phone(844, 390)
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=HOOKS)
        browser.navigate(server.url)
        if not check("fingers: the page loads", browser.wait_for("window.__presents > 0", 60)):
            return
        browser.pump(0.5)
        left, top, width, height = browser.evaluate(CANVAS_RECT)

        def at(x, y):
            """A point of the picture, in CSS px of the page."""
            return left + x * width / 1280, top + y * height / 720

        def tap(point):
            browser.tap(*at(*point))

        def shown():
            return browser.evaluate("window.__buttonsShown()")

        check("fingers: no touch buttons on the story screen", shown() < 0.3, f"{shown():.2f}")
        tap((640, 360))
        went_on, shown_pictures = plays_on(browser)
        loud = level_after(browser, 0.6)
        check("a tap on the story screen starts play, and its sound is heard",
              went_on and loud > 0.01, f"{shown_pictures} presents, peak {loud}")
        check("in play after a tap the touch buttons show", shown() > 0.8, f"{shown():.2f}")

        # The pause button pauses, and again goes on.
        tap(PAUSE)
        paused = browser.wait_for("window.__titleGreen() > 500", 3)
        browser.pump(0.3)
        before = presents(browser)
        browser.pump(0.5)
        check("the pause button pauses: PAUSED, and the picture stands",
              paused and presents(browser) - before <= 2, f"{presents(browser) - before} presents")
        tap(PAUSE)
        went_on, shown_pictures = plays_on(browser)
        check("the pause button again goes on", went_on and
              browser.evaluate("window.__titleGreen()") == 0, f"{shown_pictures} presents")

        # The mute button mutes, and again unmutes.
        tap(MUTE)
        quiet = level_after(browser, 0.6)
        tap(MUTE)
        loud = level_after(browser, 0.8)
        check("the mute button mutes, and again unmutes", quiet == 0 and loud > 0.01,
              f"peaks {quiet}, {loud}")

        # Left alone, the mask dries out: the end screen, where a tap restarts.
        ended = browser.wait_for("window.__buttonsShown() < 0.3", 30)
        browser.pump(0.3)
        before = presents(browser)
        browser.pump(0.3)
        still = presents(browser) - before <= 2
        tap((640, 360))
        went_on, shown_pictures = plays_on(browser)
        check("on the end screen a tap restarts play", ended and still and went_on and shown() > 0.8,
              f"ended {ended}, still {still}, {shown_pictures} presents")

        def restart_and_fling(frames):
            """The restart button, and `frames` later the drag that flings the new attempt's
            mask up and to the right (as the mouse's in restart_and_fling), let go over the
            left walk button; how many frames after the restart it was let go."""
            tap(RESTART)
            browser.evaluate("window.__restartAt = window.__presents")
            browser.wait_for(f"window.__presents - window.__restartAt >= {frames}", 5)
            browser.touch("touchStart", (*at(200, 570), 1))
            for step in range(1, 5):
                browser.touch("touchMove", (*at(200 - 15 * step, 570 + 34 * step + step // 4 * 2), 1))
                browser.pump(1 / 60)
            browser.touch("touchEnd")
            return browser.evaluate("window.__presents - window.__restartAt")

        # A finger flings the mask, and the view follows it: let go soon after the restart,
        # the mask flies over the room's scientist (a busy machine too slow for that tries
        # again).
        late = None
        for _ in range(5):
            browser.evaluate("window.__keepWall()")
            late = restart_and_fling(0)
            if late <= 30:
                break
        plays_on(browser, 48)
        shift, match = browser.evaluate(f"window.__wallShift({OPEN_WALL})")
        check("a finger flings the mask and the view follows it", late <= 30 and shift >= 20 and match >= 0.9,
              f"let go {late} frames after the restart; the view moved {shift} px ({match:.3f})")

        # Let go a second after the restart, the mask strikes the scientist and takes him:
        # the view then stands until the right walk button is held, and follows him.
        stands = walked = None
        for _ in range(4):
            restart_and_fling(60)
            plays_on(browser, 60)
            browser.evaluate("window.__keepWall()")
            plays_on(browser, 24)
            stands = browser.evaluate(f"window.__wallShift({OPEN_WALL})")
            browser.evaluate("window.__keepWall()")
            browser.touch("touchStart", (*at(*WALK_RIGHT), 0))
            plays_on(browser, 40)
            walked = browser.evaluate(f"window.__wallShift({OPEN_WALL})")
            if stands[0] == 0 and walked[0] >= 20:
                break
            browser.touch("touchEnd")
        check("holding the right walk button walks the host taken, and the view follows",
              stands[0] == 0 and walked[0] >= 20 and walked[1] >= 0.9,
              f"before, the view moved {stands}; held, {walked}")

        # While the thumb holds the walk button, a second finger lands in the open, pulls
        # down and to the right of the mask and lets go: the mask leaves the host, flung
        # back to the left, against the walk, and the view follows it there.
        browser.evaluate("window.__keepWall()")
        browser.touch("touchStart", (*at(*WALK_RIGHT), 0), (*at(700, 400), 1))
        for step in range(1, 5):
            browser.touch("touchMove", (*at(700 + 50 * step, 400 + 60 * step), 1))
            browser.pump(1 / 60)
        browser.touch("touchEnd", (*at(900, 640), 1))
        plays_on(browser, 48)
        flung = browser.evaluate(f"window.__wallShift({OPEN_WALL}, -400)")
        check("a second finger aims and flings while the first holds the walk button",
              flung[0] <= -20 and flung[1] >= 0.9, f"the view moved {flung}")
        browser.touch("touchEnd")

        # A real mouse moved: the player has one, and the buttons go.
        browser.pump(0.2)
        browser.mouse("mouseMoved", *at(640, 300))
        gone = browser.wait_for("window.__buttonsShown() < 0.3", 3)
        check("after a real mouse moves the touch buttons go", gone, f"{shown():.2f}")
        errors = browser.console_errors()
        check("fingers: no console error", not errors, "; ".join(errors[:5]))
    finally:
        browser.close()


def manifest(server):
    """The web app manifest the page links: the game's name, fullscreen, sideways, and its
    icons as PNGs of the sizes it says."""
    import json
    import struct
    import urllib.parse
    import urllib.request
    browser = Browser()
    try:
        browser.navigate(server.url)
        browser.wait_for("document.readyState === 'complete'", 30)
        link = browser.evaluate("document.querySelector('link[rel=manifest]')?.href")
    finally:
        browser.close()
    if not check("the page links a web app manifest", bool(link)):
        return
    with urllib.request.urlopen(link) as response:
        app = json.load(response)
    wanted = {"name": "Murkwane", "display": "fullscreen", "orientation": "landscape",
              "start_url": "./", "scope": "./"}
    check("the manifest names the game, fullscreen and sideways, from the page's folder",
          {k: app.get(k) for k in wanted} == wanted, str({k: app.get(k) for k in wanted}))
    sizes = set()
    for icon in app.get("icons", []):
        with urllib.request.urlopen(urllib.parse.urljoin(link, icon["src"])) as response:
            data = response.read()
        real = struct.unpack(">II", data[16:24]) if data[:8] == b"\x89PNG\r\n\x1a\n" else None
        said = tuple(int(n) for n in icon["sizes"].split("x"))
        check(f"the manifest's icon {icon['src']} is a PNG of {icon['sizes']}",
              icon.get("type") == "image/png" and real == said, f"{real}")
        sizes.add(said)
    check("the manifest has icons of 192 and 512 px", {(192, 192), (512, 512)} <= sizes, str(sizes))


def offline(stage):
    """Loaded once, the page plays with no network: its service worker serves the game's
    files. The web server here is the test's own, stopped under the page."""
    server = Server(stage)
    browser = Browser()
    try:
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=HOOKS)
        browser.navigate(server.url)
        browser.wait_for("window.__presents > 0", 60)
        kept = browser.wait_for("Promise.race([navigator.serviceWorker.ready.then(r => r.active.state ==="
                                " 'activated'), new Promise(r => setTimeout(() => r(false), 500))])", 30)
        check("the service worker has kept the game's files", kept)
        story = browser.canvas_rgba()
        server.close()
        server = None
        # (Marked, the old page is not taken for the new one before that has replaced it.)
        browser.evaluate("window.__before_reload = true")
        browser.send("Page.reload")
        shown = browser.wait_for("!window.__before_reload && window.__presents > 0", 60)
        browser.pump(0.5)
        diff = differing_pixels(browser.canvas_rgba(), story) if shown else None
        check("with the web server gone, a reload shows the story screen", diff == 0,
              f"shown {shown}, {diff} pixels differ; " + "; ".join(browser.console_errors()[:3]))
        # Play presents a picture at every frame, where the still story screen does not.
        before = presents(browser)
        browser.key("Space", " ", " ")
        check("with the web server gone, SPACE starts play",
              browser.wait_for(f"window.__presents - {before} >= 30", 10),
              f"{presents(browser) - before} presents")
    finally:
        browser.close()
        if server:
            server.close()


def portal(server):
    """The game in a frame of another site's page, as a game portal shows it: it loads and
    plays, and its service worker, allowed or refused there, troubles nothing."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write("<!doctype html><title>Portal</title><link rel=icon href='data:,'>"
                    "<body style='margin:0'>"
                    f"<iframe src='{server.url}' allow='fullscreen; autoplay'"
                    " style='width:1280px;height:720px;border:0'></iframe>")
        host = Server(folder)
        browser = Browser()
        try:
            browser.send("Page.addScriptToEvaluateOnNewDocument", source=HOOKS)
            browser.navigate(host.url)
            origin = server.url.rstrip("/")
            check("in a portal's frame the page is from another origin", origin != host.url.rstrip("/"))
            shown = browser.wait_for(f"(() => {{ const f = document.querySelector('iframe');"
                                     f" return !!f && f.src.startsWith({origin!r}); }})()", 10)
            context = None
            for _ in range(600):
                context = browser.frame_context(origin)
                if context and browser.evaluate("window.__presents > 0", context):
                    break
                browser.pump(0.1)
            check("in a portal's frame the game loads and presents a picture",
                  shown and context is not None and browser.evaluate("window.__presents > 0", context))
            browser.pump(1.0)
            errors = browser.console_errors()
            check("in a portal's frame no console error", not errors, "; ".join(errors[:5]))
        finally:
            browser.close()
            host.close()


# What the page says where the browser lacks what the game needs, taken away before any of
# the page's scripts run: (what is missing, the script that takes it away, the element
# that says so, words of its line, whether the game still plays).
UNAVAILABLE = [
    ("WebAssembly", "delete window.WebAssembly;", "message", "needs WebAssembly", False),
    ("WebAssembly's later parts", "WebAssembly.validate = () => false;", "message",
     "needs a newer WebAssembly", False),
    ("sound", "delete window.AudioContext; delete window.webkitAudioContext;", "note",
     "Sound is not available", True),
]


def unavailable(server):
    for missing, script, element, words, plays in UNAVAILABLE:
        browser = Browser()
        try:
            browser.send("Page.addScriptToEvaluateOnNewDocument", source=HOOKS + script)
            browser.navigate(server.url)
            said = browser.wait_for(f"(() => {{ const e = document.getElementById('{element}');"
                                    f" return !!e && getComputedStyle(e).display !== 'none' &&"
                                    f" e.textContent.includes({words!r}); }})()", 60)
            lines = browser.evaluate(f"document.getElementById('{element}').textContent")
            check(f"without {missing} the page says so in one line", said and "\n" not in lines,
                  repr(lines))
            if plays:
                browser.wait_for("window.__presents > 0", 60)
                browser.pump(0.3)
                browser.key("Space", " ", " ")
                went_on, shown = plays_on(browser)
                check(f"without {missing} the game plays on", went_on, f"{shown} presents")
            else:
                browser.pump(0.5)
                check(f"without {missing} the game does not start, and the bar is gone",
                      presents(browser) == 0 and browser.evaluate(
                          "getComputedStyle(document.getElementById('loading')).display") == "none")
            errors = browser.console_errors()
            check(f"without {missing} no console error", not errors, "; ".join(errors[:5]))
        finally:
            browser.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    stage, replay_tool = sys.argv[1], sys.argv[2]
    server = Server(stage)
    browser = Browser()
    try:
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=HOOKS)
        browser.navigate(server.url)
        shown = browser.wait_for("window.__presents > 0", 60)
        check("the page loads and presents a picture", shown)
        if not shown:
            print("console:", *browser.console_lines(), sep="\n  ")
            return 1
        browser.pump(0.5)
        check("the progress bar is gone once the game runs",
              browser.evaluate("getComputedStyle(document.getElementById('loading')).display") == "none")

        # The still story screen: the same pixels as the desktop game draws.
        expected = replayed_story(replay_tool)
        story = browser.canvas_rgba()
        diff = differing_pixels(story, expected)
        check("the story screen has the pixels the game draws", diff == 0, f"{diff} pixels differ")
        before = presents(browser)
        browser.pump(0.5)
        check("the still story screen is not presented again and again",
              presents(browser) - before <= 2, f"{presents(browser) - before} presents in 0.5 s")
        check("the picture is shown at the window's size with its proportions",
              browser.evaluate("(() => { const r = document.getElementById('canvas')"
                               ".getBoundingClientRect(); return [r.width, r.height]; })()")
              == [1280, 720])

        # Silent, the story screen leaves the sound device closed: the browser plays nothing.
        check("the silent story screen closes the sound device", device_closes(browser),
              str(sound_device(browser)))
        # SPACE starts play, and with it the sound, which the key lets the page start.
        browser.key("Space", " ", " ")
        loud = level_after(browser, 0.5)
        check("the soundtrack plays after the first key", loud > 0.01, sound_state(browser))
        check("in play the sound device is open and the page's audio runs",
              sound_device(browser) == {"open": True, "context": "running"}, str(sound_device(browser)))
        before, frames = presents(browser), browser.evaluate("window.__frames")
        browser.pump(1.0)
        shown = presents(browser) - before
        frames = browser.evaluate("window.__frames") - frames
        # At 60 Hz every animation frame runs a frame of play and presents it; a busy
        # machine may give the page fewer, and frames so unevenly spaced that the game's
        # pacer lets a few pass, never the game more.
        check("SPACE starts play: a new picture at (nearly) every animation frame",
              frames * 0.85 - 2 <= shown <= frames + 2,
              f"{shown} pictures in {frames} animation frames")
        check("the story screen is gone", differing_pixels(browser.canvas_rgba(), story) > 10000)

        # M mutes everything, and again unmutes. (Each part of play that follows restarts
        # first: a mask left alone dries out in seconds, and the end screen is silent.)
        browser.key("KeyR", "r", "r")
        browser.pump(0.3)
        browser.key("KeyM", "m", "m")
        quiet = level_after(browser, 0.6)
        check("M mutes", quiet == 0, f"peak {quiet}")
        browser.key("KeyM", "m", "m")
        loud = level_after(browser, 0.8)
        check("M again unmutes", loud > 0.01, f"peak {loud}")

        # Without a fling the view stands on the attempt's start.
        browser.key("KeyR", "r", "r")
        browser.pump(0.3)
        browser.evaluate("window.__keepWall()")
        browser.pump(0.3)
        shift, match = browser.evaluate("window.__wallShift()")
        check("without a fling the view stands", shift == 0 and match == 1, f"{shift} px, {match}")

        # A drag flings the mask up and to the right, and the view follows it: the wall
        # scrolls. Let go later than about half a second after the restart, the mask strikes
        # the room's scientist and the view stays: a machine too slow to let go in time
        # tries again.
        late = None
        for _ in range(5):
            restart_and_fling(browser)
            late = browser.evaluate("window.__releaseAt - window.__restartAt")
            if late <= 30:
                break
        plays_on(browser, 48)
        shift, match = browser.evaluate("window.__wallShift()")
        check("a drag flings the mask and the view follows it",
              late <= 30 and shift >= 20 and match >= 0.9,
              f"released {late} frames after the restart; the view moved {shift} px ({match:.3f})")
        check("played with keys and a mouse, no touch buttons show",
              browser.evaluate("window.__buttonsShown()") < 0.3)

        # P pauses: the picture stands; P again goes on.
        browser.key("KeyR", "r", "r")
        browser.pump(0.2)
        browser.key("KeyP", "p", "p")
        browser.pump(0.3)
        paused = browser.canvas_rgba()
        before = presents(browser)
        browser.pump(0.7)
        check("P pauses: the paused picture stands still and is not presented again",
              browser.canvas_rgba() == paused and presents(browser) - before <= 2,
              f"{presents(browser) - before} presents")
        silent = level_after(browser, 0.5)
        check("paused play is silent", silent == 0, f"peak {silent}")
        check("paused play closes the sound device and stops the page's audio",
              device_closes(browser), str(sound_device(browser)))
        browser.key("KeyP", "p", "p")
        before = presents(browser)
        loud = level_after(browser, 0.5)
        check("P again goes on", presents(browser) - before >= 20,
              f"{presents(browser) - before} presents in 0.5 s")
        check("P again brings the sound back", loud > 0.01, sound_state(browser))

        # The keys the game uses leave the page where it is; the right-click menu is off.
        check("the game's keys do not scroll the page",
              browser.evaluate("window.scrollY === 0 && document.scrollingElement.scrollTop === 0"))
        check("no right-click menu over the picture",
              browser.evaluate("(() => { const e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});"
                               " return !document.getElementById('canvas').dispatchEvent(e); })()"))

        # Another tab in front hides the page: no frames, no sound, until it is back.
        browser.key("KeyR", "r", "r")
        browser.pump(0.2)
        other = browser.send("Target.createTarget", url="about:blank")["targetId"]
        browser.send("Target.activateTarget", targetId=other)
        hidden = browser.wait_for("document.hidden", 5)
        check("a tab in front hides the page", hidden)
        browser.pump(0.3)
        before = presents(browser)
        browser.evaluate("window.__blocks = 0")
        quiet = level_after(browser, 1.0)
        frames = presents(browser) - before
        check("a hidden page shows no frames", frames == 0, f"{frames} presents")
        check("a hidden page is silent", quiet <= 0, f"peak {quiet}")
        check("a hidden page has closed its sound device and stopped the page's audio",
              device_closes(browser, 0.1), str(sound_device(browser)))
        browser.send("Target.closeTarget", targetId=other)
        browser.send("Target.activateTarget", targetId=browser.page_id)
        shown_again = browser.wait_for("!document.hidden", 5)
        browser.pump(0.5)
        check("back in front, the picture comes back", shown_again and presents(browser) > before,
              f"shown {shown_again}, {presents(browser) - before} presents")
        # Gone from sight, play lost the keyboard: it waits paused, silent, for the player.
        before = presents(browser)
        browser.pump(0.5)
        check("back in front, play waits paused", presents(browser) - before <= 2,
              f"{presents(browser) - before} presents in 0.5 s")
        browser.key("KeyP", "p", "p")
        loud = level_after(browser, 0.5)
        check("P then goes on, with sound", loud > 0.01, sound_state(browser))

        errors = browser.console_errors()
        check("no console error from load to here", not errors, "; ".join(errors[:5]))
    finally:
        browser.close()
    try:
        fullscreen(server)
        fullscreen_button(server)
        phone(server)
        fingers(server)
        manifest(server)
        portal(server)
        unavailable(server)
    finally:
        server.close()
    offline(stage)
    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
