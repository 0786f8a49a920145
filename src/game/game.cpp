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
Game::Game(GameSeams given) : screen(window.surface()), seams(std::move(given)) {
    // Mapped through this game's window, however another game's is shown.
    if (!seams.pointer) seams.pointer = [this] { return mouse_position(window); };
    auto mark = std::chrono::steady_clock::now();
    const auto lap = [&mark] {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
        return ms;
    };
    window = start_platform_and_open_window();
    startup_steps.platform_and_window = lap();
    font = font_default(60);
    small_font = font_default(36);
    startup_steps.fonts = lap();
    sounds = std::make_shared<SoundManager>();
    startup_steps.sound_manager = lap();
    load_backdrop();
    startup_steps.backdrop = lap();
    reset();
    startup_steps.first_reset = lap();
    state = GameState::story;
}

void Game::reset() {
    Level level = generate_level(pictures_, seams.random);
    obstacles = std::move(level.obstacles);
    npcs = std::move(level.npcs);
    target = std::move(level.target);
    mask = std::make_unique<Mask>(200.0, FLOOR_Y - 50.0, sounds, pictures_);
    camera_x = 0.0;
    has_played_win_sound = false;
    // The constructor's own reset comes before any state exists and must stay silent.
    if (state && *state != GameState::story) {
        state = GameState::playing;
        sounds->play_music();
    }
}

void Game::run() {
    while (step()) {
    }
}

bool Game::step() {
    if (away() && !wait_while_away()) return false;
    clock.frame_wait(FPS);
    return frame();
}

bool Game::wait_while_away() {
    // Whatever counts time by the game's clock (the won screen, the tentacles' sway) goes
    // on from where it stopped; counted in frames, the rest stops with the frames.
    time_.pause(seams.ticks());
    hold_display_awake(false);
    // Nobody listens to a game nobody sees, and decoding the music would keep it busy.
    sounds->set_away(true);
    while (away()) {
        events_wait();
        seams.events(events_);
        for (const Event& event : events_) {
            if (event.type == Event::Type::quit) return false;
            // A window minimised loses the keyboard too: the game comes back paused.
            if (event.type == Event::Type::focus_lost) focus_lost();
            // What is pressed while nobody sees the game is not played.
            note_window_event(event);
        }
    }
    sounds->set_away(false);
    // A paused game keeps its clock held until the player goes on.
    if (!paused) time_.resume(seams.ticks());
    return true;
}

bool Game::note_window_event(const Event& event) {
    switch (event.type) {
        case Event::Type::window_hidden: hidden_ = true; return true;
        case Event::Type::window_shown:
            hidden_ = false;
            window_expose(window);
            return true;
        case Event::Type::window_minimized: minimized_ = true; return true;
        case Event::Type::window_restored:
            minimized_ = false;
            window_expose(window);
            return true;
        case Event::Type::window_exposed: window_expose(window); return true;
        default: return false;
    }
}

void Game::hold_display_awake(bool awake) {
    if (display_awake_ == awake) return;
    display_awake_ = awake;
    window_keep_display_awake(window, awake);
}

bool Game::frame(bool draw) {
    const Point mouse_pos = seams.pointer();
    // The camera still holds the value the previous frame was drawn with.
    const double world_mouse_x = mouse_pos.x + camera_x;

    seams.events(events_);
    for (const Event& event : events_) {
        if (event.type == Event::Type::quit) return false;
        if (note_window_event(event)) continue;
        handle_event(event, world_mouse_x, mouse_pos);
    }
    // Gone from sight in this batch: the frame stops here, and the loop waits.
    if (away()) return true;
    hold_display_awake(keeps_display_awake());

    const bool playing = state == GameState::playing && !paused;
    if (!draw) {
        if (playing) playing_frame();
        return true;
    }

    // A new size since the last frame (fullscreen on or off, or a resize from outside)
    // gives the picture a new home.
    window_sync(window);
    if (playing) {
        // The rendering pass runs even when the playing frame has just ended the attempt.
        // It covers the whole window, with the opaque backdrop or its stand-in fill, so
        // nothing is cleared first.
        playing_frame();
        render_world(mouse_pos);
        still_presented_ = Still::none;
    } else {
        const Still which = still_for_state();
        // The same still, still on screen: handing it to the display again would show
        // nothing new. Events were handled all the same, and the pacing stays.
        if (which == still_presented_ && window_shows_last_present(window)) return true;
        show_still(which);
        still_presented_ = which;
    }
    window_present(window);
    return true;
}

// Each event sees the state as earlier events of the same batch left it.
void Game::handle_event(const Event& event, double world_mouse_x, Point mouse_pos) {
    if (event.type == Event::Type::fullscreen_toggle) {
        window_toggle_fullscreen(window);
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
    switch (*state) {
        case GameState::story:
            if (key_down && (event.key == Key::space || event.key == Key::start)) {
                state = GameState::playing;
                reset();
                sounds->play_music();
            }
            break;
        case GameState::dead:
        case GameState::won:
            if (key_down && event.key == Key::r) {
                reset();
                state = GameState::playing;
            }
            break;
        case GameState::playing:
            if (pause_key) {
                set_paused(!paused);
                break;
            }
            if (key_down && event.key == Key::r) {
                // A new attempt starts at once, paused or not.
                set_paused(false);
                reset();
            }
            // Paused, the pointer and the pad fling nothing.
            if (paused) break;
            if (event.type == Event::Type::mouse_down && mask->can_launch) mask->is_dragging = true;
            if (event.type == Event::Type::mouse_up && mask->is_dragging) {
                mask->is_dragging = false;
                mask->launch(world_mouse_x, mouse_pos.y);
            }
            if (event.type == Event::Type::pad_fling) pad_fling();
            break;
    }
}

void Game::set_paused(bool on) {
    if (on == paused || (on && state != GameState::playing)) return;
    paused = on;
    if (on) {
        // A drag in progress is let go: its release after the pause must not fling.
        mask->is_dragging = false;
        // The picture is play as it stands now, made afresh at every pause.
        still_shown_ = Still::none;
        time_.pause(seams.ticks());
    } else {
        time_.resume(seams.ticks());
    }
    sounds->set_paused(on);
}

void Game::focus_lost() {
    // Play goes on only when the player says so: the click that brings the window back
    // to the front then flings nothing.
    if (state == GameState::playing) set_paused(true);
}

void Game::toggle_mute() {
    sounds->set_muted(!sounds->muted());
}

void Game::pad_fling() {
    // A drag of the mouse in progress wins; launch itself refuses when the mask cannot go.
    if (mask->is_dragging) return;
    if (const std::optional<Vector2> aim = seams.pad_aim()) {
        const Vector2 pointer = mask->stick_pull_point(*aim);
        mask->launch(pointer.x, pointer.y);
    }
}

void Game::die() {
    state = GameState::dead;
    sounds->stop_music();
    sounds->play("game_over");
}

}  // namespace mw
