// Pausing in a real window managed by openbox, as on a player's desktop: the pause keys,
// losing the focus, minimising, and muting, heard at a private sound server's sink.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/constants.h"
#include "e2e/sound_server.h"
#include "e2e/x_session.h"
#include "platform/seams.h"

namespace mw::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void keep(const Image& shot, const std::string& name) {
    std::filesystem::create_directories(MURKWANE_ARTIFACT_DIR);
    image_save_png(shot, std::string(MURKWANE_ARTIFACT_DIR) + "/" + name + ".png");
}

// "PAUSED" over play.

bool shows_air_bar(const Image& shot) {
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (same_colour(shot.pixel(x, y), BAR_AIR_COLOR)) return true;
    return false;
}

// A private X server with openbox managing it, skipped when openbox is not installed.
class Pause : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XSession::window_manager_missing()) GTEST_SKIP() << *missing;
        session.emplace();
        session->start_window_manager();
    }
    std::optional<XSession> session;
};

// Into play, and the mask pulled to its right: it flies left, into the wall and onto the
// floor, where it rests while its 3.5 s of air run out.
void start_and_fling(XSession& x) {
    ASSERT_EQ(x.start_play(), "");
    x.fling_left();
    std::this_thread::sleep_for(300ms);
}

// Paused for longer than the air lasts, the mask is still alive when play goes on, and
// its air then runs out as usual. The paused picture stands still meanwhile.
void expect_held_then_going_on(XSession& x, unsigned long resume_key, const std::string& name) {
    const auto paused = x.wait_until(shows_paused, 5s);
    if (!paused) keep(x.screenshot(), name + "-not-paused");
    ASSERT_TRUE(paused);
    keep(*paused, name + "-paused");
    std::this_thread::sleep_for(4000ms);
    const Image later = x.screenshot();
    EXPECT_TRUE(shows_paused(later));
    EXPECT_FALSE(shows_no_host_headline(later));

    x.key_tap(resume_key);
    const auto going_on = x.wait_until([](const Image& s) { return !shows_paused(s); }, 5s);
    ASSERT_TRUE(going_on);
    EXPECT_TRUE(shows_play(*going_on));
    EXPECT_TRUE(shows_air_bar(*going_on)) << "the mask dried out while paused";
    EXPECT_TRUE(x.wait_until(shows_no_host_headline, 8s));
}

TEST_F(Pause, EscapeFreezesPlayAndHoldsTheTimersUntilPressedAgain) {
    XSession& x = *session;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_NO_FATAL_FAILURE(start_and_fling(x));
    x.key_tap(XK_Escape);
    expect_held_then_going_on(x, XK_Escape, "escape");
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// Turned to another window, the game pauses; the click that comes back to it flings
// nothing, and only a pause key goes on.
TEST_F(Pause, LosingTheFocusPausesPlayUntilThePlayerGoesOn) {
    XSession& x = *session;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_NO_FATAL_FAILURE(start_and_fling(x));
    x.focus_elsewhere();
    ASSERT_TRUE(x.wait_until(shows_paused, 5s));
    x.mouse_move(640, 300);
    x.mouse_button(true);
    x.mouse_move(700, 200);
    x.mouse_button(false);
    expect_held_then_going_on(x, XK_p, "focus");
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// Minimised in play, the game waits unseen; restored, it is paused, since its window lost
// the keyboard, until the player goes on.
TEST_F(Pause, AGameMinimisedInPlayComesBackPaused) {
    XSession& x = *session;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_NO_FATAL_FAILURE(start_and_fling(x));
    x.minimize_window();
    std::this_thread::sleep_for(4000ms);
    x.map_window();
    ASSERT_TRUE(x.wait_for_window(10s));
    // Openbox draws the window growing back out of the task bar for a moment; until it
    // stands whole on the screen it cannot be read.
    bool readable = false;
    for (auto end = Clock::now() + 10s; !readable && Clock::now() < end; std::this_thread::sleep_for(50ms)) {
        try {
            x.screenshot();
            readable = true;
        } catch (const std::runtime_error&) {
        }
    }
    ASSERT_TRUE(readable);
    expect_held_then_going_on(x, XK_Escape, "minimised");
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// The loudest sample the sink played between two moments, once it has played them.
int loudest_between(const SinkRecorder& recorder, Clock::time_point from, Clock::time_point to) {
    EXPECT_TRUE(recorder.wait_until_recorded(to, 20s));
    const std::vector<std::int16_t> samples = recorder.samples();
    int loudest = 0;
    for (std::size_t frame = 0; frame * 2 + 1 < samples.size(); ++frame) {
        const Clock::time_point at = recorder.frame_time(frame);
        if (at < from || at > to) continue;
        loudest = std::max({loudest, std::abs(int{samples[frame * 2]}), std::abs(int{samples[frame * 2 + 1]})});
    }
    return loudest;
}

// M silences the game and brings its sound back; music asked for while muted (a restart)
// starts on the unmute. A pause holds the music too.
TEST_F(Pause, MSilencesTheSinkAndBringsTheSoundBack) {
    if (auto missing = SoundServer::missing()) GTEST_SKIP() << *missing;
    XSession& x = *session;
    SoundServer server;
    SinkRecorder recorder(server);
    x.launch(MURKWANE_EXE, server.environment());
    ASSERT_EQ(x.start_play(20s), "");
    // The soundtrack plays.
    const Clock::time_point playing = Clock::now();
    EXPECT_GT(loudest_between(recorder, playing + 300ms, playing + 1500ms), 64);

    // Muted, nothing is heard: neither the music nor, as the mask dries out meanwhile, the
    // death's effect. What was on its way to the sink has played half a second on.
    x.key_tap(XK_m);
    const Clock::time_point muted = Clock::now();
    EXPECT_LT(loudest_between(recorder, muted + 500ms, muted + 3000ms), 64) << "heard while muted";
    EXPECT_TRUE(eventually([&] { return server.playback_streams() == 0; }, 5s))
        << "a stream stays open while muted";
    x.key_tap(XK_r);

    x.key_tap(XK_m);
    const Clock::time_point unmuted = Clock::now();
    EXPECT_GT(loudest_between(recorder, unmuted + 300ms, unmuted + 1500ms), 64) << "silent once unmuted";

    x.key_tap(XK_Escape);
    const Clock::time_point paused = Clock::now();
    EXPECT_LT(loudest_between(recorder, paused + 500ms, paused + 1500ms), 64) << "heard while paused";
    x.close_window();
    EXPECT_EQ(x.wait_exit(5s), 0);
}

}  // namespace
}  // namespace mw::e2e
