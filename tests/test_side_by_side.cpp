#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/constants.h"
#include "game/game.h"
#include "platform/testing/hooks.h"
#include "support/fixtures.h"

namespace mw {
namespace {

// Two real games in one process, headless, each with its own window, sharing one raw
// clock and the system's one pointer, and each fed its own events: what one does to its
// time or its window reaches the other not at all.
class SideBySide : public test::TempDirTest {
protected:
    struct Player {
        std::unique_ptr<Game> game;
        std::vector<Event> events;
    };

    void SetUp() override {
        TempDirTest::SetUp();
        for (Player* p : {&left, &right}) {
            GameSeams seams;
            seams.ticks = [this] { return now_ms; };
            seams.events = [p](std::vector<Event>& out) { out = std::exchange(p->events, {}); };
            // No gamepad, whatever the machine has plugged in.
            seams.pad_aim = [] { return std::optional<Vector2>(); };
            p->game = std::make_unique<Game>(std::move(seams));
        }
    }
    void TearDown() override {
        left.game.reset();
        right.game.reset();
        TempDirTest::TearDown();
    }

    static void play(Player& p) {
        p.events = {Event{Event::Type::key_down, Key::space}};
        ASSERT_TRUE(p.game->frame());
        ASSERT_EQ(p.game->state(), GameState::playing);
    }

    std::uint64_t now_ms = 1000;
    Player left;
    Player right;
};

TEST_F(SideBySide, PausingOneGameHoldsOnlyItsOwnClock) {
    play(left);
    play(right);
    left.game->set_paused(true);
    now_ms += 5000;
    EXPECT_EQ(left.game->ticks(), 1000u);
    EXPECT_EQ(right.game->ticks(), 6000u);

    right.game->set_paused(true);
    left.game->set_paused(false);
    now_ms += 10;
    EXPECT_EQ(left.game->ticks(), 1010u);
    EXPECT_EQ(right.game->ticks(), 6000u);

    // A game gone leaves the other's time as it was.
    left.game.reset();
    right.game->set_paused(false);
    now_ms += 10;
    EXPECT_EQ(right.game->ticks(), 6010u);
}

// One window shown at its own size, the other shown smaller: the same pointer is a point
// of each picture as that window shows it.
TEST_F(SideBySide, EachGameMapsThePointerThroughItsOwnWindow) {
    window_resize(right.game->window(), SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    window_sync(right.game->window());
    ASSERT_EQ(right.game->window().view(), (Letterbox{0, 0, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2}));
    ASSERT_EQ(left.game->window().view(), (Letterbox{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}));

    pointer_move(right.game->window(), Point{100, 50});
    EXPECT_EQ(right.game->seams().pointer(), (Point{200, 100}));
    EXPECT_EQ(left.game->seams().pointer(), (Point{100, 50}));

    // Whichever window was made or changed last, each keeps its own view.
    window_resize(right.game->window(), SCREEN_WIDTH, SCREEN_HEIGHT);
    window_sync(right.game->window());
    window_resize(left.game->window(), SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    window_sync(left.game->window());
    EXPECT_EQ(right.game->seams().pointer(), (Point{100, 50}));
    EXPECT_EQ(left.game->seams().pointer(), (Point{200, 100}));
}

}  // namespace
}  // namespace mw
