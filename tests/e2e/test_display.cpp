// What the game does with the display: a still screen shown again whenever the window has
// lost it, and the screensaver let start everywhere but in play.
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/constants.h"
#include "e2e/x_session.h"

namespace mw::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connection of the test's own to the session's display, beside the one XSession drives
// the game through.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using Connection = std::unique_ptr<Display, DisplayCloser>;

Connection connect(const XSession& x) {
    Connection d(XOpenDisplay(x.display_name().c_str()));
    if (!d) throw std::runtime_error("cannot connect to " + x.display_name());
    return d;
}

// Whether the screen itself (not the window's own contents, which a server may keep
// aside while the window is covered) shows white at (x, y).
bool screen_white_at(Display* d, int x, int y) {
    XImage* shot = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return false;
    const bool white = (XGetPixel(shot, 0, 0) & 0xffffff) == 0xffffff;
    XDestroyImage(shot);
    return white;
}

// The story screen stands still and is presented once; whenever the window loses what it
// showed (covered by another window and uncovered, unmapped and mapped, resized), the
// story is shown again, and SPACE still starts play.
TEST(Display, AStillScreenIsShownAgainWheneverTheWindowLosesIt) {
    XSession x;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(x.wait_for_window(10s));
    ASSERT_TRUE(x.wait_until(shows_story_title, 10s));

    // A window over the whole screen, white, without a background of the game's: what it
    // covered holds its white until the game draws again.
    {
        Connection d = connect(x);
        const int screen = DefaultScreen(d.get());
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(d.get(), screen);
        const ::Window cover = XCreateWindow(
            d.get(), RootWindow(d.get(), screen), 0, 0, static_cast<unsigned>(DisplayWidth(d.get(), screen)),
            static_cast<unsigned>(DisplayHeight(d.get(), screen)), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(d.get(), cover);
        XSync(d.get(), False);
        const int mx = DisplayWidth(d.get(), screen) / 2, my = DisplayHeight(d.get(), screen) / 2;
        const auto deadline = Clock::now() + 5s;
        while (!screen_white_at(d.get(), mx, my) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(screen_white_at(d.get(), mx, my));
        XDestroyWindow(d.get(), cover);
        XSync(d.get(), False);
    }
    EXPECT_TRUE(x.wait_until(shows_story_title, 5s)) << "the story did not come back after being covered";

    x.unmap_window();
    x.map_window();
    EXPECT_TRUE(x.wait_until(shows_story_title, 5s)) << "the story did not come back after being mapped";

    // Smaller, then back at its own size: the story, pixel for pixel again.
    x.resize_window(1000, 700);
    EXPECT_TRUE(x.wait_until([](const Image& shot) { return shot.width() == 1000 &&
                                                            count_in_rows(shot, TITLE_COLOR, 212, 252) > 100; },
                             5s));
    x.resize_window(1280, 720);
    EXPECT_TRUE(x.wait_until([](const Image& shot) { return shot.width() == 1280 && shows_story_title(shot); }, 5s));

    x.mouse_move(640, 360);
    x.key_tap(XK_space);
    EXPECT_TRUE(x.wait_until(shows_play, 5s));
    x.close_window();
    EXPECT_EQ(x.wait_exit(2s), 0);
}

bool screensaver_on(Display* d) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return false;
    const bool on = XScreenSaverQueryInfo(d, DefaultRootWindow(d), info) && info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

bool wait_for_screensaver(Display* d, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (screensaver_on(d)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// With the screensaver set to start after 2 s idle: an idle story screen lets it start;
// play holds it off for as long as it lasts (3.5 s until an unfed mask dries out); the
// dead screen lets it start again.
TEST(Display, TheScreensaverStartsOnStillScreensButNotInPlay) {
    XSession x;
    Connection d = connect(x);
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(d.get(), &event_base, &error_base)) {
        GTEST_SKIP() << "the X server has no screensaver extension";
    }
    XSetScreenSaver(d.get(), 2, 0, DontPreferBlanking, AllowExposures);
    XSync(d.get(), False);
    // Without a session bus SDL holds the screensaver off through the X server itself,
    // which is what this server can show; a desktop's bus would take the request instead.
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    ASSERT_TRUE(x.wait_for_window(10s));
    ASSERT_TRUE(x.wait_until(shows_story_title, 10s));
    EXPECT_TRUE(wait_for_screensaver(d.get(), 15s)) << "the story screen kept the screensaver off";

    // Input ends the screensaver and starts the 2 s again; play must outlast it unseen.
    x.mouse_move(640, 360);
    x.key_tap(XK_space);
    const auto play_started = Clock::now();
    ASSERT_TRUE(x.wait_until(shows_play, 5s));
    bool started_in_play = false;
    bool dead = false;
    while (!dead && !started_in_play && Clock::now() - play_started < 20s) {
        started_in_play = screensaver_on(d.get());
        dead = shows_no_host_headline(x.screenshot());
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(started_in_play) << "the screensaver started during play";
    ASSERT_TRUE(dead) << "the unfed mask never dried out";
    EXPECT_GE(Clock::now() - play_started, 3s);

    EXPECT_TRUE(wait_for_screensaver(d.get(), 15s)) << "the dead screen kept the screensaver off";
    x.close_window();
    EXPECT_EQ(x.wait_exit(2s), 0);
}

}  // namespace
}  // namespace mw::e2e
