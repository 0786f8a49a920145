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

// What the recorder heard, with onsets closer together than one jump counted as one: a
// gap inside a sound, at the sink or in its recording, is not a second sound.
std::vector<Clock::time_point> sounds_heard(const SinkRecorder& recorder) {
    constexpr auto JUMP_LENGTH = 400ms;  // the fixture's 0.2 s, and its tail
    std::vector<Clock::time_point> heard;
    for (const Clock::time_point onset : recorder.onsets(256, 100ms)) {
        if (heard.empty() || onset - heard.back() > JUMP_LENGTH) heard.push_back(onset);
    }
    return heard;
}

// One fling, as a player makes it: a restart puts the mask back on the floor, then an aim
// of a moment and a release.
void fling(XSession& x) {
    x.key_tap(XK_r);
    x.fling_left(1.0, 0, 150ms);
}

// Every fling is heard once, whether it follows the jump before closely or after a
// silence, and however busy the machine is: how soon is the bench's to measure.
TEST_F(AtTheSoundServer, EveryFlingIsHeardOnce) {
    SinkRecorder recorder(*server);
    JumpOnlyGame game;
    XSession x;
    x.launch(game.exe(), server->environment());
    ASSERT_EQ(x.start_play(20s), "");

    // Some flings follow the one before closely, some after a silence; each is further
    // from the next than one jump is long, so that none can be taken for another's part.
    const std::vector<std::chrono::milliseconds> pauses = {1500ms, 400ms, 1500ms, 400ms, 400ms, 1500ms};
    for (const auto pause : pauses) {
        std::this_thread::sleep_for(pause);
        fling(x);
    }
    ASSERT_TRUE(recorder.wait_until_recorded(Clock::now() + 1s, 20s));
    x.close_window();
    EXPECT_EQ(x.wait_exit(10s), 0);

    EXPECT_EQ(sounds_heard(recorder).size(), pauses.size());
}

// The sound server killed in play and a new one started at its address, as a desktop's
// "restart the sound" or a crash and its restart do: the game finds the new one, with its
// soundtrack, and its next jump is heard there.
TEST_F(AtTheSoundServer, AGameFindsARestartedServer) {
    for (const bool with_soundtrack : {true, false}) {
        SCOPED_TRACE(with_soundtrack ? "with the soundtrack" : "effects only");
        std::optional<JumpOnlyGame> jump_only;
        if (!with_soundtrack) jump_only.emplace();
        XSession x;
        x.launch(with_soundtrack ? std::string(MURKWANE_EXE) : jump_only->exe(), server->environment());
        ASSERT_EQ(x.start_play(20s), "");
        auto streams = [&] { return server->playback_streams(); };
        ASSERT_TRUE(eventually([&] { return streams() == 1; })) << "no stream in play";

        server->restart();
        const Clock::time_point restarted = Clock::now();
        ASSERT_TRUE(eventually([&] { return streams() == 1; })) << "nothing streams to the new server";
        RecordProperty(with_soundtrack ? "soundtrack_back_ms" : "stream_back_ms",
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          Clock::now() - restarted).count()));
        if (!with_soundtrack) {
            SinkRecorder recorder(*server);
            fling(x);
            ASSERT_TRUE(recorder.wait_until_recorded(Clock::now() + 1s, 20s));
            EXPECT_EQ(sounds_heard(recorder).size(), 1u) << "the jump is not heard at the new server";
        }
        x.close_window();
        EXPECT_EQ(x.wait_exit(10s), 0);
    }
}

}  // namespace
}  // namespace mw::e2e
