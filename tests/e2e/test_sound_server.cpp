// The game at a real sound server, as a player's desktop runs one: a private PulseAudio with
// a null sink, the game in a real window on a private Xvfb, input through XTest.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/sound_server.h"
#include "e2e/x_session.h"

namespace mw::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The game reads its sounds beside its executable: a copy of it in a directory of its
// own with only the jump effect, so that play has no soundtrack and is silent between
// jumps.
class JumpOnlyGame {
public:
    JumpOnlyGame() : dir_(fs::path(testing::TempDir()) / ("murkwane-jump-only-" + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(MURKWANE_EXE, dir_ / "murkwane");
        fs::copy_file(fs::path(MURKWANE_TEST_DATA_DIR) / "jump.mp3", dir_ / "jump.mp3");
    }
    ~JumpOnlyGame() { fs::remove_all(dir_); }
    std::string exe() const { return (dir_ / "murkwane").string(); }

private:
    fs::path dir_;
};

class AtTheSoundServer : public testing::Test {
protected:
    void SetUp() override {
        if (auto what = SoundServer::missing()) GTEST_SKIP() << *what;
        server.emplace();
    }

    std::optional<SoundServer> server;
};

// Nothing sounds on the story screen, so the game holds no stream there once its start
// is over; the soundtrack of play keeps one open, and a game taken off the screen holds
// none until it is back.
TEST_F(AtTheSoundServer, StreamsOnlyWhatSounds) {
    XSession x;
    x.launch(MURKWANE_EXE, server->environment());
    ASSERT_EQ(x.show_story(20s), "");
    auto streams = [&] { return server->playback_streams(); };
    ASSERT_TRUE(eventually([&] { return streams() == 0; })) << "a stream stays open on the story screen";
    EXPECT_TRUE(throughout([&] { return streams() == 0; }, 1500ms));

    x.mouse_move(640, 360);
    x.key_tap(XK_space);
    ASSERT_TRUE(x.wait_until(shows_play, 10s));
    ASSERT_TRUE(eventually([&] { return streams() == 1; })) << "no stream for the soundtrack";
    EXPECT_TRUE(throughout([&] { return streams() == 1; }, 1500ms));

    x.unmap_window();
    EXPECT_TRUE(eventually([&] { return streams() == 0; })) << "a minimised game streams";
    x.map_window();
    // Taken off the screen, the window lost the keyboard too: play is back paused, and
    // the soundtrack waits for the player to go on.
    ASSERT_TRUE(x.wait_until(shows_paused, 5s));
    EXPECT_TRUE(throughout([&] { return streams() == 0; }, 1000ms)) << "a paused game streams";
    x.key_tap(XK_Escape);
    EXPECT_TRUE(eventually([&] { return streams() == 1; })) << "the soundtrack did not come back";

    x.close_window();
    EXPECT_EQ(x.wait_exit(10s), 0);
}

// A jump after a silence, when the stream has to be opened again, reaches the sink as soon
// after its fling's release as one made while the stream is still open from the jump before.
TEST_F(AtTheSoundServer, AJumpAfterSilenceIsHeardNoLaterThanAnother) {
    SinkRecorder recorder(*server);
    JumpOnlyGame game;
    XSession x;
    x.launch(game.exe(), server->environment());
    ASSERT_EQ(x.start_play(20s), "");

    // Flings close together (the stream still open from the jump before) and after
    // silences long enough for it to close; each restart puts the mask back on the floor.
    // A round of input takes about half a second: the stream is still open from the jump
    // before when the next aim begins. The pauses are well beyond the time it stays open.
    const std::vector<std::chrono::milliseconds> pauses = {2500ms, 0ms, 2500ms, 0ms, 2500ms, 0ms, 2500ms};
    std::vector<Clock::time_point> releases;
    std::vector<bool> was_open;
    for (const auto pause : pauses) {
        std::this_thread::sleep_for(pause);
        was_open.push_back(server->playback_streams() > 0);
        x.key_tap(XK_r);
        x.mouse_move(200, 590);
        x.mouse_button(true);
        x.mouse_move(260, 595);
        x.mouse_move(320, 600);
        // An aim takes a player a moment at least.
        std::this_thread::sleep_for(150ms);
        releases.push_back(Clock::now());
        x.mouse_button(false);
    }
    ASSERT_TRUE(recorder.wait_until_recorded(Clock::now() + 1s, 20s));
    x.close_window();
    EXPECT_EQ(x.wait_exit(10s), 0);

    // Both kinds were tried.
    EXPECT_GE(std::count(was_open.begin(), was_open.end(), true), 2);
    EXPECT_GE(std::count(was_open.begin(), was_open.end(), false), 2);

    const std::vector<Clock::time_point> onsets = recorder.onsets(256, 100ms);
    ASSERT_EQ(onsets.size(), releases.size());
    std::vector<double> offsets_ms;
    std::string listing;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        offsets_ms.push_back(std::chrono::duration<double, std::milli>(onsets[i] - releases[i]).count());
        listing += std::to_string(offsets_ms.back()) + (was_open[i] ? " ms (stream open)\n" : " ms (after silence)\n");
    }
    RecordProperty("offsets", listing);
    const auto [earliest, latest] = std::minmax_element(offsets_ms.begin(), offsets_ms.end());
    EXPECT_GT(*earliest, 0.0) << listing;
    EXPECT_LE(*latest - *earliest, 50.0) << listing;
}

}  // namespace
}  // namespace mw::e2e
