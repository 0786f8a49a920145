// The private servers the window tests and the bench stand the game among: PulseAudio with
// a null sink and a recorder on it, and openbox on the private X server.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "e2e/sound_server.h"
#include "e2e/x_session.h"

namespace mw::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw s16le stereo file at 44.1 kHz: `quiet` of silence, then `loud` of a square wave.
std::string write_tone(const std::string& path, std::chrono::milliseconds quiet, std::chrono::milliseconds loud) {
    std::ofstream out(path, std::ios::binary);
    const auto frames = [](std::chrono::milliseconds d) { return d.count() * SinkRecorder::kRate / 1000; };
    for (long i = 0; i < frames(quiet) + frames(loud); ++i) {
        const std::int16_t v = i < frames(quiet) ? 0 : ((i / 50) % 2 ? 8000 : -8000);
        out.write(reinterpret_cast<const char*>(&v), 2).write(reinterpret_cast<const char*>(&v), 2);
    }
    return path;
}

TEST(PrivateServers, TheSoundServerCountsStreamsAndTheRecorderHearsWhenASoundBegins) {
    if (auto what = SoundServer::missing()) GTEST_SKIP() << *what;
    SoundServer server;
    EXPECT_GT(server.pid(), 0);
    EXPECT_EQ(server.playback_streams(), 0);
    SinkRecorder recorder(server);
    // A recorder is no playback stream.
    EXPECT_EQ(server.playback_streams(), 0);

    const std::string tone = write_tone(testing::TempDir() + "/murkwane-tone.raw", 300ms, 1500ms);
    const Clock::time_point started = Clock::now();
    std::thread player([&] {
        EXPECT_TRUE(server.run_client({"pacat", "--raw", "--format=s16le", "--rate=44100", "--channels=2", tone}));
    });
    const auto until = [](auto&& condition) {
        for (auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (condition()) return true;
        return false;
    };
    EXPECT_TRUE(until([&] { return server.playback_streams() == 1; }));
    player.join();
    const Clock::time_point ended = Clock::now();
    EXPECT_TRUE(until([&] { return server.playback_streams() == 0; }));
    ASSERT_TRUE(recorder.wait_until_recorded(ended, 20s));

    // One sound, after its 300 ms of silence were played and before the player finished.
    const std::vector<Clock::time_point> onsets = recorder.onsets();
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_GT(onsets[0], started + 250ms);
    EXPECT_LT(onsets[0], ended);
    EXPECT_GT(server.cpu_seconds(), 0.0);
    unlink(tone.c_str());
}

TEST(PrivateServers, OpenboxManagesTheScreenAndGivesTheGameFullscreen) {
    if (auto what = XSession::window_manager_missing()) GTEST_SKIP() << *what;
    XSession x(1600, 900);
    EXPECT_GT(x.server_pid(), 0);
    x.start_window_manager();
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(x.wait_for_window(20s));
    ASSERT_TRUE(x.wait_until(shows_story_title, 20s));
    x.key_tap(XK_F11);
    bool covered = false;
    for (auto end = Clock::now() + 20s; !covered && Clock::now() < end; std::this_thread::sleep_for(50ms))
        covered = x.window_size() == std::pair(1600, 900);
    EXPECT_TRUE(covered);
    EXPECT_GT(x.server_cpu_seconds(), 0.0);
}

}  // namespace
}  // namespace mw::e2e
