#include "actors/mask.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>
#include <utility>

#include "actors/npc.h"
#include "audio/sound_manager.h"
#include "core/constants.h"
#include "world/obstacle.h"
#include "world/picture_cache.h"

namespace mw {

namespace {

constexpr const char* SPRITE_FILE = "mask_tentacles.png";

constexpr double MIN_LAUNCH_DISTANCE = 5.0;
constexpr double LAUNCH_POWER_PER_PIXEL = 0.2;
constexpr double LIFT_FROM_HOST = 60.0;
constexpr double LIFT_FROM_REST = 10.0;
constexpr int COOLDOWN_AFTER_HOST = 40;
constexpr int COOLDOWN_AFTER_BODY_STRIKE = 20;
constexpr double SEAT_ON_HEAD = 10.0;
constexpr double MIN_STRIKE_SPEED = 2.0;
constexpr double BOUNCE_FACTOR = -0.5;
constexpr double BOUNCE_LIFT = 5.0;

}  // namespace

// The field list is checked wherever the class is built, not only where it is walked.
static_assert(std::tuple_size_v<decltype(Mask::fields(std::declval<const Mask&>()).first)> > 0);

namespace {

NPC* find_npc(std::span<NPC> npcs, std::optional<int> id) {
    if (!id) return nullptr;
    for (NPC& npc : npcs)
        if (npc.id == *id) return &npc;
    return nullptr;
}

}  // namespace

Mask::Mask(double x, double y, SoundManager* sound_manager, PictureCache& pictures)
    : pos{x, y},
      vel{0.0, 0.0},
      radius(MASK_RADIUS),
      air_timer(TIME_LIMIT_AIR),
      possession_timer(TIME_LIMIT_POSSESSION),
      sounds(sound_manager) {
    try {
        sprite_ = pictures.picture(SPRITE_FILE, true, 2 * radius, 2 * radius,
                                   PictureCache::Filter::plain);
    } catch (const std::exception&) {
        // Drawn without it, as a face with tentacles.
    }
}

Rect Mask::get_rect() const {
    return Rect(pos.x - radius, pos.y - radius, 2 * radius, 2 * radius);
}

void Mask::launch(double mouse_world_x, double mouse_y, std::span<NPC> npcs) {
    const double dx = pos.x - mouse_world_x;
    const double dy = pos.y - mouse_y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (!(dist > MIN_LAUNCH_DISTANCE && can_launch)) return;

    if (sounds) sounds->play("jump");

    if (possessed_npc) {
        // A host that has been left is spent for good.
        if (NPC* const host = find_npc(npcs, possessed_npc)) host->was_used = true;
        last_possessed_npc = possessed_npc;
        cooldown_timer = COOLDOWN_AFTER_HOST;
        air_timer = TIME_LIMIT_AIR;
        pos.y -= LIFT_FROM_HOST;
    } else {
        pos.y -= LIFT_FROM_REST;
    }
    possessed_npc.reset();

    const double power = std::min(dist * LAUNCH_POWER_PER_PIXEL, double{LAUNCH_MAX_POWER});
    // Along the pull, by the unit vector itself rather than through atan2, cos and sin:
    // IEEE 754 rounds a square root, a division and a product the same way everywhere,
    // while each system's maths library rounds those three its own way, and a run must
    // play the same on all of them.
    vel.x = dx / dist * power;
    vel.y = dy / dist * power;
    can_launch = false;
    is_dragging = false;
}

Vector2 Mask::stick_pull_point(Vector2 stick) const {
    constexpr double FULL_PULL = LAUNCH_MAX_POWER / LAUNCH_POWER_PER_PIXEL;
    return Vector2{pos.x + stick.x * FULL_PULL, pos.y + stick.y * FULL_PULL};
}

bool Mask::update(const std::vector<Obstacle>& obstacles, std::span<NPC> npcs) {
    if (cooldown_timer > 0) {
        --cooldown_timer;
    } else {
        last_possessed_npc.reset();
    }

    if (possessed_npc) {
        // A host is never culled, so it is among the live ones.
        if (const NPC* const host = find_npc(npcs, possessed_npc)) {
            pos.x = host->rect.centerx();
            pos.y = host->rect.y + SEAT_ON_HEAD;
        }
        can_launch = true;
        air_timer = TIME_LIMIT_AIR;
        possession_timer -= 1;
        // The host stays set on death: the death screen tells the two deaths apart by it.
        return possession_timer <= 0;
    }

    air_timer -= 1;
    if (air_timer <= 0) return true;

    vel.y = std::min(vel.y + GRAVITY, double{TERMINAL_VELOCITY});
    pos.x += vel.x;
    pos.y += vel.y;
    vel.x *= MASK_FRICTION_AIR;
    vel.y *= MASK_FRICTION_AIR;

    const double floor_rest_y = FLOOR_Y - radius;
    if (pos.y > floor_rest_y) {
        pos.y = floor_rest_y;
        vel = {0.0, 0.0};
        can_launch = true;
    }

    Rect box = get_rect();
    for (const Obstacle& obstacle : obstacles) {
        const Rect& o = obstacle.rect;
        if (!box.overlaps(o)) continue;
        if (obstacle.is_deadly) return true;

        const int overlap_left = box.right() - o.left();
        const int overlap_right = o.right() - box.left();
        const int overlap_top = box.bottom() - o.top();
        const int overlap_bottom = o.bottom() - box.top();
        const int min_overlap =
            std::min({overlap_left, overlap_right, overlap_top, overlap_bottom});
        // On equal depths the sides win over the top, so a mask that clips a corner is
        // pushed aside rather than given a footing (and a relaunch) on the block.
        if (min_overlap == overlap_left) {
            pos.x = o.left() - radius;
            vel.x = 0.0;
        } else if (min_overlap == overlap_right) {
            pos.x = o.right() + radius;
            vel.x = 0.0;
        } else if (min_overlap == overlap_top) {
            pos.y = o.top() - radius;
            vel = {0.0, 0.0};
            can_launch = true;
        } else {
            pos.y = o.bottom() + radius;
            vel.y = 0.0;
        }
        box = get_rect();
    }

    // One speed test for the whole pass, and the box stays where the obstacles left it,
    // even while bounces move the mask.
    if (vel.magnitude() <= MIN_STRIKE_SPEED) return false;
    for (NPC& npc : npcs) {
        if (npc.is_target) continue;
        if (!box.overlaps(npc.rect)) continue;

        if (npc.was_used || npc.id == last_possessed_npc) {
            vel.x *= BOUNCE_FACTOR;
            vel.y *= BOUNCE_FACTOR;
            pos.y -= BOUNCE_LIFT;
            continue;
        }

        const double hit_y_relative = pos.y - npc.rect.y;
        if (hit_y_relative < HEAD_ZONE_HEIGHT) {
            possessed_npc = npc.id;
            vel = {0.0, 0.0};
            possession_timer = TIME_LIMIT_POSSESSION;
            pos.x = npc.rect.centerx();
            pos.y = npc.rect.y + SEAT_ON_HEAD;
            return false;
        }

        npc.trigger_panic(pos.x);
        vel.x *= BOUNCE_FACTOR;
        vel.y *= BOUNCE_FACTOR;
        pos.y -= BOUNCE_LIFT;
        last_possessed_npc = npc.id;
        cooldown_timer = COOLDOWN_AFTER_BODY_STRIKE;
        return false;
    }
    return false;
}

}  // namespace mw
