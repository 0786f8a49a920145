#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "game/attempt.h"
#include "game/seams.h"
#include "core/color.h"
#include "core/constants.h"
#include "platform/clock.h"
#include "platform/image.h"
#include "platform/input.h"
#include "platform/main_loop.h"
#include "world/picture_cache.h"
#include "platform/text.h"
#include "platform/touch.h"
#include "platform/window.h"

namespace mw {

enum class GameState { story, playing, dead, won };

// How long each step of the constructor took, in milliseconds: where a start-up goes.
struct StartupSteps {
    double platform_and_window = 0.0;
    double fonts = 0.0;
    double sound_manager = 0.0;
    double backdrop = 0.0;
    double first_reset = 0.0;
};

// The whole application: window, clock, fonts, sound, the current attempt and its state.
class Game final : public LoopTurns {
public:
    // Everything the game reads from outside comes through `seams`: the real platform's
    // clock, keyboard, pointer and events, and a freshly seeded random source, unless the
    // caller hands in its own.
    explicit Game(GameSeams seams = {});
    // The picture and the pointer's reading belong to this game's own window: the game
    // stays where it was made.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void reset();
    // Loops until the window is closed. While the window is hidden or minimised it only
    // waits for it to come back: no play, no drawing, and the game's clock stopped.
    void run();
    // One turn of that loop: waits while the game is away, then for the next frame's turn,
    // then runs the frame. False once a quit has come.
    bool step() override;
    // One frame without the wait: pointer, events, the state's work and picture, present.
    // False when a quit event ended it (nothing drawn or presented). With `draw` false
    // only the simulation runs: tools that search or replay many frames skip the
    // drawing, which never feeds back into play.
    bool frame(bool draw = true);
    // One turn where the browser owns the loop and calls at each animation frame, with
    // that frame's time in milliseconds: runs a frame when one is due, so the game keeps
    // its FPS on displays of any rate, and never waits. While the page is away it only
    // takes the events, and none of the frames it missed are owed when it comes back.
    // False once a quit has come.
    bool turn(double now_ms) override;
    // The page went out of sight (its tab hidden): silent and still at once, before the
    // next turn, which a hidden page may not get for a long while.
    void page_hidden() override;

    void draw_text_centered(const std::string& text, const Font& font, Color color,
                            int y_offset);
    void draw_text_centered(Image& target, const std::string& text, const Font& font,
                            Color color, int y_offset);

    // Hidden or minimised: nobody can see the game.
    bool away() const { return hidden_ || minimized_; }
    // Only play holds the screensaver and the display's power saving off: on a still
    // screen (paused play is one), or away, the display may sleep.
    bool keeps_display_awake() const {
        return state_ == GameState::playing && !paused_ && !away();
    }

    // Pauses play or lets it go on; only play can be paused. While paused no frame of play
    // runs, the game's clock and the music hold, and the pointer flings nothing.
    void set_paused(bool on);

    // The game's own clock, in whole milliseconds: the seams' clock, less every stretch the
    // game was paused or away. The won screen and the tentacles' sway are timed by it.
    std::uint64_t ticks() const { return time_.read(seams_.ticks()); }

    GameState state() const { return state_; }
    // Play stands still, shown dimmed under "PAUSED"; only ever set while playing.
    bool paused() const { return paused_; }
    // The attempt in play, or the one that just ended. Tests, tools and the bench stage a
    // scene through the mutable one; play itself never needs it from outside.
    const Attempt& attempt() const { return attempt_; }
    Attempt& attempt() { return attempt_; }
    // How many attempts have begun, the constructor's first among them: an attempt ended
    // and begun again looks the same as a fresh one, so this is how a tool tells them apart.
    std::uint64_t attempts_begun() const { return attempts_begun_; }
    // Puts the game straight into `state`, with no sound and the attempt as it stands, for
    // tests and tools that stage a scene or go back to a saved one.
    void set_state(GameState state) { state_ = state; }

    Window& window() { return window_; }
    const Window& window() const { return window_; }
    // The window's picture, as the last frame drew it.
    Image& screen() { return screen_; }
    const Image& screen() const { return screen_; }
    GameSeams& seams() { return seams_; }
    FrameClock& clock() { return clock_; }
    const Font& font() const { return font_; }
    const Font& small_font() const { return small_font_; }
    SoundManager& sounds() { return *sounds_; }
    const SoundManager& sounds() const { return *sounds_; }
    // The backdrop's wall and floor, scaled for the window; both empty without it.
    const Image& bg_img() const { return bg_img_; }
    const Image& floor_img() const { return floor_img_; }
    bool has_graphics() const { return has_graphics_; }
    const StartupSteps& startup_steps() const { return startup_steps_; }

private:
    // Builds a new level and a new mask, and nothing else: no state changes, no sound.
    void begin_attempt();
    void handle_event(const Event& event, double world_mouse_x, Point mouse_pos);
    // True for the window's own events, which it has then taken into account.
    bool note_window_event(const Event& event);
    // Blocks while the game is away; false when a quit came meanwhile.
    bool wait_while_away();
    // Stops the game's clock and its sound while nobody sees it, and starts them again.
    void go_away();
    void come_back();
    // Takes the events that come while away, playing none; false on a quit.
    bool away_events();
    // Tells the system whether the display may sleep, when that has changed.
    void hold_display_awake(bool awake);
    // Flings the mask by the gamepad's right stick, as a pull of the pointer that far.
    void pad_fling();
    // The player turned to another window: play waits for them.
    void focus_lost();
    void toggle_mute();
    void die();

    // playing_frame.cpp
    void playing_frame();
    // world_render.cpp
    void load_backdrop();
    void render_world(Point mouse_pos);
    // screens.cpp
    // The screens that stand still while shown, each with every variant it has.
    enum class Still { none, story, dead_in_host, dead_dried_out, won_transfer, won_error, paused };
    // Which of them the current state shows; none while playing.
    Still still_for_state() const;
    // Copies `which` to the screen, drawing it first if `still_` holds another.
    void show_still(Still which);
    void draw_story_screen(Image& target);
    void draw_dead_screen(Image& target, bool in_host);
    void draw_won_screen(Image& target, bool transferring);
    // Play as it stands, dimmed, under "PAUSED" and the keys that go on.
    void draw_paused_screen(Image& target);
    // touch_render.cpp
    // A touchscreen's buttons, while fingers play: lit while pressed, and pause while paused.
    void draw_touch_buttons(Image& target);
    const Image& touch_picture(TouchButton button, bool lit, bool muted);
    // How the buttons look now, as one number: the paused screen is drawn anew when it changes.
    std::uint32_t touch_look() const;

    Window window_;
    Image& screen_;
    GameSeams seams_;
    FrameClock clock_;
    Font font_;
    Font small_font_;
    // Made once the platform has started; every mask borrows it, so it stays where it is.
    std::unique_ptr<SoundManager> sounds_;
    Image bg_img_;
    Image floor_img_;
    bool has_graphics_ = false;
    Attempt attempt_;
    std::uint64_t attempts_begun_ = 0;
    GameState state_ = GameState::story;
    bool paused_ = false;
    StartupSteps startup_steps_;

    std::vector<Event> events_;
    // Stopped while paused or away; this game's alone, so pausing it holds no other's.
    PausableTicks time_;
    // The pictures of every attempt, the level's and the mask's, kept from one reset to
    // the next while their files stay the same.
    PictureCache pictures_;
    bool hidden_ = false;
    bool minimized_ = false;
    // Between go_away and come_back.
    bool sitting_out_ = false;
    // Which animation frames run a frame of the game, where the browser owns the loop.
    TurnPacer pacer_{FPS};
    // The still screen last drawn, kept whole. Ten lines of anti-aliased text blended
    // anew every frame cost the story screen several times a plain copy of the window.
    Image still_;
    Still still_shown_ = Still::none;
    // The still screen last presented; none once a frame of play has been. While it stands
    // and the window still shows it, it is not presented again.
    Still still_presented_ = Still::none;
    // What the system was last told; nothing before the first frame.
    std::optional<bool> display_awake_;
    // Each button's picture, plain and lit (and the mute button's, muted), made when first
    // shown: translucent, so that play shows through.
    std::array<Image, TOUCH_BUTTONS.size() * 4> touch_pictures_;
    // touch_look() as the still screen was last drawn.
    std::uint32_t still_touch_look_ = 0;
};

}  // namespace mw
