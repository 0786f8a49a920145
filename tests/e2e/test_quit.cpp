// Closing the window or sending SIGTERM ends the game at once, with success, in every one
// of its states: a real X window on a private Xvfb server.
#include <X11/keysym.h>
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/constants.h"
#include "e2e/x_session.h"
#include "platform/window.h"

namespace mw::e2e {
namespace {

using namespace std::chrono_literals;

// A win shows the green headline, or the red error screen.
bool shows_won(const Image& shot) {
    return count_in_rows(shot, TITLE_COLOR, 285, 335) > 200 || same_colour(shot.pixel(5, 5), BG_ERROR);
}

enum class Way { close, sigterm };

struct Row {
    std::string state;
    Way way;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.state << (row.way == Way::close ? ", window closed" : ", SIGTERM");
}

class QuitInEveryState : public testing::TestWithParam<Row> {};

TEST_P(QuitInEveryState, EndsAtOnceWithSuccess) {
    const Row& row = GetParam();
    XSession x;
    if (row.state == "won") {
        // No input that a test can send in time wins the game: the driver runs the game's
        // own loop from a won attempt.
        x.launch(MURKWANE_STATE_DRIVER, {"SDL_AUDIODRIVER=dummy", "MURKWANE_DRIVER_STATE=won"});
        ASSERT_TRUE(x.wait_for_window(10s));
        ASSERT_TRUE(x.wait_until(shows_won, 10s)) << "no won screen";
    } else {
        x.launch(MURKWANE_EXE, {"SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(x.wait_for_window(10s));
        ASSERT_TRUE(x.wait_until(shows_story_title, 10s)) << "no story screen";
        if (row.state != "story") {
            x.mouse_move(640, 360);
            x.key_tap(XK_space);
            ASSERT_TRUE(x.wait_until(shows_play, 5s)) << "SPACE did not start play";
        }
        // Left alone, the mask rests on the floor and dries out in 3.5 seconds.
        if (row.state == "dead") {
            ASSERT_TRUE(x.wait_until(shows_no_host_headline, 20s)) << "no death screen";
        }
    }

    if (row.way == Way::close) {
        x.close_window();
    } else {
        x.signal_game(SIGTERM);
    }
    EXPECT_EQ(x.wait_exit(2s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    RealWindow, QuitInEveryState,
    testing::Values(Row{"story", Way::close}, Row{"story", Way::sigterm}, Row{"playing", Way::close},
                    Row{"playing", Way::sigterm}, Row{"dead", Way::close}, Row{"dead", Way::sigterm},
                    Row{"won", Way::close}, Row{"won", Way::sigterm}),
    [](const testing::TestParamInfo<Row>& info) {
        return info.param.state + (info.param.way == Way::close ? "_close" : "_sigterm");
    });

// Started with standard streams closed, a descriptor the game opened (its X connection
// first) would take their place and receive its console lines; started writing into a
// pipe nobody reads, its first line would kill it. Neither may change how it plays or ends.
TEST(QuitWithStreams, ClosedOrBrokenStandardStreamsChangeNothing) {
    struct Case {
        std::string name;
        Streams streams;
    };
    const Case cases[] = {
        {"stdout closed", {Stream::inherited, Stream::closed, Stream::inherited}},
        {"stderr closed", {Stream::inherited, Stream::inherited, Stream::closed}},
        {"all three closed", {Stream::closed, Stream::closed, Stream::closed}},
        {"stdout a pipe nobody reads", {Stream::inherited, Stream::broken_pipe, Stream::inherited}},
        {"stdout and stderr pipes nobody reads", {Stream::inherited, Stream::broken_pipe, Stream::broken_pipe}},
    };
    XSession x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ALSA without a sound card complains on standard error: something to misdirect.
        const bool err_given = c.streams.err != Stream::inherited;
        x.launch(MURKWANE_EXE, {err_given ? "SDL_AUDIODRIVER=alsa" : "SDL_AUDIODRIVER=dummy"}, c.streams);
        ASSERT_TRUE(x.wait_for_window(10s));
        ASSERT_TRUE(x.wait_until(shows_story_title, 10s)) << "no story screen";
        const Stream given[] = {c.streams.in, c.streams.out, c.streams.err};
        for (int fd = 0; fd < 3; ++fd) {
            if (given[fd] != Stream::closed) continue;
            const std::string link = "/proc/" + std::to_string(x.game_pid()) + "/fd/" + std::to_string(fd);
            std::error_code ec;
            EXPECT_EQ(std::filesystem::read_symlink(link, ec), "/dev/null") << "descriptor " << fd;
        }
        x.mouse_move(640, 360);
        x.key_tap(XK_space);
        ASSERT_TRUE(x.wait_until(shows_play, 5s)) << "SPACE did not start play";
        x.signal_game(SIGTERM);
        EXPECT_EQ(x.wait_exit(2s), 0);
    }
}

// The X errors that reached the handler the process had before the game's platform started.
std::vector<unsigned char> g_failed_requests;
int record_x_error(Display*, XErrorEvent* error) {
    g_failed_requests.push_back(error->request_code);
    return 0;
}

// Closed while it waits for events, the game can destroy its window before the X server has
// delivered SDL's message waking the wait, and the server then reports the message's window
// as bad. Xlib's default handler would end the game with status 1 as it quits; the platform
// lets that error pass, and hands every other to the handler there was, during SDL's life
// and after it.
TEST(QuitWhileWaiting, AMessageToAGoneWindowIsNoErrorAndOtherErrorsGoWhereTheyWent) {
    XSession x;
    setenv("DISPLAY", x.display_name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    XSetErrorHandler(record_x_error);
    Display* d = XOpenDisplay(x.display_name().c_str());
    ASSERT_NE(d, nullptr);
    const ::Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(d, gone);
    const auto message_gone_window = [&] {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = gone;
        message.xclient.format = 8;
        XSendEvent(d, gone, False, NoEventMask, &message);
        XSync(d, False);
    };

    platform_init();
    message_gone_window();
    EXPECT_TRUE(g_failed_requests.empty()) << "a message to a window that is gone was an error";
    XMapWindow(d, gone);
    XSync(d, False);
    EXPECT_EQ(g_failed_requests, std::vector<unsigned char>{X_MapWindow});

    platform_shutdown();
    message_gone_window();
    EXPECT_EQ(g_failed_requests.size(), 1u) << "after SDL has gone";
    XCloseDisplay(d);
}

}  // namespace
}  // namespace mw::e2e
