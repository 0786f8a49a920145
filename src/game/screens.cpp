#include <array>
#include <cstdint>

#include "actors/mask.h"
#include "core/constants.h"
#include "game/game.h"
#include "platform/draw.h"

namespace mw {

namespace {

constexpr Color BLACK{0, 0, 0};
constexpr Color WHITE{255, 255, 255};
constexpr Color DEATH_HEADLINE_COLOR{255, 50, 50};
constexpr Color EMBLEM_FACE_COLOR{230, 230, 220};
constexpr Color EMBLEM_TENTACLE_COLOR{255, 100, 100};

// An empty line keeps its slot in the layout but draws nothing.
constexpr std::array<const char*, 9> STORY_LINES = {
    "Experiment 734 failed.",
    "Your consciousness has transferred to the prototype Tarvosk Mask.",
    "Your original body lies comatose in Sector Z.",
    "Your tentacles wither without a host's neural energy.",
    "Latch onto scientists to hijack their motor functions.",
    "The host body will eventually reject you.",
    "Reach your body before you succumb.",
    "",
    "[ PRESS SPACE TO BEGIN ]",
};
constexpr int STORY_FIRST_OFFSET = -60;
constexpr int STORY_LINE_SPACING = 40;

// How far play is darkened behind the paused screen's text, of 255.
constexpr int PAUSE_SHADE_ALPHA = 170;

// How long the transfer seems to succeed before the won screen turns to the error.
constexpr std::int64_t WIN_MESSAGE_MS = 3000;

}  // namespace

void Game::draw_text_centered(const std::string& text, const Font& text_font, Color color,
                              int y_offset) {
    draw_text_centered(screen_, text, text_font, color, y_offset);
}

void Game::draw_text_centered(Image& target, const std::string& text, const Font& text_font,
                              Color color, int y_offset) {
    if (text.empty()) return;
    const Image rendered = font_render(text_font, text, color);
    if (rendered.empty()) return;
    const int x = SCREEN_WIDTH / 2 - rendered.width() / 2;
    const int y = SCREEN_HEIGHT / 2 + y_offset - rendered.height() / 2;
    blit(target, rendered, x, y);
}

Game::Still Game::still_for_state() const {
    switch (state_) {
        case GameState::story:
            return Still::story;
        case GameState::dead:
            // The host is still set after a death in one, which is what tells the two apart.
            return attempt_.mask.possessed_npc ? Still::dead_in_host : Still::dead_dried_out;
        case GameState::won: {
            // Signed, so a clock that reads earlier than the win can never skip to the error.
            const std::int64_t time_passed = static_cast<std::int64_t>(ticks()) -
                                             static_cast<std::int64_t>(attempt_.win_start_time);
            return time_passed < WIN_MESSAGE_MS ? Still::won_transfer : Still::won_error;
        }
        case GameState::playing:
            if (paused_) return Still::paused;
            break;
    }
    return Still::none;
}

void Game::show_still(Still which) {
    const bool buttons_changed = which == Still::paused && touch_look() != still_touch_look_;
    if (which != still_shown_ || still_.empty() || buttons_changed) {
        if (still_.empty()) still_ = image_create(SCREEN_WIDTH, SCREEN_HEIGHT, false);
        fill(still_, BG_DARK);
        switch (which) {
            case Still::story: draw_story_screen(still_); break;
            case Still::dead_in_host: draw_dead_screen(still_, true); break;
            case Still::dead_dried_out: draw_dead_screen(still_, false); break;
            case Still::won_transfer: draw_won_screen(still_, true); break;
            case Still::won_error: draw_won_screen(still_, false); break;
            case Still::paused: draw_paused_screen(still_); break;
            case Still::none: break;
        }
        still_shown_ = which;
    }
    // Opaque and of the window's format, so this is a plain copy.
    blit(screen_, still_, 0, 0);
}

void Game::draw_story_screen(Image& target) {
    draw_text_centered(target, "OSKELLAN: TARVOSK", font_, TITLE_COLOR, -150);
    for (int i = 0; i < static_cast<int>(STORY_LINES.size()); ++i) {
        draw_text_centered(target, STORY_LINES[i], small_font_, TEXT_COLOR,
                           STORY_FIRST_OFFSET + i * STORY_LINE_SPACING);
    }

    // The emblem comes last and sits over the end of the story and the prompt.
    const int cx = SCREEN_WIDTH / 2;
    const int cy = SCREEN_HEIGHT / 2 + 200;
    draw_ellipse(target, EMBLEM_FACE_COLOR, Rect(cx - 40, cy - 30, 80, 60));
    for (int i = 0; i < 3; ++i) {
        draw_line(target, EMBLEM_TENTACLE_COLOR,
                  Vector2{static_cast<double>(cx + (i - 1) * 20), static_cast<double>(cy + 30)},
                  Vector2{static_cast<double>(cx + (i - 1) * 25), static_cast<double>(cy + 70)}, 5);
    }
}

void Game::draw_dead_screen(Image& target, bool in_host) {
    if (in_host) {
        draw_text_centered(target, "HOST REJECTION CRITICAL", font_, DEATH_HEADLINE_COLOR, -50);
        draw_text_centered(target, "Biomass Destroyed. Press [R] to Restart.", small_font_,
                           TEXT_COLOR, 50);
    } else {
        draw_text_centered(target, "NO HOST FOUND", font_, DEATH_HEADLINE_COLOR, -50);
        draw_text_centered(target, "Biomass Dried Out. Press [R] to Restart.", small_font_,
                           TEXT_COLOR, 50);
    }
}

void Game::draw_won_screen(Image& target, bool transferring) {
    if (transferring) {
        draw_text_centered(target, "OSKELLAN LOCATED", font_, TITLE_COLOR, -50);
        draw_text_centered(target, "INITIATING NEURAL TRANSFER...", small_font_, TEXT_COLOR, 10);
        return;
    }
    fill(target, BG_ERROR);
    draw_text_centered(target, "CRITICAL ERROR", font_, BLACK, -50);
    draw_text_centered(target, "ORIGINAL HOST INCOMPATIBLE.", small_font_, BLACK, 10);
    draw_text_centered(target, "TRANSFER REJECTED.", small_font_, BLACK, 50);
    draw_text_centered(target, "[R] TO RESTART SIMULATION", small_font_, WHITE, 150);
}

void Game::draw_paused_screen(Image& target) {
    // Play as it stood, drawn once more, without an aiming line: no drag outlives a pause.
    render_world(Point{});
    blit(target, screen_, 0, 0);
    shade(target, BLACK, PAUSE_SHADE_ALPHA);
    draw_text_centered(target, "PAUSED", font_, TITLE_COLOR, -50);
    draw_text_centered(target, "Press [ESC], [P] or START to Resume.", small_font_, TEXT_COLOR, 20);
    draw_text_centered(target, "[R] to Restart. [M] to Mute or Unmute.", small_font_, TEXT_COLOR, 70);
    // Undimmed, the buttons that work while paused, the pause button lit.
    draw_touch_buttons(target);
    still_touch_look_ = touch_look();
}

}  // namespace mw
