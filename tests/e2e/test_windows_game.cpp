// The Windows download as a Windows player meets it: the zip unzipped into a folder whose
// path has spaces and letters beyond ASCII, murkwane.exe started from there under Wine in
// a fresh Wine prefix, on a private Xvfb, and played through XTest like the Linux game.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/constants.h"
#include "e2e/sound_server.h"
#include "e2e/x_session.h"
#include "platform/testing/images.h"

// Last: Xlib's macros (None, Status, True) would clash with the names of what comes before.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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
    // Makes the Wine prefix now, as a player's Wine has it before the game is first started,
    // and waits for Wine's server to have written all of it and ended.
    void make_prefix(const std::vector<std::string>& more = {}) const {
        run({MURKWANE_WINE, "wineboot", "-i"}, more);
        run({MURKWANE_WINESERVER, "-w"}, more);
    }
    // Runs a command to its end with Wine's and the game's environment and no display, then
    // `more`; what it wrote to its standard output.
    std::string run(const std::vector<std::string>& command, const std::vector<std::string>& more = {}) const {
        const auto quoted = [](const std::string& word) {
            std::string out = "'";
            for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return out + "'";
        };
        std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY";
        for (const std::string& entry : environment(more)) line += " " + quoted(entry);
        for (const std::string& word : command) line += " " + quoted(word);
        line += " 2>/dev/null";
        const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
        if (!pipe) throw std::runtime_error("could not run " + command.front());
        std::string output;
        std::array<char, 4096> buffer{};
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
            output.append(buffer.data(), n);
        }
        return output;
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
    // The temporary directory that holds the prefix, the game's folder and a home of its own.
    fs::path root() const { return root_; }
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

// Pixels wholly covered by a line of text in one picture and not in the other, or in
// another colour. Only glyphs' inner pixels have exactly a text colour (their edges blend
// with what lies beneath, and the paused picture dims play to a third), so this compares
// where letters stand and what they look like, whatever is behind them.
long differing_text_pixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return long{a.width()} * a.height() + 1;
    const auto text_colour = [](Rgba p) -> int {
        if (same_colour(p, TEXT_COLOR)) return 1;
        if (same_colour(p, TITLE_COLOR)) return 2;
        return 0;
    };
    long differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) differ += text_colour(a.pixel(x, y)) != text_colour(b.pixel(x, y)) ? 1 : 0;
    }
    return differ;
}

std::string artifact(const std::string& name) {
    fs::create_directories(MURKWANE_ARTIFACT_DIR);
    return (fs::path(MURKWANE_ARTIFACT_DIR) / name).string();
}

// The whole round a player makes: the story screen, exactly as the Linux build draws it;
// SPACE starts play; a drag flings the mask; Esc pauses, with the pause's lines set to the
// pixel as on Linux, and goes on; F11 makes the window fullscreen and back; closing the
// window ends the game with status 0.
TEST(WindowsGame, PlaysUnderWineAndShowsWhatLinuxShows) {
    std::optional<Image> linux_story;
    std::optional<Image> linux_paused;
    {
        XSession x(kScreenWidth, kScreenHeight);
        x.launch(MURKWANE_EXE);
        ASSERT_EQ(x.show_story(20s), "") << "the Linux build";
        linux_story = x.wait_until(shows_story_title, 5s);
        ASSERT_TRUE(linux_story);
        x.mouse_move(640, 360);
        x.key_tap(XK_space);
        ASSERT_TRUE(x.wait_until(shows_play, 20s)) << "the Linux build";
        x.key_tap(XK_Escape);
        linux_paused = x.wait_until(shows_paused, 10s);
        ASSERT_TRUE(linux_paused && shows_paused(*linux_paused)) << "the Linux build";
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
    // The same libraries, HarfBuzz shaping the text on both, and the same font: the same
    // picture, its lines of text included.
    const long differ = differing_pixels(*story, *linux_story);
    if (differ) {
        image_save_png(*story, artifact("windows-story.png"));
        image_save_png(*linux_story, artifact("linux-story.png"));
    }
    EXPECT_EQ(differ, 0) << "pixels of the story screen that differ from the Linux build's";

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
    const std::optional<Image> paused = x.wait_until(shows_paused, 10s);
    ASSERT_TRUE(paused && shows_paused(*paused)) << "Esc did not pause";
    // Play beneath stands elsewhere than on Linux (the fling, the time taken): only the
    // pause's lines are compared.
    const long text_differ = differing_text_pixels(*paused, *linux_paused);
    if (text_differ) {
        image_save_png(*paused, artifact("windows-paused.png"));
        image_save_png(*linux_paused, artifact("linux-paused.png"));
    }
    EXPECT_EQ(text_differ, 0) << "pixels of the pause's text that differ from the Linux build's";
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

// A fatal start-up error (here SDL's video cannot start: the driver asked for does not
// exist) is told in a message box, as a game started from Explorer has no console: the box,
// titled with the game's name, holds the error's line; dismissed with Enter, it ends the
// game with a failure status.
TEST(WindowsGame, AFatalStartUpErrorShowsItsLineInAMessageBox) {
    WineGame game;
    XSession x(kScreenWidth, kScreenHeight);
    x.launch(game.command(), game.environment({"SDL_VIDEODRIVER=none-such"}));
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(x.display_name().c_str()), XCloseDisplay);
    ASSERT_TRUE(display);
    Window box = 0;
    ASSERT_TRUE(eventually(
        [&] { return (box = find_window(display.get(), DefaultRootWindow(display.get()), "Murkwane", true)) != 0; },
        kStart))
        << "no message box";

    const std::string texts =
        game.run({MURKWANE_WINE, MURKWANE_WINDOW_TEXTS, "Murkwane"}, {"DISPLAY=" + x.display_name()});
    EXPECT_NE(texts.find("cannot start the video system: none-such not available"), std::string::npos)
        << "the box's texts:\n" << texts;

    XSetInputFocus(display.get(), box, RevertToParent, CurrentTime);
    const KeyCode enter = XKeysymToKeycode(display.get(), XK_Return);
    XTestFakeKeyEvent(display.get(), enter, True, CurrentTime);
    XTestFakeKeyEvent(display.get(), enter, False, CurrentTime);
    XFlush(display.get());
    const std::optional<int> status = x.wait_exit(60s);
    ASSERT_TRUE(status) << "the game did not end once its message box was dismissed";
    EXPECT_NE(*status, 0);
}

// What a folder tree holds: each entry's kind, size, time of last change and, for a link,
// where it points.
struct Entry {
    fs::file_type type;
    std::uintmax_t size;
    fs::file_time_type written;
    std::string target;
    bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> snapshot(const fs::path& top) {
    std::map<std::string, Entry> entries;
    for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        Entry entry{status.type(), 0, {}, {}};
        std::error_code ignored;
        if (status.type() == fs::file_type::symlink) {
            entry.target = fs::read_symlink(it->path(), ignored).string();
        } else {
            entry.written = fs::last_write_time(it->path(), ignored);
            if (status.type() == fs::file_type::regular) entry.size = fs::file_size(it->path(), ignored);
        }
        entries[fs::relative(it->path(), top).string()] = entry;
    }
    return entries;
}

// Unzipped under a path with spaces and letters beyond ASCII into a fresh Wine prefix, and
// played (started, a fling, a pause, closed), the game writes nothing: not in its folder,
// not under the prefix (the C: drive: users' folders, Windows' own, ProgramData), not in
// the home folder. Only what Wine itself keeps changes, which the game does not choose:
//   prefix/*.reg      Wine's registry, saved by its server as it ends (the time it was last
//                     used, what its display driver found, and the like), and the prefix
//                     folder's time, which changes as those files are replaced;
//   prefix/dosdevices the time of the folder alone: Wine's mount manager makes and removes
//                     its links to ports and drives there as it starts (what the folder
//                     holds afterwards is compared as everything else is).
TEST(WindowsGame, WritesNothingAnywhere) {
    WineGame game;
    const fs::path home = game.root() / "home";
    fs::create_directories(home);
    const std::vector<std::string> own_home = {"HOME=" + home.string()};
    game.make_prefix(own_home);
    const auto before = snapshot(game.root());

    {
        XSession x(kScreenWidth, kScreenHeight);
        x.launch(game.command(), game.environment(own_home));
        ASSERT_EQ(x.start_play(kStart), "");
        x.fling_left();
        x.key_tap(XK_Escape);
        EXPECT_TRUE(x.wait_until(shows_paused, 10s)) << "Esc did not pause";
        x.close_window();
        ASSERT_EQ(x.wait_exit(30s), 0);
    }
    // Wine's server writes the registry as it ends, a few seconds after the last program.
    game.run({MURKWANE_WINESERVER, "-w"}, own_home);
    const auto after = snapshot(game.root());

    const auto wines_own = [](const std::string& path) {
        const fs::path p(path);
        return (p.parent_path() == "prefix" && p.extension() == ".reg") || path == "prefix" ||
               path == "prefix/dosdevices";
    };
    std::vector<std::string> written;
    for (const auto& [path, entry] : after) {
        const auto was = before.find(path);
        if (was == before.end()) {
            if (!wines_own(path)) written.push_back("made " + path);
        } else if (!(was->second == entry) && !wines_own(path)) {
            written.push_back("changed " + path);
        }
    }
    for (const auto& [path, entry] : before) {
        if (!after.count(path) && !wines_own(path)) written.push_back("removed " + path);
    }
    std::string listed;
    for (const std::string& line : written) listed += "  " + line + "\n";
    EXPECT_TRUE(written.empty()) << "written while the game ran:\n" << listed;
}

}  // namespace
}  // namespace mw::e2e
