#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "game/game.h"
#include "platform/input.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"
#include "support/fixtures.h"

namespace mw {
namespace {

// The real game, headless, with a gamepad plugged in through the system's virtual joystick.
class Gamepad : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The headless window never has the focus; a pad is otherwise read only by the
        // window in front.
        set_environment("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
        GameSeams seams;
        // The real pointer unless a test puts it somewhere.
        seams.pointer = [this] { return mouse ? *mouse : mouse_position(game->window()); };
        game = std::make_unique<Game>(std::move(seams));
        virtual_pad_attach();
        frame();  // the pad is plugged in
    }
    void TearDown() override {
        game.reset();
        platform_shutdown();
        TempDirTest::TearDown();
    }

    void frame(const std::vector<Event>& events = {}) {
        for (const Event& e : events) push_event(e);
        ASSERT_TRUE(game->frame());
    }
    void tap(PadButton button) {
        virtual_pad_set_button(button, true);
        frame();
        virtual_pad_set_button(button, false);
        frame();
    }
    void start_playing() {
        frame({Event{Event::Type::key_down, Key::space}});
        ASSERT_EQ(game->state(), GameState::playing);
    }

    std::unique_ptr<Game> game;
    std::optional<Point> mouse;
};

bool is_white(const Image& image, int x, int y) {
    const Rgba p = image.pixel(x, y);
    return p.r == 255 && p.g == 255 && p.b == 255;
}

TEST_F(Gamepad, SouthOrStartLeavesTheStoryAndBackRestartsAsR) {
    struct Case {
        PadButton button;
        GameState from;
        GameState to;
        bool new_attempt;
    };
    const Case cases[] = {
        {PadButton::south, GameState::story, GameState::playing, true},
        {PadButton::start, GameState::story, GameState::playing, true},
        {PadButton::back, GameState::story, GameState::story, false},
        {PadButton::start, GameState::dead, GameState::dead, false},
        {PadButton::back, GameState::dead, GameState::playing, true},
        {PadButton::back, GameState::won, GameState::playing, true},
        {PadButton::back, GameState::playing, GameState::playing, true},
        {PadButton::south, GameState::playing, GameState::playing, false},
    };
    for (const Case& c : cases) {
        game->set_state(c.from);
        const std::uint64_t attempts = game->attempts_begun();
        tap(c.button);
        EXPECT_EQ(game->state(), c.to) << static_cast<int>(c.button) << " in " << static_cast<int>(c.from);
        EXPECT_EQ(game->attempts_begun() != attempts, c.new_attempt) << static_cast<int>(c.button);
    }
}

// In play Start pauses, as Esc does, and goes on again; the pad's fling waits with it.
TEST_F(Gamepad, StartPausesPlayAndGoesOn) {
    start_playing();
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_TRUE(game->attempt().mask.can_launch);
    tap(PadButton::start);
    EXPECT_TRUE(game->paused());
    virtual_pad_set_axis(PadAxis::right_x, 1.0);
    tap(PadButton::right_shoulder);
    EXPECT_TRUE(game->attempt().mask.can_launch) << "flung while paused";
    virtual_pad_set_axis(PadAxis::right_x, 0.0);
    tap(PadButton::start);
    EXPECT_FALSE(game->paused());
    EXPECT_EQ(game->state(), GameState::playing);
}

TEST_F(Gamepad, LeftStickAndDpadWalkAHostAsAAndDDo) {
    start_playing();
    // A scientist far from every obstacle, ridden from now on.
    const int host = game->attempt().npcs.front().id;
    game->attempt().mask.possessed_npc = host;
    auto ridden = [&]() -> const NPC& { return *game->attempt().npc(host); };
    struct Case {
        const char* name;
        double stick_x;
        std::optional<PadButton> dpad;
        int step;
    };
    const Case cases[] = {
        {"stick left", -1.0, std::nullopt, -4},
        {"stick right, part way", 0.6, std::nullopt, 4},
        {"stick inside its dead zone", 0.2, std::nullopt, 0},
        {"D-pad left", 0.0, PadButton::dpad_left, -4},
        {"D-pad right", 0.0, PadButton::dpad_right, 4},
        {"at rest", 0.0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        virtual_pad_set_axis(PadAxis::left_x, c.stick_x);
        if (c.dpad) virtual_pad_set_button(*c.dpad, true);
        frame();  // the new state is read as this frame's events are
        const int before = ridden().rect.x;
        frame();
        EXPECT_EQ(ridden().rect.x - before, c.step) << c.name;
        if (c.step != 0) {
            EXPECT_EQ(ridden().wander_dir, c.step > 0 ? 1 : -1) << c.name;
        }
        EXPECT_EQ(key_held(Key::a), c.step < 0) << c.name;
        EXPECT_EQ(key_held(Key::d), c.step > 0) << c.name;
        if (c.dpad) virtual_pad_set_button(*c.dpad, false);
    }
}

// The right stick aims as a pull of the pointer that far from the mask, and the trigger or
// the right shoulder flings: the same velocity as the mouse pulled to that point.
TEST_F(Gamepad, RightStickAimsAndAFlingFliesAsTheMouseDoes) {
    struct Case {
        double x, y;
        bool shoulder;
    };
    const Case cases[] = {
        {1.0, 0.0, false}, {0.0, -1.0, true}, {-0.6, 0.8, false}, {0.48, 0.64, true}, {1.0, 1.0, false},
    };
    start_playing();
    for (const Case& c : cases) {
        // A fresh attempt, one frame old: the mask still falls to the floor.
        frame({Event{Event::Type::key_down, Key::r}});
        virtual_pad_set_axis(PadAxis::right_x, c.x);
        virtual_pad_set_axis(PadAxis::right_y, c.y);
        frame();
        const Vector2 at = game->attempt().mask.pos;
        ASSERT_TRUE(game->attempt().mask.can_launch);
        // The line runs from the mask toward the stick; a point a third of the way along.
        const double length = std::min(1.0, std::hypot(c.x, c.y));
        const double third = 125.0 * length / 3;
        const double ux = c.x / std::hypot(c.x, c.y);
        const double uy = c.y / std::hypot(c.x, c.y);
        EXPECT_TRUE(is_white(game->screen(), static_cast<int>(at.x - game->attempt().camera_x + ux * third),
                             static_cast<int>(at.y + uy * third)))
            << c.x << "," << c.y;

        const std::optional<Vector2> aim = pad_aim();
        ASSERT_TRUE(aim);
        const Vector2 pull = game->attempt().mask.stick_pull_point(*aim);
        if (c.shoulder) {
            virtual_pad_set_button(PadButton::right_shoulder, true);
        } else {
            virtual_pad_set_axis(PadAxis::right_trigger, 1.0);
        }
        frame();
        const Vector2 pad_velocity = game->attempt().mask.vel;
        EXPECT_FALSE(game->attempt().mask.can_launch);
        virtual_pad_set_button(PadButton::right_shoulder, false);
        virtual_pad_set_axis(PadAxis::right_trigger, 0.0);
        virtual_pad_set_axis(PadAxis::right_x, 0.0);
        virtual_pad_set_axis(PadAxis::right_y, 0.0);

        // The same moment of a new attempt, flung with the mouse pulled to the same point.
        frame({Event{Event::Type::key_down, Key::r}});
        frame();
        ASSERT_EQ(game->attempt().mask.pos, at);
        const double camera = game->attempt().camera_x;
        mouse = Point{static_cast<int>(std::lround(pull.x - camera)),
                      static_cast<int>(std::lround(pull.y))};
        frame({Event{Event::Type::mouse_down, Key::other}, Event{Event::Type::mouse_up, Key::other}});
        mouse = std::nullopt;
        ASSERT_FALSE(game->attempt().mask.can_launch);
        // The pointer sits on whole pixels and the stick need not: half a pixel turns a
        // full-power fling by at most 1/177 of a radian, 0.15 of its speed.
        EXPECT_NEAR(pad_velocity.x, game->attempt().mask.vel.x, 0.15) << c.x << "," << c.y;
        EXPECT_NEAR(pad_velocity.y, game->attempt().mask.vel.y, 0.15) << c.x << "," << c.y;
    }
}

TEST_F(Gamepad, AMouseDragWinsAndAMaskInFlightIsNotFlungAgain) {
    start_playing();
    const Vector2 start = game->attempt().mask.pos;
    virtual_pad_set_axis(PadAxis::right_x, 1.0);
    mouse = Point{static_cast<int>(start.x) - 100, static_cast<int>(start.y)};
    frame({Event{Event::Type::mouse_down, Key::other}});
    ASSERT_TRUE(game->attempt().mask.is_dragging);
    // No line toward the stick while the drag holds, and its fling is refused.
    EXPECT_FALSE(is_white(game->screen(), static_cast<int>(start.x) + 40, static_cast<int>(start.y)));
    virtual_pad_set_axis(PadAxis::right_trigger, 1.0);
    frame();
    EXPECT_TRUE(game->attempt().mask.can_launch);
    EXPECT_TRUE(game->attempt().mask.is_dragging);
    virtual_pad_set_axis(PadAxis::right_trigger, 0.0);
    frame({Event{Event::Type::mouse_up, Key::other}});
    mouse = std::nullopt;
    // The mouse pulled left of the mask: it flies right.
    ASSERT_FALSE(game->attempt().mask.can_launch);
    EXPECT_GT(game->attempt().mask.vel.x, 0.0);
    const Vector2 flying = game->attempt().mask.vel;

    // In flight: no aiming line, and neither the shoulder nor the trigger flings again.
    virtual_pad_set_axis(PadAxis::right_x, -1.0);
    virtual_pad_set_button(PadButton::right_shoulder, true);
    frame();
    EXPECT_GT(game->attempt().mask.vel.x, 0.0);
    EXPECT_LT(game->attempt().mask.vel.x, flying.x);
}

TEST_F(Gamepad, UnpluggedItIsForgottenAndPluggedAgainItPlays) {
    start_playing();
    virtual_pad_set_axis(PadAxis::right_x, 1.0);
    frame();
    ASSERT_TRUE(pad_aim());
    virtual_pad_detach();
    frame();
    EXPECT_FALSE(pad_aim());
    virtual_pad_attach();
    frame();
    virtual_pad_set_axis(PadAxis::right_x, -1.0);
    frame();
    ASSERT_TRUE(pad_aim());
    EXPECT_EQ(pad_aim()->x, -1.0);
}

}  // namespace
}  // namespace mw
