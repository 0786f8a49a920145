#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/testing/hooks.h"
#include "support/fixtures.h"

namespace mw {
namespace {

using test::GameTest;
using Requests = std::vector<std::string>;

class GameShell : public GameTest {};

TEST_F(GameShell, StartsOnTheStoryScreenWithoutMusic) {
    Game& g = start();
    EXPECT_EQ(g.state(), GameState::story);
    EXPECT_EQ(g.attempts_begun(), 1u);
    EXPECT_EQ(g.attempt().mask.pos, (Vector2{200, 570}));
    EXPECT_EQ(g.attempt().camera_x, 0.0);
    EXPECT_FALSE(g.attempt().has_played_win_sound);
    ASSERT_TRUE(frame_with({}));
    EXPECT_TRUE(requests.empty());
}

// Every row of the state table that input drives, plus the keys it says do nothing.
TEST_F(GameShell, EventsMoveTheStateMachineAsTheTableSays) {
    struct Row {
        GameState from;
        Event event;
        GameState to;
        bool rebuilds;  // a new attempt (fresh target) was made
        Requests requests;
    };
    const Row rows[] = {
        {GameState::story, key(Key::space), GameState::playing, true, {"play_music", "play_music"}},
        {GameState::story, key(Key::start), GameState::playing, true, {"play_music", "play_music"}},
        {GameState::story, key(Key::r), GameState::story, false, {}},
        {GameState::story, key(Key::escape), GameState::story, false, {}},
        {GameState::story, key(Key::p), GameState::story, false, {}},
        {GameState::story, press(), GameState::story, false, {}},
        {GameState::playing, key(Key::r), GameState::playing, true, {"play_music"}},
        {GameState::playing, key(Key::space), GameState::playing, false, {}},
        {GameState::dead, key(Key::r), GameState::playing, true, {"play_music"}},
        {GameState::dead, key(Key::space), GameState::dead, false, {}},
        {GameState::dead, key(Key::escape), GameState::dead, false, {}},
        {GameState::dead, key(Key::start), GameState::dead, false, {}},
        {GameState::dead, press(), GameState::dead, false, {}},
        {GameState::won, key(Key::r), GameState::playing, true, {"play_music"}},
        {GameState::won, key(Key::space), GameState::won, false, {}},
        {GameState::won, release(), GameState::won, false, {}},
        {GameState::won, key(Key::p), GameState::won, false, {}},
    };
    Game& g = start();
    for (const Row& row : rows) {
        g.set_state(row.from);
        const std::uint64_t attempts = g.attempts_begun();
        requests.clear();
        // The attempt must not end by itself within the frame: keep the mask fresh.
        ASSERT_TRUE(frame_with({row.event}));
        EXPECT_EQ(g.state(), row.to) << static_cast<int>(row.from);
        EXPECT_EQ(g.attempts_begun() != attempts, row.rebuilds) << static_cast<int>(row.from);
        EXPECT_EQ(requests, row.requests) << static_cast<int>(row.from);
        EXPECT_FALSE(g.paused()) << static_cast<int>(row.from);
    }
}

TEST_F(GameShell, SpaceThenPressInOneBatchStartsADragInTheFirstPlayingFrame) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space), press()}));
    EXPECT_EQ(g.state(), GameState::playing);
    EXPECT_TRUE(g.attempt().mask.is_dragging);
}

TEST_F(GameShell, QuitEndsTheBatchWhereItStands) {
    Game& g = start();
    EXPECT_FALSE(frame_with({key(Key::space), quit()}));
    EXPECT_EQ(g.state(), GameState::playing);

    g.set_state(GameState::story);
    EXPECT_FALSE(frame_with({quit(), key(Key::space)}));
    EXPECT_EQ(g.state(), GameState::story);
}

// Hidden or minimised, a frame takes in its events and stops: no play, nothing drawn.
// Hidden and minimised are separate: the game is back when neither holds.
TEST_F(GameShell, AwayFramesNeitherPlayNorDrawUntilTheWindowIsBack) {
    using T = Event::Type;
    struct Case {
        const char* name;
        std::vector<T> away;
        std::vector<T> half_back;  // still away after these
        std::vector<T> back;
    };
    const Case cases[] = {
        {"hidden", {T::window_hidden}, {}, {T::window_shown}},
        {"minimised", {T::window_minimized}, {}, {T::window_restored}},
        {"unmapped", {T::window_hidden, T::window_minimized}, {T::window_shown}, {T::window_restored}},
    };
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    const auto events = [](const std::vector<T>& types) {
        std::vector<Event> out;
        for (T t : types) out.push_back(Event{t, Key::other});
        return out;
    };
    for (const Case& c : cases) {
        const Vector2 before = g.attempt().mask.pos;
        fill(g.screen(), Color{1, 2, 3});
        ASSERT_TRUE(frame_with(events(c.away)));
        EXPECT_TRUE(g.away()) << c.name;
        ASSERT_TRUE(frame_with(events(c.half_back)));
        EXPECT_TRUE(g.away()) << c.name;
        EXPECT_EQ(g.attempt().mask.pos, before) << c.name;
        EXPECT_EQ(g.screen().pixel(640, 700), (Rgba{1, 2, 3, 255})) << c.name;
        ASSERT_TRUE(frame_with(events(c.back)));
        EXPECT_FALSE(g.away()) << c.name;
        EXPECT_NE(g.attempt().mask.pos, before) << c.name;
        EXPECT_NE(g.screen().pixel(640, 700), (Rgba{1, 2, 3, 255})) << c.name;
    }
}

// A still screen is handed to the display once, not every frame, until the window may
// have lost it: exposed, shown, restored, resized or switched to or from fullscreen. Then
// it is drawn and presented again, once. Its keys still answer meanwhile; play presents
// every frame.
TEST_F(GameShell, AStillScreenIsPresentedOnceUntilTheWindowMayHaveLostIt) {
    using T = Event::Type;
    Game& g = start();
    const auto presents_over = [&](int frames, std::vector<Event> first = {}) {
        const std::uint64_t before = window_present_count();
        EXPECT_TRUE(frame_with(first));
        for (int i = 1; i < frames; ++i) EXPECT_TRUE(frame_with({}));
        return window_present_count() - before;
    };
    EXPECT_EQ(presents_over(100), 1u);
    EXPECT_EQ(presents_over(30), 0u);
    const Rgba story = g.screen().pixel(640, 200);

    struct Loss {
        const char* name;
        std::function<void()> happen;
    };
    const auto send = [](T type) { return [type] { push_event(Event{type, Key::other}); }; };
    const Loss losses[] = {
        {"exposed", send(T::window_exposed)},
        {"shown", send(T::window_shown)},
        {"restored", send(T::window_restored)},
        {"fullscreen on", send(T::fullscreen_toggle)},
        {"fullscreen off", send(T::fullscreen_toggle)},
        {"resized", [&] { window_resize(g.window(), 1000, 700); }},
        {"resized back", [&] { window_resize(g.window(), 1280, 720); }},
    };
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.name);
        // Whatever the window held is gone; the still comes back whole, drawn again.
        fill(g.screen(), Color{1, 2, 3});
        loss.happen();
        // A switch of fullscreen is presented at once, and again as the system reports
        // the new size.
        const std::uint64_t again = presents_over(40);
        EXPECT_GE(again, 1u);
        EXPECT_LE(again, 2u);
        EXPECT_EQ(g.screen().pixel(640, 200), story);
        EXPECT_EQ(presents_over(30), 0u);
    }
    EXPECT_FALSE(window_is_fullscreen(g.window()));

    EXPECT_EQ(presents_over(10, {key(Key::space)}), 10u);
    EXPECT_EQ(g.state(), GameState::playing);
    g.set_state(GameState::dead);
    EXPECT_EQ(presents_over(50), 1u);
    // Back to the same still after play: shown again, since play was presented over it.
    ASSERT_TRUE(frame_with({key(Key::r)}));
    g.set_state(GameState::dead);
    EXPECT_EQ(presents_over(50), 1u);
    EXPECT_EQ(presents_over(1, {key(Key::r)}), 1u);
    EXPECT_EQ(g.state(), GameState::playing);
}

// Away, the loop blocks for events and plays nothing; a quit still ends it.
TEST_F(GameShell, TheLoopWaitsWhileAwayAndAQuitEndsIt) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    const Vector2 before = g.attempt().mask.pos;
    push_event(Event{Event::Type::window_minimized, Key::other});
    // Timed from before the quit's thread starts: a busy machine may keep this thread from
    // running for a while once the other has begun its wait.
    const auto start_time = std::chrono::steady_clock::now();
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        push_event(Event{Event::Type::quit, Key::other});
    });
    g.run();
    later.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start_time, std::chrono::milliseconds(250));
    EXPECT_EQ(g.attempt().mask.pos, before);
}

TEST_F(GameShell, AnyButtonDragsAndTheReleaseFlingsFromTheFramesPointer) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame_with({}));  // settle on the floor
    ASSERT_TRUE(g.attempt().mask.can_launch);
    const Vector2 before = g.attempt().mask.pos;
    const double camera = g.attempt().camera_x;
    requests.clear();

    // Pull 100 px left of and 0 px level with the mask: it flies right.
    mouse = Point{static_cast<int>(before.x - camera) - 100, static_cast<int>(before.y)};
    ASSERT_TRUE(frame_with({press()}));
    EXPECT_TRUE(g.attempt().mask.is_dragging);
    ASSERT_TRUE(frame_with({release()}));
    EXPECT_FALSE(g.attempt().mask.is_dragging);
    EXPECT_FALSE(g.attempt().mask.can_launch);
    EXPECT_GT(g.attempt().mask.vel.x, 0.0);
    EXPECT_EQ(requests, (Requests{"play:jump"}));

    // A release with no drag in progress, and a press while it cannot launch, do nothing.
    requests.clear();
    ASSERT_TRUE(frame_with({press(), release()}));
    EXPECT_FALSE(g.attempt().mask.is_dragging);
    EXPECT_TRUE(requests.empty());
}

TEST_F(GameShell, RestartDuringPlayRebuildsAtOnceAndDropsTheDrag) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(frame_with({}));
    g.attempt().camera_x = 500.0;
    ASSERT_TRUE(frame_with({press()}));
    ASSERT_TRUE(g.attempt().mask.is_dragging);
    const std::uint64_t attempts = g.attempts_begun();
    requests.clear();

    ASSERT_TRUE(frame_with({key(Key::r)}));
    EXPECT_EQ(g.attempts_begun(), attempts + 1);
    EXPECT_FALSE(g.attempt().mask.is_dragging);
    EXPECT_EQ(g.state(), GameState::playing);
    EXPECT_EQ(requests, (Requests{"play_music"}));
    EXPECT_LT(g.attempt().camera_x, 10.0);  // back to 0, then one frame of easing
}

TEST_F(GameShell, ADeathFrameStillDrawsTheWorldAndTheScreenFollows) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    g.attempt().mask.air_timer = 1.0;
    requests.clear();
    ASSERT_TRUE(frame_with({}));
    EXPECT_EQ(g.state(), GameState::dead);
    EXPECT_EQ(requests, (Requests{"stop_music", "play:game_over"}));
    // The frame of the death shows the floor band of the world, not the dead screen.
    EXPECT_NE(g.screen().pixel(640, 700), (Rgba{BG_DARK.r, BG_DARK.g, BG_DARK.b, 255}));

    ASSERT_TRUE(frame_with({}));
    EXPECT_EQ(g.screen().pixel(640, 700), (Rgba{BG_DARK.r, BG_DARK.g, BG_DARK.b, 255}));
}

// Pixels of exactly `color` in rows [y0, y1) of the picture.
int count_in_rows(const Image& image, Color color, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgba p = image.pixel(x, y);
            count += p.r == color.r && p.g == color.g && p.b == color.b;
        }
    return count;
}

class Pause : public GameTest {
protected:
    // Into play, and the mask flung up and to the right: in flight, its air running out.
    void fling() {
        Game& g = *game;
        ASSERT_TRUE(frame_with({key(Key::space)}));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame_with({}));
        ASSERT_TRUE(g.attempt().mask.can_launch);
        mouse = Point{static_cast<int>(g.attempt().mask.pos.x - g.attempt().camera_x) - 100,
                      static_cast<int>(g.attempt().mask.pos.y) + 60};
        ASSERT_TRUE(frame_with({press()}));
        ASSERT_TRUE(frame_with({release()}));
        ASSERT_TRUE(frame_with({}));
        ASSERT_LT(g.attempt().mask.vel.y, 0.0);
    }
};

// Each pause key stops play where it stands, under the paused picture, and goes on from
// there; the frames in between move nothing and run down no timer.
TEST_F(Pause, EachPauseKeyFreezesPlayAndTheSameKeyGoesOn) {
    Game& g = start();
    fling();
    for (Key k : {Key::escape, Key::p, Key::start}) {
        SCOPED_TRACE(static_cast<int>(k));
        const Vector2 pos = g.attempt().mask.pos;
        const Vector2 vel = g.attempt().mask.vel;
        const double air = g.attempt().mask.air_timer;
        const double camera = g.attempt().camera_x;
        const Rgba floor_in_play = g.screen().pixel(640, 700);
        ASSERT_TRUE(frame_with({key(k)}));
        EXPECT_TRUE(g.paused());
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(frame_with({}));
        EXPECT_EQ(g.attempt().mask.pos, pos);
        EXPECT_EQ(g.attempt().mask.vel, vel);
        EXPECT_EQ(g.attempt().mask.air_timer, air);
        EXPECT_EQ(g.attempt().camera_x, camera);
        EXPECT_EQ(g.state(), GameState::playing);
        // Play dimmed, under the headline.
        EXPECT_GT(count_in_rows(g.screen(), TITLE_COLOR, 285, 335), 200);
        const Rgba floor_paused = g.screen().pixel(640, 700);
        EXPECT_LT(floor_paused.r + floor_paused.g + floor_paused.b,
                  floor_in_play.r + floor_in_play.g + floor_in_play.b);

        ASSERT_TRUE(frame_with({key(k)}));
        EXPECT_FALSE(g.paused());
        EXPECT_NE(g.attempt().mask.pos, pos);
        EXPECT_EQ(g.attempt().mask.air_timer, air - 1.0);
        EXPECT_EQ(count_in_rows(g.screen(), TITLE_COLOR, 285, 335), 0);
    }
}

// The pointer flings nothing while paused, and a drag begun before the pause is let go:
// its release after the pause flings nothing either.
TEST_F(Pause, ThePointerFlingsNothingAcrossAPause) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame_with({}));
    ASSERT_TRUE(g.attempt().mask.can_launch);
    mouse = Point{static_cast<int>(g.attempt().mask.pos.x - g.attempt().camera_x) - 100, static_cast<int>(g.attempt().mask.pos.y)};
    const std::vector<std::vector<Event>> ways = {
        {press(), key(Key::escape), release(), key(Key::escape)},  // a drag across the pause
        {key(Key::p), press(), release(), key(Key::p)},            // a click while paused
        {press(), key(Key::p)},                                    // held through it ...
    };
    requests.clear();
    for (const auto& batch : ways) {
        for (const Event& e : batch) ASSERT_TRUE(frame_with({e}));
    }
    ASSERT_TRUE(frame_with({key(Key::p)}));
    ASSERT_TRUE(frame_with({release()}));  // ... and let go after it
    EXPECT_FALSE(g.paused());
    EXPECT_FALSE(g.attempt().mask.is_dragging);
    EXPECT_TRUE(g.attempt().mask.can_launch);
    EXPECT_EQ(g.attempt().mask.vel, (Vector2{0.0, 0.0}));
    EXPECT_TRUE(requests.empty());
}

// R still restarts from the pause, into an attempt that is not paused; a quit still quits.
TEST_F(Pause, RestartGivesAFreshAttemptInPlayAndAQuitQuits) {
    Game& g = start();
    fling();
    ASSERT_TRUE(frame_with({key(Key::escape)}));
    const std::uint64_t attempts = g.attempts_begun();
    ASSERT_TRUE(frame_with({key(Key::r)}));
    EXPECT_NE(g.attempts_begun(), attempts);
    EXPECT_FALSE(g.paused());
    EXPECT_EQ(g.state(), GameState::playing);
    EXPECT_EQ(count_in_rows(g.screen(), TITLE_COLOR, 285, 335), 0);

    ASSERT_TRUE(frame_with({key(Key::escape)}));
    EXPECT_FALSE(frame_with({quit()}));
}

// Losing the focus pauses play, and nothing but a pause key ends that pause: the click
// that brings the window back flings nothing. Outside play it changes nothing.
TEST_F(Pause, LosingTheFocusPausesPlayUntilThePlayerGoesOn) {
    Game& g = start();
    const Event lost{Event::Type::focus_lost, Key::other};
    ASSERT_TRUE(frame_with({lost}));
    EXPECT_FALSE(g.paused());
    ASSERT_TRUE(frame_with({key(Key::space)}));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame_with({}));
    mouse = Point{static_cast<int>(g.attempt().mask.pos.x - g.attempt().camera_x) - 100, static_cast<int>(g.attempt().mask.pos.y)};
    const Vector2 pos = g.attempt().mask.pos;
    requests.clear();

    ASSERT_TRUE(frame_with({lost}));
    EXPECT_TRUE(g.paused());
    ASSERT_TRUE(frame_with({lost}));  // a second loss does not undo the first
    ASSERT_TRUE(frame_with({press()}));
    ASSERT_TRUE(frame_with({release()}));
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(frame_with({}));
    EXPECT_TRUE(g.paused());
    EXPECT_EQ(g.attempt().mask.pos, pos);
    EXPECT_TRUE(requests.empty());

    ASSERT_TRUE(frame_with({key(Key::escape)}));
    EXPECT_FALSE(g.paused());

    g.set_state(GameState::dead);
    ASSERT_TRUE(frame_with({lost}));
    EXPECT_FALSE(g.paused());
}

// The game's clock stands while paused, and coming back from being away does not start
// it again, nor play: the game is still paused.
TEST_F(Pause, TheClockHoldsWhilePausedEvenAfterTheWindowWasAway) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    ASSERT_TRUE(frame_with({key(Key::escape)}));
    const std::uint64_t at_pause = g.ticks();
    push_event(Event{Event::Type::window_minimized, Key::other});
    ASSERT_TRUE(g.step());
    ASSERT_TRUE(g.away());
    now_ms += 100;
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        push_event(Event{Event::Type::window_restored, Key::other});
    });
    ASSERT_TRUE(g.step());
    later.join();
    now_ms += 50;
    EXPECT_FALSE(g.away());
    EXPECT_TRUE(g.paused());
    EXPECT_EQ(g.ticks(), at_pause);

    ASSERT_TRUE(frame_with({key(Key::escape)}));
    now_ms += 50;
    EXPECT_GT(g.ticks(), at_pause);
}

// Away and not paused, the clock holds from the moment the game starts waiting until the
// window is back, though the clock the game reads is not the platform's.
TEST_F(Pause, TheClockHoldsWhileTheWindowIsAway) {
    Game& g = start();
    ASSERT_TRUE(frame_with({key(Key::space)}));
    now_ms = 1000;
    push_event(Event{Event::Type::window_minimized, Key::other});
    ASSERT_TRUE(g.step());
    ASSERT_TRUE(g.away());
    ASSERT_EQ(g.ticks(), 1000u);
    // Five seconds pass while the game waits, read by it as the window comes back.
    g.seams().events = [this, &g](std::vector<Event>& out) {
        if (g.away()) now_ms += 5000;
        events_poll(out);
    };
    push_event(Event{Event::Type::window_restored, Key::other});
    ASSERT_TRUE(g.step());
    EXPECT_FALSE(g.away());
    EXPECT_EQ(now_ms, 6000u);
    EXPECT_EQ(g.ticks(), 1000u);
    now_ms += 10;
    EXPECT_EQ(g.ticks(), 1010u);
}

// M mutes and unmutes in every state, and never changes the state.
TEST_F(Pause, MMutesAndUnmutesInEveryState) {
    Game& g = start();
    for (GameState s : {GameState::story, GameState::playing, GameState::dead, GameState::won}) {
        g.set_state(s);
        ASSERT_TRUE(frame_with({key(Key::m)}));
        EXPECT_TRUE(g.sounds().muted()) << static_cast<int>(s);
        EXPECT_EQ(g.state(), s);
        ASSERT_TRUE(frame_with({key(Key::m)}));
        EXPECT_FALSE(g.sounds().muted()) << static_cast<int>(s);
    }
    g.set_state(GameState::playing);
    ASSERT_TRUE(frame_with({key(Key::p), key(Key::m)}));
    EXPECT_TRUE(g.paused());
    EXPECT_TRUE(g.sounds().muted());
}

}  // namespace
}  // namespace mw
