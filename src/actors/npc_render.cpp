#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "actors/npc.h"
#include "core/constants.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "world/picture_cache.h"

namespace mw {

namespace {

// Drawn this far outside the window a scientist is still drawn (and animated).
constexpr double VISIBILITY_MARGIN = 200.0;
constexpr int BODY_CORNER_RADIUS = 10;
constexpr int BODY_OUTLINE_WIDTH = 3;
constexpr Color BLACK{0, 0, 0};
constexpr Color HEAD_LINE_COLOR{255, 0, 0};

constexpr Color POSSESSED_COLOR{255, 215, 0};
constexpr Color FROZEN_COLOR{100, 100, 150};

struct Tint {
    std::uint8_t r, g, b, a;
};

// One number for a tint (or none) and a facing, to tell whether a kept sprite still fits.
std::uint64_t tint_and_facing_key(const std::optional<Tint>& tint, bool mirror) {
    std::uint64_t look = mirror ? 1 : 0;
    if (tint) {
        look |= 2 | std::uint64_t{tint->r} << 8 | std::uint64_t{tint->g} << 16 |
                std::uint64_t{tint->b} << 24 | std::uint64_t{tint->a} << 32;
    }
    return look;
}

// The first that applies wins: a used host stays grey even while it panics.
std::optional<Tint> sprite_tint(const NPC& npc, bool possessed) {
    if (possessed) return Tint{255, 215, 0, 100};
    if (npc.was_used) return Tint{80, 80, 80, 255};
    if (npc.panic_timer > 0) return Tint{255, 100, 100, 255};
    if (npc.frozen) return Tint{100, 100, 150, 255};
    if (npc.is_target) return Tint{200, 255, 200, 255};
    return std::nullopt;
}

Color body_color(const NPC& npc, bool possessed) {
    if (possessed) return POSSESSED_COLOR;
    if (npc.was_used) return NPC_USED;
    if (npc.panic_timer > 0) return NPC_PANIC;
    if (npc.frozen) return FROZEN_COLOR;
    return npc.color;
}

}  // namespace

void NPC::load_frames(PictureCache& pictures) {
    try {
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "char" + std::to_string(n) + ".png";
            if (!file_exists(name)) continue;
            // Smoothly, or plainly when the smooth resize fails.
            frames.push_back(pictures.picture(name, true, NPC_WIDTH, NPC_HEIGHT,
                                              PictureCache::Filter::smooth));
        }
        has_images = !frames.empty();
    } catch (const std::exception&) {
        // One bad frame would leave a gap in the walk cycle: draw the plain body instead.
        frames.clear();
        has_images = false;
    }
}

bool NPC::in_view(double camera_x) const {
    const double screen_x = rect.x - camera_x;
    return screen_x > -VISIBILITY_MARGIN && screen_x < SCREEN_WIDTH + VISIBILITY_MARGIN;
}

void NPC::draw(Image& surface, double camera_x, bool possessed) {
    if (!in_view(camera_x)) return;
    const double screen_x = rect.x - camera_x;

    // A host walks whenever the player steers it, even where it would freeze on its own.
    const bool moving = possessed ? idle_timer == 0 : !frozen && idle_timer == 0;
    const double speed = possessed ? animation_speed_possessed : animation_speed_ai;

    if (has_images) {
        const double frame_count = static_cast<double>(frames.size());
        if (moving) {
            // Plain repeated addition, reset to exactly 0 at the end: the rounding of
            // the sums is what gives the walk its 81- and 27-frame cycles.
            frame_index += speed;
            if (frame_index >= frame_count) frame_index = 0.0;
        } else {
            frame_index = 0.0;
        }
        const std::size_t shown = static_cast<std::size_t>(frame_index) % frames.size();

        // Tint a copy: the stored frame is shared by every later draw. Tinting is per
        // pixel, so mirroring first gives the same pixels as mirroring the tinted copy.
        // The blit's own colour and alpha modulation would spare the copy, but SDL truncates
        // each product where the tint rounds it, so most tinted pixels would come out a
        // shade darker than they do; the tinted copy is kept until the look changes instead.
        const std::optional<Tint> tint = sprite_tint(*this, possessed);
        const bool mirror = wander_dir == -1;
        const std::uint64_t look = tint_and_facing_key(tint, mirror);
        const Image* const frame = frames[shown].get();
        if (drawn_.frame != frame || drawn_.look != look) {
            drawn_.frame = nullptr;  // until the new one is complete
            image_copy_into(drawn_.sprite, *frame, mirror);
            if (tint) image_multiply(drawn_.sprite, tint->r, tint->g, tint->b, tint->a);
            drawn_.frame = frame;
            drawn_.look = look;
        }
        blit(surface, drawn_.sprite, screen_x, rect.y);
    } else {
        const Rect body(screen_x, rect.y, rect.width, rect.height);
        draw_rect(surface, body_color(*this, possessed), body, 0, BODY_CORNER_RADIUS);
        draw_rect(surface, BLACK, body, BODY_OUTLINE_WIDTH, BODY_CORNER_RADIUS);
    }

    // Marks the lower edge of the zone where a strike of the mask takes the scientist.
    const double head_y = rect.y + HEAD_ZONE_HEIGHT;
    draw_line(surface, HEAD_LINE_COLOR, Vector2{screen_x, head_y},
              Vector2{screen_x + rect.width, head_y}, 2);
}

}  // namespace mw
