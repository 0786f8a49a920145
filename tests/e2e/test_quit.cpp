// Closing the window or sending SIGTERM ends the game at once, with success, in every one
// of its states: a real X window on a private Xvfb server.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "core/constants.h"
#include "e2e/x_session.h"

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

}  // namespace
}  // namespace mw::e2e
