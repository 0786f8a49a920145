// Closing the window or sending SIGTERM ends the game at once, with success, in every one
// of its states: a real X window on a private Xvfb server.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "core/constants.h"
#include "e2e/x_session.h"

namespace mw::e2e {
namespace {

using namespace std::chrono_literals;

bool same(Rgba p, Color c) { return p.r == c.r && p.g == c.g && p.b == c.b; }

int count_in_rows(const Image& shot, Color color, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < shot.width(); x += 2) count += same(shot.pixel(x, y), color);
    return count;
}

// Each screen by what only it shows: the title, the floor band, the red headline, and
// the green headline or the red error screen of a win.
bool shows_story(const Image& shot) { return count_in_rows(shot, TITLE_COLOR, 185, 235) > 100; }
bool shows_play(const Image& shot) {
    return count_in_rows(shot, TITLE_COLOR, 185, 235) == 0 && !same(shot.pixel(640, 700), BG_DARK);
}
bool shows_dead(const Image& shot) { return count_in_rows(shot, Color{255, 50, 50}, 285, 335) > 100; }
bool shows_won(const Image& shot) {
    return count_in_rows(shot, TITLE_COLOR, 285, 335) > 100 || same(shot.pixel(5, 5), BG_ERROR);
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
        ASSERT_TRUE(x.wait_until(shows_story, 10s)) << "no story screen";
        if (row.state != "story") {
            x.mouse_move(640, 360);
            x.key_tap(XK_space);
            ASSERT_TRUE(x.wait_until(shows_play, 5s)) << "SPACE did not start play";
        }
        // Left alone, the mask rests on the floor and dries out in 3.5 seconds.
        if (row.state == "dead") {
            ASSERT_TRUE(x.wait_until(shows_dead, 20s)) << "no death screen";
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

}  // namespace
}  // namespace mw::e2e
