#include "game/game.h"

#include <chrono>
#include <utility>

#include "core/constants.h"
#include "platform/draw.h"
#include "world/level.h"

namespace mw {

namespace {

Window start_platform_and_open_window() {
    platform_init();
    Window window = window_open(SCREEN_WIDTH, SCREEN_HEIGHT);
    window_set_caption(window, "Oskellan: Murkwane");
    window_set_icon(window);
    return window;
}

}  // namespace

// The steps run in the body, one after another, so that each can be timed; `screen` names
// the window's surface member, which stays where it is when the window is opened into it.
Game::Game(GameSeams given) : screen_(window_.surface()), seams_(std::move(given)) {
    // Mapped through this game's window, however another game's is shown.
    if (!seams_.pointer) seams_.pointer = [this] { return mouse_position(window_); };
    auto mark = std::chrono::steady_clock::now();
    const auto lap = [&mark] {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
        return ms;
    };
    window_ = start_platform_and_open_window();
    startup_steps_.platform_and_window = lap();
    font_ = font_default(60);
    small_font_ = font_default(36);
    startup_steps_.fonts = lap();
    sounds_ = std::make_unique<SoundManager>();
    startup_steps_.sound_manager = lap();
    load_backdrop();
    startup_steps_.backdrop = lap();
    // The story screen comes first, in silence.
    begin_attempt();
    startup_steps_.first_reset = lap();
}

void Game::begin_attempt() {
    Level level = generate_level(pictures_, seams_.random);
    Mask mask(200.0, FLOOR_Y - 50.0, sounds_.get(), pictures_);
    attempt_ = Attempt{std::move(level.obstacles), std::move(level.npcs), level.target,
                       std::move(mask)};
    ++attempts_begun_;
}

void Game::reset() {
    begin_attempt();
    if (state_ != GameState::story) {
        state_ = GameState::playing;
        sounds_->play_music();
    }
}

void Game::run() {
    while (step()) {
    }
}

bool Game::step() {
    if (away() && !wait_while_away()) return false;
    clock_.frame_wait(FPS);
    return frame();
}

bool Game::wait_while_away() {
    go_away();
    while (away()) {
        events_wait();
        if (!away_events()) return false;
    }
    come_back();
    return true;
}

bool Game::turn(double now_ms) {
    if (away() || sitting_out_) {
        if (!sitting_out_) go_away();
        if (!away_events()) return false;
        if (away()) return true;
        come_back();
    }
    if (!pacer_.due(now_ms)) return true;
    return frame();
}

void Game::page_hidden() {
    hidden_ = true;
    if (!sitting_out_) go_away();
}

void Game::go_away() {
    sitting_out_ = true;
    // Whatever counts time by the game's clock (the won screen, the tentacles' sway) goes
    // on from where it stopped; counted in frames, the rest stops with the frames.
    time_.pause(seams_.ticks());
    hold_display_awake(false);
    // Nobody listens to a game nobody sees, and decoding the music would keep it busy.
    sounds_->set_away(true);
}

bool Game::away_events() {
    seams_.events(events_);
    for (const Event& event : events_) {
        if (event.type == Event::Type::quit) return false;
        // A window minimised loses the keyboard too: the game comes back paused.
        if (event.type == Event::Type::focus_lost) focus_lost();
        // What is pressed while nobody sees the game is not played.
        note_window_event(event);
    }
    return true;
}

void Game::come_back() {
    sitting_out_ = false;
    sounds_->set_away(false);
    // A paused game keeps its clock held until the player goes on.
    if (!paused_) time_.resume(seams_.ticks());
    // Time spent away is not owed as frames.
    pacer_.restart();
}

bool Game::note_window_event(const Event& event) {
    switch (event.type) {
        case Event::Type::window_hidden: hidden_ = true; return true;
        case Event::Type::window_shown:
            hidden_ = false;
            window_expose(window_);
            return true;
        case Event::Type::window_minimized: minimized_ = true; return true;
        case Event::Type::window_restored:
            minimized_ = false;
            window_expose(window_);
            return true;
        case Event::Type::window_exposed: window_expose(window_); return true;
        default: return false;
    }
}

void Game::hold_display_awake(bool awake) {
    if (display_awake_ == awake) return;
    display_awake_ = awake;
    window_keep_display_awake(window_, awake);
}

bool Game::frame(bool draw) {
    const Point mouse_pos = seams_.pointer();
    // The camera still holds the value the previous frame was drawn with.
    const double world_mouse_x = mouse_pos.x + attempt_.camera_x;

    // Fingers landing in this batch find the buttons as the state stands now.
    touch_show_buttons(state_ == GameState::playing);
    seams_.events(events_);
    for (const Event& event : events_) {
        if (event.type == Event::Type::quit) return false;
        if (note_window_event(event)) continue;
        handle_event(event, world_mouse_x, mouse_pos);
    }
    // Gone from sight in this batch: the frame stops here, and the loop waits.
    if (away()) return true;
    hold_display_awake(keeps_display_awake());

    const bool playing = state_ == GameState::playing && !paused_;
    if (!draw) {
        if (playing) playing_frame();
        return true;
    }

    // A new size since the last frame (fullscreen on or off, or a resize from outside)
    // gives the picture a new home.
    window_sync(window_);
    if (playing) {
        // The rendering pass runs even when the playing frame has just ended the attempt.
        // It covers the whole window, with the opaque backdrop or its stand-in fill, so
        // nothing is cleared first.
        playing_frame();
        render_world(mouse_pos);
        still_presented_ = Still::none;
    } else {
        const Still which = still_for_state();
        // The paused screen shows the touch buttons as they are.
        const bool same_buttons = which != Still::paused || touch_look() == still_touch_look_;
        // The same still, still on screen: handing it to the display again would show
        // nothing new. Events were handled all the same, and the pacing stays.
        if (which == still_presented_ && same_buttons && window_shows_last_present(window_)) {
            return true;
        }
        show_still(which);
        still_presented_ = which;
    }
    window_present(window_);
    return true;
}

// Each event sees the state as earlier events of the same batch left it.
void Game::handle_event(const Event& event, double world_mouse_x, Point mouse_pos) {
    if (event.type == Event::Type::fullscreen_toggle) {
        window_toggle_fullscreen(window_);
        return;
    }
    if (event.type == Event::Type::focus_lost) {
        focus_lost();
        return;
    }
    const bool key_down = event.type == Event::Type::key_down;
    if (key_down && event.key == Key::m) {
        toggle_mute();
        return;
    }
    const bool pause_key =
        key_down && (event.key == Key::escape || event.key == Key::p || event.key == Key::start);
    const bool tap = event.type == Event::Type::tap;
    switch (state_) {
        case GameState::story:
            if (tap || (key_down && (event.key == Key::space || event.key == Key::start))) {
                state_ = GameState::playing;
                reset();
                sounds_->play_music();
            }
            break;
        case GameState::dead:
        case GameState::won:
            if (tap || (key_down && event.key == Key::r)) {
                reset();
                state_ = GameState::playing;
            }
            break;
        case GameState::playing:
            if (pause_key) {
                set_paused(!paused_);
                break;
            }
            if (key_down && event.key == Key::r) {
                // A new attempt starts at once, paused or not.
                set_paused(false);
                reset();
            }
            // Paused, the pointer and the pad fling nothing.
            if (paused_) break;
            Mask& mask = attempt_.mask;
            if (event.type == Event::Type::mouse_down && mask.can_launch) mask.is_dragging = true;
            if (event.type == Event::Type::mouse_up && mask.is_dragging) {
                mask.is_dragging = false;
                mask.launch(world_mouse_x, mouse_pos.y, attempt_.npcs);
            }
            if (event.type == Event::Type::press_cancelled) mask.is_dragging = false;
            if (event.type == Event::Type::pad_fling) pad_fling();
            break;
    }
}

void Game::set_paused(bool on) {
    if (on == paused_ || (on && state_ != GameState::playing)) return;
    paused_ = on;
    if (on) {
        // A drag in progress is let go: its release after the pause must not fling.
        attempt_.mask.is_dragging = false;
        // The picture is play as it stands now, made afresh at every pause.
        still_shown_ = Still::none;
        time_.pause(seams_.ticks());
    } else {
        time_.resume(seams_.ticks());
    }
    sounds_->set_paused(on);
}

void Game::focus_lost() {
    // Play goes on only when the player says so: the click that brings the window back
    // to the front then flings nothing.
    if (state_ == GameState::playing) set_paused(true);
}

void Game::toggle_mute() {
    sounds_->set_muted(!sounds_->muted());
}

void Game::pad_fling() {
    // A drag of the mouse in progress wins; launch itself refuses when the mask cannot go.
    Mask& mask = attempt_.mask;
    if (mask.is_dragging) return;
    if (const std::optional<Vector2> aim = seams_.pad_aim()) {
        const Vector2 pointer = mask.stick_pull_point(*aim);
        mask.launch(pointer.x, pointer.y, attempt_.npcs);
    }
}

void Game::die() {
    state_ = GameState::dead;
    sounds_->stop_music();
    sounds_->play("game_over");
}

}  // namespace mw
