// The window as a desktop treats it: its icon, fullscreen, and being minimised (unmapped).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "core/constants.h"
#include "e2e/x_session.h"
#include "platform/seams.h"

namespace mw::e2e {
namespace {

using namespace std::chrono_literals;

bool same(Rgba p, Color c) { return p.r == c.r && p.g == c.g && p.b == c.b; }

void keep(const Image& shot, const std::string& name) {
    std::filesystem::create_directories(MURKWANE_ARTIFACT_DIR);
    image_save_png(shot, std::string(MURKWANE_ARTIFACT_DIR) + "/" + name + ".png");
}

// Pixels of exactly `color` within rows [y0, y1), of a picture scaled by `scale` and
// moved down by `top`, the rows given in the game's own coordinates.
int count_in_rows(const Image& shot, Color color, int y0, int y1, double scale = 1.0, int top = 0) {
    int count = 0;
    for (int y = top + static_cast<int>(y0 * scale); y < top + static_cast<int>(y1 * scale); ++y)
        for (int x = 0; x < shot.width(); ++x) count += same(shot.pixel(x, y), color);
    return count;
}

bool shows_story_title(const Image& shot) {
    return count_in_rows(shot, TITLE_COLOR, 185, 235) > 200 &&
           count_in_rows(shot, TITLE_COLOR, 0, 185) + count_in_rows(shot, TITLE_COLOR, 235, 720) == 0;
}

bool shows_play(const Image& shot) {
    return count_in_rows(shot, TITLE_COLOR, 185, 235) == 0 && !same(shot.pixel(640, 700), BG_DARK);
}

bool shows_no_host_headline(const Image& shot) {
    return count_in_rows(shot, Color{255, 50, 50}, 285, 335) > 200;
}

// The left end of the mask's timer bar (cyan while it flies or rests without a host), in
// window pixels; nothing when there is none.
std::optional<std::pair<int, int>> air_bar_start(const Image& shot) {
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (same(shot.pixel(x, y), BAR_AIR_COLOR)) return std::pair<int, int>(x, y);
    return std::nullopt;
}

TEST(WindowModes, TheWindowCarriesTheGamesIcon) {
    XSession x;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(x.show_story(), "");
    EXPECT_EQ(x.window_icon_size(), (std::pair<int, int>(256, 256)));
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// Fullscreen, or a window given another size from outside (a tiling window manager, a
// user's tool), shows the same picture scaled, with black bars where the proportions
// differ, and a fling aimed with the pointer there lands where the same fling does at
// 1280x720. Back at that size, the picture is shown pixel for pixel again.
TEST(WindowModes, AnotherSizeScalesThePictureAndAFlingFliesAsInTheWindow) {
    struct Size {
        bool fullscreen;  // F11 on a screen of this size; otherwise the window resized to it
        int width, height;
        double scale;
        int top;  // the bar above the picture
    };
    const Size sizes[] = {{true, 1920, 1080, 1.5, 0}, {true, 1440, 1080, 1.125, 135}, {false, 1000, 700, 0.78125, 68}};

    // The windowed fling first.
    std::pair<int, int> windowed_rest;
    {
        XSession x;
        x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
        ASSERT_EQ(x.start_play(), "");
        x.fling_left();
        std::this_thread::sleep_for(1500ms);
        const auto rest = air_bar_start(x.screenshot());
        ASSERT_TRUE(rest);
        windowed_rest = *rest;
        x.close_window();
        EXPECT_EQ(x.wait_exit(1s), 0);
    }

    for (const Size& s : sizes) {
        const std::string name = (s.fullscreen ? "fullscreen-" : "resized-") + std::to_string(s.width);
        SCOPED_TRACE(name);
        std::optional<XSession> session;
        if (s.fullscreen) {
            session.emplace(s.width, s.height);
            session->serve_fullscreen_requests();
        } else {
            session.emplace();
        }
        XSession& x = *session;
        x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
        ASSERT_EQ(x.show_story(), "");
        EXPECT_EQ(x.window_size(), (std::pair<int, int>(1280, 720)));

        // The story, scaled, and black bars above and below it where the size is taller.
        const auto scaled_story = [&](const Image& shot) {
            if (shot.width() != s.width || shot.height() != s.height) return false;
            if (count_in_rows(shot, TITLE_COLOR, 185, 235, s.scale, s.top) < 200) return false;
            if (count_in_rows(shot, TITLE_COLOR, 0, 185, s.scale, s.top) +
                    count_in_rows(shot, TITLE_COLOR, 235, 720, s.scale, s.top) != 0) {
                return false;
            }
            const int bottom = s.top + static_cast<int>(720 * s.scale + 0.5);
            if (!same(shot.pixel(5, s.top), BG_DARK) || !same(shot.pixel(5, bottom - 1), BG_DARK)) {
                return false;
            }
            return s.top == 0 || (same(shot.pixel(5, s.top - 1), Color{0, 0, 0}) &&
                                  same(shot.pixel(5, bottom), Color{0, 0, 0}));
        };
        if (s.fullscreen) {
            x.key_tap(XK_F11);
        } else {
            x.resize_window(s.width, s.height);
        }
        auto story = x.wait_until(scaled_story, 5s);
        if (!story) keep(x.screenshot(), name + "-not-story");
        ASSERT_TRUE(story) << "the story was not shown scaled to the new size";
        keep(*story, name + "-story");

        x.key_tap(XK_space);
        ASSERT_TRUE(x.wait_until(
            [&](const Image& shot) { return count_in_rows(shot, TITLE_COLOR, 185, 235, s.scale, s.top) == 0; },
            5s));
        x.fling_left(s.scale, s.top);
        std::this_thread::sleep_for(1500ms);
        const Image landed = x.screenshot();
        keep(landed, name + "-landed");
        const auto rest = air_bar_start(landed);
        ASSERT_TRUE(rest);
        EXPECT_NEAR((rest->first) / s.scale, windowed_rest.first, 2.0);
        EXPECT_NEAR((rest->second - s.top) / s.scale, windowed_rest.second, 2.0);

        // Back at 1280x720, where the attempt runs out as it always does.
        if (s.fullscreen) {
            x.key_tap(XK_F11);
        } else {
            x.resize_window(1280, 720);
        }
        auto dead = x.wait_until(
            [](const Image& shot) { return shot.width() == 1280 && shows_no_host_headline(shot); }, 10s);
        if (!dead) keep(x.screenshot(), name + "-not-back");
        ASSERT_TRUE(dead) << "the picture was not shown at 1280x720 again";
        EXPECT_EQ(x.window_size(), (std::pair<int, int>(1280, 720)));
        // Pixel for pixel: the headline's edge and the plain background beside it, unscaled.
        EXPECT_TRUE(same(dead->pixel(5, 5), BG_DARK));
        x.close_window();
        EXPECT_EQ(x.wait_exit(1s), 0);
    }
}

// Unmapped, the game waits without using the processor, its air time and its clock
// stopped; mapped again, it goes on from where it was.
TEST(WindowModes, AnUnmappedGameWaitsAndGoesOnFromTheSameMoment) {
    XSession x;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(x.start_play(), "");
    // The mask rests on the floor with 3.5 s of air.
    x.fling_left();
    std::this_thread::sleep_for(500ms);

    x.unmap_window();
    std::this_thread::sleep_for(500ms);
    const double cpu_before = x.game_cpu_seconds();
    std::this_thread::sleep_for(4000ms);
    const double cpu_away = x.game_cpu_seconds() - cpu_before;
    // A game still playing frames uses about 0.3 s of CPU in 4 s; one that waits uses next
    // to none, a little more in a sanitized build. How little is the bench's to measure.
    EXPECT_LT(cpu_away, 0.12) << "CPU seconds used in 4 s away";

    x.map_window();
    ASSERT_TRUE(x.wait_for_window(5s));
    // Taken off the screen, the window lost the keyboard too: play is back paused, and
    // goes on when the player says so.
    ASSERT_TRUE(x.wait_until(shows_paused, 5s));
    x.key_tap(XK_Escape);
    // Away for longer than the air lasts, and still alive: then it runs out as usual.
    std::this_thread::sleep_for(300ms);
    const Image back = x.screenshot();
    keep(back, "back-from-away");
    EXPECT_TRUE(shows_play(back));
    EXPECT_TRUE(air_bar_start(back));
    EXPECT_TRUE(x.wait_until(shows_no_host_headline, 6s));
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// The won screen's first three seconds are timed by the clock, not by frames.
TEST(WindowModes, TheWonScreensMessageWaitsWhileTheWindowIsAwayAndAQuitEndsItAtOnce) {
    XSession x;
    x.launch(MURKWANE_STATE_DRIVER, {"SDL_AUDIODRIVER=dummy", "MURKWANE_DRIVER_STATE=won"});
    ASSERT_TRUE(x.wait_for_window(10s));
    const auto located = [](const Image& shot) { return count_in_rows(shot, TITLE_COLOR, 285, 335) > 200; };
    const auto error = [](const Image& shot) { return same(shot.pixel(5, 5), BG_ERROR); };
    ASSERT_TRUE(x.wait_until(located, 5s));
    x.unmap_window();
    std::this_thread::sleep_for(4000ms);
    x.map_window();
    ASSERT_TRUE(x.wait_for_window(5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(located(x.screenshot())) << "the message did not wait";
    EXPECT_TRUE(x.wait_until(error, 5s));

    x.unmap_window();
    std::this_thread::sleep_for(300ms);
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// F11 or Alt+Enter twice gives back the window as it was, pixel for pixel, and play goes
// on in it as ever. `covers_screen`: a window manager makes the window fullscreen between.
void expect_fullscreen_twice_gives_back_the_window(XSession& x, bool covers_screen, const std::string& name) {
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(x.wait_for_window(10s));
    const auto story = x.wait_until(shows_story_title, 10s);
    ASSERT_TRUE(story);
    const auto as_before = [&](const Image& shot) {
        if (shot.width() != story->width() || shot.height() != story->height()) return false;
        for (int y = 0; y < shot.height(); ++y)
            for (int px = 0; px < shot.width(); ++px)
                if (!(shot.pixel(px, y) == story->pixel(px, y))) return false;
        return true;
    };
    struct Way {
        const char* name;
        std::function<void()> toggle;
    };
    const Way ways[] = {
        {"f11", [&] { x.key_tap(XK_F11); }},
        {"alt-enter", [&] { x.key_chord(XK_Alt_L, XK_Return); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.toggle();
        if (covers_screen) {
            ASSERT_TRUE(x.wait_until([](const Image& shot) { return shot.width() == 1920 && shot.height() == 1080; }, 10s));
        } else {
            // Nothing answers the request; the game has taken that in once it draws again.
            std::this_thread::sleep_for(500ms);
        }
        way.toggle();
        const auto back = x.wait_until(as_before, 10s);
        if (!back) keep(x.screenshot(), name + "-not-back-" + way.name);
        ASSERT_TRUE(back) << "the window is not as it was before fullscreen";
        EXPECT_EQ(x.window_size(), (std::pair<int, int>(1280, 720)));
    }
    x.mouse_move(640, 360);
    x.key_tap(XK_space);
    ASSERT_TRUE(x.wait_until(shows_play, 5s));
    x.fling_left();
    EXPECT_TRUE(x.wait_until(shows_no_host_headline, 10s));
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// With no window manager on the X server (a kiosk, a bare X session) nothing answers a
// request for fullscreen.
TEST(WindowModes, WithoutAWindowManagerFullscreenTwiceGivesBackTheWindowPixelForPixel) {
    XSession x(1920, 1080);
    expect_fullscreen_twice_gives_back_the_window(x, false, "no-wm");
}

TEST(WindowModes, UnderOpenboxFullscreenCoversTheScreenAndTwiceGivesBackTheWindow) {
    if (auto missing = XSession::window_manager_missing()) GTEST_SKIP() << *missing;
    XSession x(1920, 1080);
    x.start_window_manager();
    expect_fullscreen_twice_gives_back_the_window(x, true, "openbox");
}

}  // namespace
}  // namespace mw::e2e
