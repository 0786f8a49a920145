#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "actors/mask.h"
#include "core/constants.h"
#include "platform/draw.h"

namespace mw {

namespace {

constexpr Color TENTACLE_COLOR{255, 100, 100};
constexpr Color FACE_COLOR{230, 230, 220};
constexpr Color FACE_OUTLINE_COLOR{0, 0, 0};
constexpr Color BAR_BACK_COLOR{50, 50, 50};

constexpr double TRAIL_LENGTH = 20.0;
constexpr int TENTACLE_SPACING = 8;
constexpr int TENTACLE_LENGTH = 30;
constexpr double WIGGLE_AMPLITUDE = 5.0;

constexpr int BAR_WIDTH = 60;
constexpr int BAR_HEIGHT = 8;
constexpr int BAR_GAP = 20;

// The face with three tentacles, for when there is no sprite.
void draw_fallback_mask(Image& surface, int sx, int sy, Vector2 vel, std::uint64_t now_ms) {
    // The tips lag behind the horizontal motion; below walking pace they hang straight.
    double offset_x = 0.0;
    if (vel.magnitude() > 1.0) {
        const double trail_angle = std::atan2(vel.y, vel.x) + std::numbers::pi;
        offset_x = std::cos(trail_angle) * TRAIL_LENGTH;
    }

    for (int i = 0; i < 3; ++i) {
        // Each tentacle's phase is its own, so they never sway in step.
        const double wiggle =
            std::sin(static_cast<double>(now_ms) * 0.01 + i) * WIGGLE_AMPLITUDE;
        const double root_x = sx + (i - 1) * TENTACLE_SPACING;
        draw_line(surface, TENTACLE_COLOR, Vector2{root_x, static_cast<double>(sy)},
                  Vector2{root_x + offset_x + wiggle, static_cast<double>(sy + TENTACLE_LENGTH)},
                  3);
    }

    // Drawn last, so the face hides where the tentacles join it.
    const Rect face(sx - 20, sy - 15, 40, 30);
    draw_ellipse(surface, FACE_COLOR, face);
    draw_ellipse(surface, FACE_OUTLINE_COLOR, face, 2);
}

}  // namespace

void Mask::draw(Image& surface, double camera_x, std::uint64_t now_ms) {
    const int sx = static_cast<int>(pos.x - camera_x);
    const int sy = static_cast<int>(pos.y);

    bool sprite_drawn = false;
    if (sprite_) {
        try {
            blit(surface, *sprite_, sx - radius, sy - radius);
            sprite_drawn = true;
        } catch (const std::exception&) {
            // Falls through to the drawn mask for this frame.
        }
    }
    if (!sprite_drawn) draw_fallback_mask(surface, sx, sy, vel, now_ms);

    // The timer bar: the time left in the host while there is one, else the air time.
    const int bar_x = sx - BAR_WIDTH / 2;
    const int bar_y = sy - radius - BAR_GAP;
    const double ratio = possessed_npc ? std::max(0.0, possession_timer / TIME_LIMIT_POSSESSION)
                                       : std::max(0.0, air_timer / TIME_LIMIT_AIR);
    const Color fill_color = possessed_npc ? BAR_POSSESS_COLOR : BAR_AIR_COLOR;
    draw_rect(surface, BAR_BACK_COLOR, Rect(bar_x, bar_y, BAR_WIDTH, BAR_HEIGHT));
    // The fractional width is truncated, so the bar shrinks in whole pixels.
    const Rect fill_rect(bar_x, bar_y, BAR_WIDTH * ratio, BAR_HEIGHT);
    if (fill_rect.width > 0) draw_rect(surface, fill_color, fill_rect);
}

}  // namespace mw
