#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/constants.h"
#include "game/game.h"
#include "platform/input.h"
#include "platform/testing/hooks.h"
#include "platform/touch.h"
#include "support/fixtures.h"

namespace mw {
namespace {

Point centre(TouchButton button) {
    const Rect r = touch_button_area(button);
    return Point{r.x + r.width / 2, r.y + r.height / 2};
}

// The real game, headless, with its real pointer, keys and events: fingers reach it as SDL
// finger events, as a touchscreen's do.
class Touch : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        game = std::make_unique<Game>();
    }
    void TearDown() override {
        game.reset();
        platform_shutdown();
        TempDirTest::TearDown();
    }

    void frame() { ASSERT_TRUE(game->frame()); }
    void finger(FingerAction action, std::int64_t id, Point at) {
        push_finger(game->window(), action, id, at);
    }
    // A finger down and up again, a frame apart.
    void tap(Point at, std::int64_t id = 1) {
        finger(FingerAction::down, id, at);
        frame();
        finger(FingerAction::up, id, at);
        frame();
    }
    void start_playing() {
        tap(Point{640, 360});
        ASSERT_EQ(game->state(), GameState::playing);
        // The mask falls to the floor and can be flung.
        for (int i = 0; i < 10; ++i) frame();
        ASSERT_TRUE(game->attempt().mask.can_launch);
    }
    // Rides the first scientist from now on: he stands far from every obstacle.
    int ride_first() {
        const int host = game->attempt().npcs.front().id;
        game->attempt().mask.possessed_npc = host;
        return host;
    }
    int x_of(int npc) { return game->attempt().npc(npc)->rect.x; }

    std::unique_ptr<Game> game;
};

TEST_F(Touch, ATapStartsPlayAndRestartsFromTheEndScreens) {
    struct Case {
        GameState from;
        bool new_attempt;
    };
    const Case cases[] = {
        {GameState::story, true}, {GameState::dead, true}, {GameState::won, true}};
    for (const Case& c : cases) {
        game->set_state(c.from);
        const std::uint64_t attempts = game->attempts_begun();
        tap(Point{300, 300});
        EXPECT_EQ(game->state(), GameState::playing) << static_cast<int>(c.from);
        EXPECT_EQ(game->attempts_begun() != attempts, c.new_attempt);
    }
    // In play a tap in the open is a press and release: a fling, not a new attempt.
    const std::uint64_t attempts = game->attempts_begun();
    for (int i = 0; i < 10; ++i) frame();
    // Below and right of the mask: it flies up and to the left.
    tap(Point{300, 700});
    EXPECT_EQ(game->attempts_begun(), attempts);
    EXPECT_FALSE(game->attempt().mask.can_launch);
}

// The finger is the pointer: the aiming line runs to it, and the mask flies as it would from
// the mouse let go there.
TEST_F(Touch, AFingerPulledAndLetGoFlingsAsTheMouseDoes) {
    start_playing();
    const Vector2 at = game->attempt().mask.pos;
    const Point pull{static_cast<int>(at.x) + 150, static_cast<int>(at.y) + 80};
    finger(FingerAction::down, 7, Point{700, 300});
    frame();
    EXPECT_TRUE(game->attempt().mask.is_dragging);
    // Read at the start of the next frame, as the mouse is.
    finger(FingerAction::move, 7, pull);
    frame();
    frame();
    // Half way along the line, white.
    const Rgba mid = game->screen().pixel((static_cast<int>(at.x) + pull.x) / 2,
                                          (static_cast<int>(at.y) + pull.y) / 2);
    EXPECT_EQ(mid, (Rgba{255, 255, 255, 255}));
    finger(FingerAction::up, 7, pull);
    frame();
    EXPECT_FALSE(game->attempt().mask.can_launch);
    // Pulled right and down: away, to the left and up.
    EXPECT_LT(game->attempt().mask.vel.x, 0.0);
    EXPECT_LT(game->attempt().mask.vel.y, 0.0);
}

// Landed, pulled and let go between two frames: the release waits a frame, so the fling
// goes from where the finger was, not from where the pointer had been.
TEST_F(Touch, APressAndReleaseInOneBatchFlingFromTheFinger) {
    start_playing();
    const Vector2 at = game->attempt().mask.pos;
    const Point below_right{static_cast<int>(at.x) + 150, static_cast<int>(at.y) + 60};
    finger(FingerAction::down, 3, below_right);
    finger(FingerAction::up, 3, below_right);
    frame();
    frame();
    EXPECT_FALSE(game->attempt().mask.can_launch);
    EXPECT_LT(game->attempt().mask.vel.x, 0.0);
    EXPECT_LT(game->attempt().mask.vel.y, 0.0);
}

TEST_F(Touch, AThumbOnTheWalkButtonsWalksAndSlidesFromOneToTheOther) {
    start_playing();
    const int host = ride_first();
    struct Step {
        const char* name;
        Point at;
        int step;
    };
    finger(FingerAction::down, 1, centre(TouchButton::walk_right));
    frame();
    const Step steps[] = {
        {"on the right button", centre(TouchButton::walk_right), 4},
        {"slid onto the left one", centre(TouchButton::walk_left), -4},
        {"slid off both", Point{640, 400}, 0},
        {"back onto the right one", centre(TouchButton::walk_right), 4},
    };
    for (const Step& s : steps) {
        finger(FingerAction::move, 1, s.at);
        frame();
        const int before = x_of(host);
        frame();
        EXPECT_EQ(x_of(host) - before, s.step) << s.name;
    }
    finger(FingerAction::up, 1, centre(TouchButton::walk_right));
    frame();
    const int before = x_of(host);
    frame();
    EXPECT_EQ(x_of(host), before) << "lifted";
}

// Each finger is its own: a thumb holds the right button while another finger aims, and
// lets go over the left button: the host walks, and the mask is flung off it.
TEST_F(Touch, OneFingerWalksWhileAnotherAimsAndLetsGoOverAButton) {
    start_playing();
    const int host = ride_first();
    finger(FingerAction::down, 1, centre(TouchButton::walk_right));
    finger(FingerAction::down, 2, Point{900, 200});
    frame();
    const int before = x_of(host);
    frame();
    EXPECT_EQ(x_of(host) - before, 4);
    EXPECT_TRUE(game->attempt().mask.is_dragging);
    finger(FingerAction::move, 2, centre(TouchButton::walk_left));
    frame();
    EXPECT_EQ(x_of(host) - before, 8) << "the aiming finger pressed the left button";
    finger(FingerAction::up, 2, centre(TouchButton::walk_left));
    frame();
    EXPECT_FALSE(game->attempt().mask.can_launch);
    EXPECT_FALSE(game->attempt().mask.possessed_npc.has_value());
}

TEST_F(Touch, TheTopButtonsPauseMuteAndRestart) {
    start_playing();
    tap(centre(TouchButton::pause));
    EXPECT_TRUE(game->paused());
    // Lit while paused: brighter than the same button in play.
    const Point p = centre(TouchButton::pause);
    const Rect area = touch_button_area(TouchButton::pause);
    // Between the outline and the mark.
    const Point face{area.x + 12, area.y + area.height / 2};
    const Rgba lit = game->screen().pixel(face.x, face.y);
    tap(p);
    EXPECT_FALSE(game->paused());
    const Rgba plain = game->screen().pixel(face.x, face.y);
    EXPECT_GT(lit.r + lit.g + lit.b, plain.r + plain.g + plain.b);

    tap(centre(TouchButton::mute));
    EXPECT_TRUE(game->sounds().muted());
    tap(centre(TouchButton::mute));
    EXPECT_FALSE(game->sounds().muted());

    const std::uint64_t attempts = game->attempts_begun();
    tap(centre(TouchButton::restart));
    EXPECT_EQ(game->attempts_begun(), attempts + 1);
    EXPECT_EQ(game->state(), GameState::playing);
}

// A finger the system takes away lets go of what it held, and its drag flings nothing.
TEST_F(Touch, ACancelledFingerLetsGoAndFlingsNothing) {
    start_playing();
    const int host = ride_first();
    finger(FingerAction::down, 1, centre(TouchButton::walk_left));
    finger(FingerAction::down, 2, Point{900, 200});
    frame();
    ASSERT_TRUE(game->attempt().mask.is_dragging);
    finger(FingerAction::cancel, 1, centre(TouchButton::walk_left));
    finger(FingerAction::cancel, 2, Point{900, 200});
    frame();
    EXPECT_FALSE(game->attempt().mask.is_dragging);
    EXPECT_TRUE(game->attempt().mask.can_launch);
    const int before = x_of(host);
    frame();
    EXPECT_EQ(x_of(host), before);
    // The next press and release fling as ever.
    tap(Point{900, 200}, 3);
    EXPECT_FALSE(game->attempt().mask.can_launch);
}

// A finger held as play starts, pauses or ends holds only what it landed on, where it did.
TEST_F(Touch, AFingerHeldAcrossAChangeOfScreen) {
    // Resting where the right button will be while another finger's tap starts play: it
    // landed on the story screen, where there are no buttons, and walks nothing.
    finger(FingerAction::down, 1, centre(TouchButton::walk_right));
    frame();
    tap(Point{640, 360}, 2);
    ASSERT_EQ(game->state(), GameState::playing);
    EXPECT_FALSE(key_held(Key::d));
    finger(FingerAction::up, 1, centre(TouchButton::walk_right));
    frame();
    EXPECT_EQ(game->state(), GameState::playing) << "its lift is no tap in play";

    // Held on the right button through a pause: play stands still, and walks on after.
    for (int i = 0; i < 10; ++i) frame();
    const int host = ride_first();
    finger(FingerAction::down, 1, centre(TouchButton::walk_right));
    frame();
    push_event(Event{Event::Type::focus_lost, Key::other});
    frame();
    ASSERT_TRUE(game->paused());
    int before = x_of(host);
    frame();
    EXPECT_EQ(x_of(host), before);
    tap(centre(TouchButton::pause), 2);
    ASSERT_FALSE(game->paused());
    before = x_of(host);
    frame();
    EXPECT_EQ(x_of(host) - before, 4);

    // Still held, and an aiming finger down, as the attempt ends: neither lift restarts.
    finger(FingerAction::down, 2, Point{900, 200});
    frame();
    game->set_state(GameState::dead);
    frame();
    EXPECT_FALSE(key_held(Key::d)) << "no buttons on the dead screen";
    finger(FingerAction::up, 1, centre(TouchButton::walk_right));
    finger(FingerAction::up, 2, Point{900, 200});
    frame();
    frame();
    EXPECT_EQ(game->state(), GameState::dead);
}

// The buttons show from the first touch until a real mouse moves or a key is pressed;
// play with a mouse and keys looks as it always has.
TEST_F(Touch, TheButtonsShowOnlyWhileFingersPlay) {
    start_playing();
    const Rect area = touch_button_area(TouchButton::restart);
    const auto restart_corner = [&] { return game->screen().pixel(area.x + 1, area.y + area.height / 2); };
    const Rgba shown = restart_corner();
    struct Case {
        const char* name;
        bool by_key;
    };
    for (const Case c : {Case{"a real mouse moves", false}, Case{"a key is pressed", true}}) {
        if (c.by_key) {
            push_event(Event{Event::Type::key_down, Key::other});
        } else {
            pointer_move(game->window(), Point{640, 300});
        }
        frame();
        EXPECT_FALSE(touch_in_use()) << c.name;
        EXPECT_NE(restart_corner(), shown) << c.name;
        // The next touch brings them back.
        finger(FingerAction::down, 9, Point{640, 100});
        finger(FingerAction::cancel, 9, Point{640, 100});
        frame();
        EXPECT_EQ(restart_corner(), shown) << c.name;
    }
}

}  // namespace
}  // namespace mw
