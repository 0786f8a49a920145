#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/mask.h"
#include "actors/npc.h"
#include "audio/sound_manager.h"
#include "game/seams.h"
#include "core/color.h"
#include "platform/clock.h"
#include "platform/image.h"
#include "platform/input.h"
#include "world/picture_cache.h"
#include "platform/text.h"
#include "platform/window.h"
#include "world/obstacle.h"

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
class Game final {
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
    bool step();
    // One frame without the wait: pointer, events, the state's work and picture, present.
    // False when a quit event ended it (nothing drawn or presented). With `draw` false
    // only the simulation runs: tools that search or replay many frames skip the
    // drawing, which never feeds back into play.
    bool frame(bool draw = true);

    void draw_text_centered(const std::string& text, const Font& font, Color color,
                            int y_offset);
    void draw_text_centered(Image& target, const std::string& text, const Font& font,
                            Color color, int y_offset);

    // Hidden or minimised: nobody can see the game.
    bool away() const { return hidden_ || minimized_; }
    // Only play holds the screensaver and the display's power saving off: on a still
    // screen (paused play is one), or away, the display may sleep.
    bool keeps_display_awake() const {
        return state == GameState::playing && !paused && !away();
    }

    // Pauses play or lets it go on; only play can be paused. While paused no frame of play
    // runs, the game's clock and the music hold, and the pointer flings nothing.
    void set_paused(bool on);

    // The game's own clock, in whole milliseconds: the seams' clock, less every stretch the
    // game was paused or away. The won screen and the tentacles' sway are timed by it.
    std::uint64_t ticks() const { return time_.read(seams.ticks()); }

    Window window;
    Image& screen;
    GameSeams seams;
    FrameClock clock;
    Font font;
    Font small_font;
    std::uint64_t win_start_time = 0;
    bool has_played_win_sound = false;
    std::shared_ptr<SoundManager> sounds;
    Image bg_img;
    Image floor_img;
    bool has_graphics = false;
    std::vector<Obstacle> obstacles;
    std::vector<std::shared_ptr<NPC>> npcs;
    std::shared_ptr<NPC> target;
    std::unique_ptr<Mask> mask;
    double camera_x = 0.0;
    std::optional<GameState> state;  // unset until the constructor's last step
    // Play stands still, shown dimmed under "PAUSED"; only ever set while playing.
    bool paused = false;
    StartupSteps startup_steps;

private:
    void handle_event(const Event& event, double world_mouse_x, Point mouse_pos);
    // True for the window's own events, which it has then taken into account.
    bool note_window_event(const Event& event);
    // Blocks while the game is away; false when a quit came meanwhile.
    bool wait_while_away();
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

    std::vector<Event> events_;
    // Stopped while paused or away; this game's alone, so pausing it holds no other's.
    PausableTicks time_;
    // The scientists as the playing frame found them; reused so a frame does not allocate.
    std::vector<std::shared_ptr<NPC>> npc_snapshot_;
    // The pictures of every attempt, the level's and the mask's, kept from one reset to
    // the next while their files stay the same.
    PictureCache pictures_;
    bool hidden_ = false;
    bool minimized_ = false;
    // The still screen last drawn, kept whole. Ten lines of anti-aliased text blended
    // anew every frame cost the story screen several times a plain copy of the window.
    Image still_;
    Still still_shown_ = Still::none;
    // The still screen last presented; none once a frame of play has been. While it stands
    // and the window still shows it, it is not presented again.
    Still still_presented_ = Still::none;
    // What the system was last told; nothing before the first frame.
    std::optional<bool> display_awake_;
};

}  // namespace mw
