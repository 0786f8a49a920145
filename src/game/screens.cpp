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

// How long the transfer seems to succeed before the won screen turns to the error.
constexpr std::int64_t WIN_MESSAGE_MS = 3000;

}  // namespace

void Game::draw_text_centered(const std::string& text, const Font& text_font, Color color,
                              int y_offset) {
    if (text.empty()) return;
    const Image rendered = font_render(text_font, text, color);
    if (rendered.empty()) return;
    const int x = SCREEN_WIDTH / 2 - rendered.width() / 2;
    const int y = SCREEN_HEIGHT / 2 + y_offset - rendered.height() / 2;
    blit(screen, rendered, x, y);
}

void Game::draw_story_screen() {
    draw_text_centered("OSKELLAN: TARVOSK", font, TITLE_COLOR, -150);
    for (int i = 0; i < static_cast<int>(STORY_LINES.size()); ++i) {
        draw_text_centered(STORY_LINES[i], small_font, TEXT_COLOR,
                           STORY_FIRST_OFFSET + i * STORY_LINE_SPACING);
    }

    // The emblem comes last and sits over the end of the story and the prompt.
    const int cx = SCREEN_WIDTH / 2;
    const int cy = SCREEN_HEIGHT / 2 + 200;
    draw_ellipse(screen, EMBLEM_FACE_COLOR, Rect(cx - 40, cy - 30, 80, 60));
    for (int i = 0; i < 3; ++i) {
        draw_line(screen, EMBLEM_TENTACLE_COLOR,
                  Vector2{static_cast<double>(cx + (i - 1) * 20), static_cast<double>(cy + 30)},
                  Vector2{static_cast<double>(cx + (i - 1) * 25), static_cast<double>(cy + 70)}, 5);
    }
}

void Game::draw_dead_screen() {
    // The host is still set after a death in one, which is what tells the two apart.
    if (mask->possessed_npc) {
        draw_text_centered("HOST REJECTION CRITICAL", font, DEATH_HEADLINE_COLOR, -50);
        draw_text_centered("Biomass Destroyed. Press [R] to Restart.", small_font, TEXT_COLOR, 50);
    } else {
        draw_text_centered("NO HOST FOUND", font, DEATH_HEADLINE_COLOR, -50);
        draw_text_centered("Biomass Dried Out. Press [R] to Restart.", small_font, TEXT_COLOR, 50);
    }
}

void Game::draw_won_screen() {
    // Signed, so a clock that reads earlier than the win can never skip to the error.
    const std::int64_t time_passed =
        static_cast<std::int64_t>(seams.ticks()) - static_cast<std::int64_t>(win_start_time);
    if (time_passed < WIN_MESSAGE_MS) {
        draw_text_centered("OSKELLAN LOCATED", font, TITLE_COLOR, -50);
        draw_text_centered("INITIATING NEURAL TRANSFER...", small_font, TEXT_COLOR, 10);
        return;
    }
    fill(screen, BG_ERROR);
    draw_text_centered("CRITICAL ERROR", font, BLACK, -50);
    draw_text_centered("ORIGINAL HOST INCOMPATIBLE.", small_font, BLACK, 10);
    draw_text_centered("TRANSFER REJECTED.", small_font, BLACK, 50);
    draw_text_centered("[R] TO RESTART SIMULATION", small_font, WHITE, 150);
}

}  // namespace mw
