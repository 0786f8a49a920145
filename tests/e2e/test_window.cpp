#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/x_session.h"
#include "platform/seams.h"

namespace mw::e2e {
namespace {

using namespace std::chrono_literals;

void keep(const Image& shot, const std::string& name) {
    std::filesystem::create_directories(MURKWANE_ARTIFACT_DIR);
    image_save_png(shot, std::string(MURKWANE_ARTIFACT_DIR) + "/" + name + ".png");
}

TEST(RealWindow, StoryThenPlayThenCloseEndsWithSuccess) {
    XSession x;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(x.wait_for_window(10s));

    auto story = x.wait_until(shows_story_title, 10s);
    ASSERT_TRUE(story) << "no story title in (50, 255, 50) between y 185 and 235";
    keep(*story, "story");

    x.mouse_move(640, 360);
    x.key_tap(XK_space);
    auto play = x.wait_until(shows_play, 5s);
    ASSERT_TRUE(play) << "SPACE did not start play";
    keep(*play, "play");

    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

TEST(RealWindow, RunsWithoutASoundDevice) {
    XSession x;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=nosuchdriver"});
    ASSERT_EQ(x.show_story(), "");
    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// Docks group a running window with its launcher by this class.
TEST(RealWindow, CarriesTheClassItsMenuEntryNames) {
    std::ifstream entry(MURKWANE_DESKTOP_ENTRY);
    std::string named;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("StartupWMClass=", 0) == 0) named = line.substr(line.find('=') + 1);
    }
    ASSERT_NE(named, "") << "no StartupWMClass in " << MURKWANE_DESKTOP_ENTRY;

    XSession x;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(x.wait_for_window(10s));
    EXPECT_EQ(x.window_class(), named);
}

TEST(RealWindow, AFlingWithoutAHostDriesOutAndRStartsAgain) {
    XSession x;
    x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(x.start_play(), "");

    // The mask starts at window (200, 570). Pull to its right: it flies left, into the
    // wall and onto the floor, where no scientist is, and dries out 3.5 s later.
    x.mouse_move(200, 590);
    x.mouse_button(true);
    x.mouse_move(320, 600);
    auto aiming = x.screenshot();
    keep(aiming, "aiming");
    x.mouse_button(false);

    auto dead = x.wait_until(shows_no_host_headline, 20s);
    if (!dead) keep(x.screenshot(), "not-dead");
    ASSERT_TRUE(dead) << "no \"NO HOST FOUND\" headline in (255, 50, 50)";
    keep(*dead, "dead");

    x.key_tap(XK_r);
    auto again = x.wait_until(shows_play, 5s);
    ASSERT_TRUE(again) << "R did not start a new attempt";
    keep(*again, "again");

    x.close_window();
    EXPECT_EQ(x.wait_exit(1s), 0);
}

// The OpenGL libraries the game's process has mapped, one line of /proc/PID/maps each.
std::string gl_libraries_mapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string found;
    for (std::string line; std::getline(maps, line);) {
        const std::string file = line.substr(line.find_last_of('/') + 1);
        if ((file.starts_with("libGL") || file.find("_dri.so") != std::string::npos) &&
            found.find(file) == std::string::npos) {
            found += file + "\n";
        }
    }
    return found;
}

// On X11 the window's pixels go to the server as a shared-memory image; SDL's default
// would load the GL driver and upload a texture each frame. A player's own
// SDL_FRAMEBUFFER_ACCELERATION still chooses the path.
TEST(RealWindow, PresentsWithoutOpenGLUnlessThePlayerAsksForIt) {
    struct Case {
        std::vector<std::string> env;
        bool gl_expected;
    };
    const Case cases[] = {
        {{"SDL_AUDIODRIVER=dummy"}, false},
        {{"SDL_AUDIODRIVER=dummy", "SDL_FRAMEBUFFER_ACCELERATION=1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.back());
        XSession x;
        x.launch(MURKWANE_EXE, c.env);
        ASSERT_EQ(x.show_story(), "");
        const std::string gl = gl_libraries_mapped(x.game_pid());
        EXPECT_EQ(!gl.empty(), c.gl_expected) << "OpenGL libraries mapped:\n" << gl;
        x.close_window();
        EXPECT_EQ(x.wait_exit(1s), 0);
    }
}

}  // namespace
}  // namespace mw::e2e
