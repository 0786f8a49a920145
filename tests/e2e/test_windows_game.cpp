// The Windows download as a Windows player meets it: the zip unzipped into a folder whose
// path has spaces and letters beyond ASCII, murkwane.exe started from there under Wine in
// a fresh Wine prefix, on a private Xvfb, and played through XTest like the Linux game.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/sound_server.h"
#include "e2e/x_session.h"
#include "platform/testing/images.h"

namespace mw::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine's own start-up (a fresh prefix is made on first use) takes seconds more than the
// game's; a loaded machine takes several times that.
constexpr auto kStart = 90s;
// Larger than the window, so that fullscreen shows.
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

// What only Wine's messages would add: none of its debugging, and no Mono or Gecko
// installers asked for while the prefix is made.
const std::vector<std::string> kWineQuiet = {"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};

// A fresh Wine prefix and the download unzipped beside it, both in one temporary directory,
// all of it gone at the end, Wine's server with it.
class WineGame {
public:
    WineGame() {
        root_ = fs::path(testing::TempDir()) / ("murkwane-wine-" + std::to_string(getpid()));
        fs::remove_all(root_);
        folder_ = root_ / fs::path(u8"Program Files (Spiele) \u00e9t\u00e9 \u0416");
        fs::create_directories(folder_);
        const std::string unzip = "cd '" + folder_.string() + "' && '" MURKWANE_CMAKE_COMMAND "' -E tar xf '" +
                                  std::string(MURKWANE_WINDOWS_ZIP) + "'";
        if (std::system(unzip.c_str()) != 0) throw std::runtime_error("could not unzip " MURKWANE_WINDOWS_ZIP);
        for (const auto& entry : fs::directory_iterator(folder_)) game_dir_ = entry.path();
        env_ = kWineQuiet;
        env_.push_back("WINEPREFIX=" + (root_ / "prefix").string());
        // SDL's Windows video driver, not the X11 one the session asks Linux builds for.
        env_.push_back("SDL_VIDEODRIVER=windows");
        // No sound server of the machine's: only one a test gives is found.
        env_.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
        env_.push_back("PULSE_SERVER=unix:" + (root_ / "no-server").string());
        fs::create_directories(root_ / "runtime");
    }
    ~WineGame() {
        std::string kill = "WINEPREFIX='" + (root_ / "prefix").string() + "' '" MURKWANE_WINESERVER "' -k 2>/dev/null";
        if (std::system(kill.c_str()) != 0) {
            // Nothing was left running.
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    WineGame(const WineGame&) = delete;
    WineGame& operator=(const WineGame&) = delete;

    fs::path dir() const { return game_dir_; }
    std::vector<std::string> command() const { return {MURKWANE_WINE, (game_dir_ / "murkwane.exe").string()}; }
    // Wine's and the game's environment, then `more`, which wins.
    std::vector<std::string> environment(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> all = env_;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

private:
    fs::path root_;
    fs::path folder_;
    fs::path game_dir_;
    std::vector<std::string> env_;
};

// Pixels that differ between two pictures of the same size, within columns [x0, x1) and
// rows [y0, y1) or all of them; every pixel when the sizes differ.
long differing_pixels(const Image& a, const Image& b, int x0 = 0, int y0 = 0, int x1 = 1 << 20, int y1 = 1 << 20) {
    if (a.width() != b.width() || a.height() != b.height()) return long{a.width()} * a.height() + 1;
    long differ = 0;
    for (int y = y0; y < std::min(y1, a.height()); ++y) {
        for (int x = x0; x < std::min(x1, a.width()); ++x) {
            const Rgba p = a.pixel(x, y);
            const Rgba q = b.pixel(x, y);
            differ += (p.r != q.r || p.g != q.g || p.b != q.b) ? 1 : 0;
        }
    }
    return differ;
}

std::string artifact(const std::string& name) {
    fs::create_directories(MURKWANE_ARTIFACT_DIR);
    return (fs::path(MURKWANE_ARTIFACT_DIR) / name).string();
}

// The whole round a player makes: the story screen, exactly as the Linux build draws it;
// SPACE starts play; a drag flings the mask; Esc pauses and goes on; F11 makes the window
// fullscreen and back; closing the window ends the game with status 0.
TEST(WindowsGame, PlaysUnderWineAndShowsWhatLinuxShows) {
    std::optional<Image> linux_story;
    {
        XSession x(kScreenWidth, kScreenHeight);
        x.launch(MURKWANE_EXE);
        ASSERT_EQ(x.show_story(20s), "") << "the Linux build";
        linux_story = x.wait_until(shows_story_title, 5s);
        ASSERT_TRUE(linux_story);
        x.close_window();
        ASSERT_EQ(x.wait_exit(10s), 0);
    }

    WineGame game;
    XSession x(kScreenWidth, kScreenHeight);
    x.serve_fullscreen_requests();
    x.launch(game.command(), game.environment());
    ASSERT_EQ(x.show_story(kStart), "");
    const std::optional<Image> story = x.wait_until(shows_story_title, 5s);
    ASSERT_TRUE(story);
    // Everything but the lines of text is drawn alike to the pixel. The text is not yet:
    // Debian's SDL2_ttf sets it through HarfBuzz, which kerns, and the Windows prefix's is
    // built without it, so letters stand a pixel or two apart. Outside the text's rows (the
    // title at 185 to 235, the story at 280 to 560, the prompt at 600 to 640) nothing may
    // differ; how much the text differs is recorded.
    const long differ = differing_pixels(*story, *linux_story);
    RecordProperty("story_pixels_differing", std::to_string(differ));
    long outside_text = 0;
    for (const auto& [y0, y1] : {std::pair{0, 185}, std::pair{235, 280}, std::pair{560, 600}, std::pair{640, 720}}) {
        outside_text += differing_pixels(*story, *linux_story, 0, y0, 1280, y1);
    }
    if (differ) {
        image_save_png(*story, artifact("windows-story.png"));
        image_save_png(*linux_story, artifact("linux-story.png"));
    }
    EXPECT_EQ(outside_text, 0) << "pixels of the story screen outside its text that differ from the Linux build's";

    x.mouse_move(640, 360);
    x.key_tap(XK_space);
    ASSERT_TRUE(x.wait_until(shows_play, 20s)) << "SPACE did not start play";
    // Flung, the mask leaves where it rests at (200, 570): most of its pixels there change.
    const std::optional<Image> before = x.wait_until(shows_play, 1s);
    ASSERT_TRUE(before);
    x.fling_left();
    EXPECT_TRUE(x.wait_until(
        [&](const Image& now) { return differing_pixels(now, *before, 180, 550, 220, 590) > 800; }, 5s))
        << "the fling did not move the mask";

    x.key_tap(XK_Escape);
    EXPECT_TRUE(x.wait_until(shows_paused, 10s)) << "Esc did not pause";
    x.key_tap(XK_Escape);
    EXPECT_TRUE(x.wait_until([](const Image& shot) { return !shows_paused(shot); }, 10s)) << "Esc did not go on";

    x.key_tap(XK_F11);
    EXPECT_TRUE(eventually([&] { return x.window_size() == std::pair{kScreenWidth, kScreenHeight}; }, 10s))
        << "F11 did not make the window fullscreen";
    x.key_tap(XK_F11);
    EXPECT_TRUE(eventually([&] { return x.window_size() == std::pair{1280, 720}; }, 10s))
        << "F11 did not give the window back";

    x.close_window();
    EXPECT_EQ(x.wait_exit(30s), 0);
}

// Through Wine's PulseAudio driver the jump reaches a player's sound server; with no sound
// server at all the game plays on, silent.
TEST(WindowsGame, TheJumpIsHeardAtTheSoundServer) {
    if (auto what = SoundServer::missing()) GTEST_SKIP() << *what;
    SoundServer server;
    WineGame game;
    // Only the jump sounds: without the soundtrack, play is silent between jumps.
    fs::remove(game.dir() / "game_soundtrack.mp3");
    SinkRecorder recorder(server);
    XSession x(kScreenWidth, kScreenHeight);
    std::vector<std::string> env = server.environment();
    // SDL's Windows build speaks to Windows' audio (WASAPI), which Wine carries to PulseAudio.
    env.push_back("SDL_AUDIODRIVER=wasapi");
    x.launch(game.command(), game.environment(env));
    ASSERT_EQ(x.start_play(kStart), "");
    x.fling_left();
    // However long a busy machine keeps Wine's sound path: the jump is heard, or a minute
    // goes by.
    EXPECT_TRUE(eventually([&] { return !recorder.onsets(256, 100ms).empty(); }, 60s))
        << "no jump reached the sink";
    x.close_window();
    EXPECT_EQ(x.wait_exit(30s), 0);
}

TEST(WindowsGame, WithoutASoundServerPlaysSilently) {
    WineGame game;
    XSession x(kScreenWidth, kScreenHeight);
    x.launch(game.command(), game.environment());
    ASSERT_EQ(x.start_play(kStart), "");
    x.fling_left();
    x.key_tap(XK_Escape);
    EXPECT_TRUE(x.wait_until(shows_paused, 10s));
    x.close_window();
    EXPECT_EQ(x.wait_exit(30s), 0);
}

}  // namespace
}  // namespace mw::e2e
