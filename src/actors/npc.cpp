#include "actors/npc.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <tuple>
#include <utility>

#include "core/constants.h"
#include "world/obstacle.h"

namespace mw {

namespace {

constexpr int SENSOR_PERIOD = 30;
constexpr int PANIC_DURATION = 120;
constexpr int PAUSE_AFTER_OBSTACLE = 60;
constexpr int NO_OBSTACLE_GAP = 1000;
constexpr double CULL_DISTANCE = 2000.0;
constexpr int CROWD_RADIUS = 300;
constexpr int CROWD_LIMIT = 2;

}  // namespace

// The field list is checked wherever the class is built, not only where it is walked.
static_assert(std::tuple_size_v<decltype(NPC::fields(std::declval<const NPC&>()).first)> > 0);

NPC::NPC(PictureCache& pictures, RandomEngine& random, double x, bool is_target_)
    : rect(x, FLOOR_Y - NPC_HEIGHT, NPC_WIDTH, NPC_HEIGHT),
      is_target(is_target_),
      sensor_timer(static_cast<int>(draw_up_to(random, SENSOR_PERIOD))),
      color(is_target_ ? NPC_TARGET : NPC_NORMAL) {
    load_frames(pictures);
}

void NPC::trigger_panic(double danger_x) {
    if (was_used || frozen) return;
    panic_timer = PANIC_DURATION;
    wander_dir = rect.centerx() > danger_x ? 1 : -1;
}

bool NPC::update(const std::vector<Obstacle>& obstacles, double player_x,
                 std::span<const NPC> all_npcs) {
    if (was_used) return false;

    ++sensor_timer;
    if (sensor_timer > SENSOR_PERIOD) {
        sensor_timer = 0;
        frozen = check_space_too_small(obstacles);
        if (check_should_cull(player_x, all_npcs)) return true;
    }

    if (frozen) {
        // A frozen scientist still calms down, but a pause waits until it can walk again.
        if (panic_timer > 0) --panic_timer;
        return false;
    }

    int speed = NPC_SPEED;
    if (panic_timer > 0) {
        --panic_timer;
        speed = NPC_PANIC_SPEED;
    } else if (idle_timer > 0) {
        --idle_timer;
        return false;
    }

    const int step = wander_dir * speed;
    rect.x += step;
    for (const Obstacle& obstacle : obstacles) {
        if (!rect.overlaps(obstacle.rect)) continue;
        // Undone even when already inside before the step: no sweep, so a scientist
        // that starts in a block never gets out of it.
        rect.x -= step;
        wander_dir = -wander_dir;
        if (panic_timer == 0) idle_timer = PAUSE_AFTER_OBSTACLE;
        break;
    }
    return false;
}

bool NPC::check_space_too_small(const std::vector<Obstacle>& obstacles) const {
    const Obstacle* nearest_left = nullptr;
    const Obstacle* nearest_right = nullptr;
    for (const Obstacle& obstacle : obstacles) {
        const Rect& o = obstacle.rect;
        if (!(o.top() < rect.bottom() && o.bottom() > rect.top())) continue;
        // A block that touches or overlaps the body counts on neither side.
        if (o.right() < rect.left() && (!nearest_left || o.right() > nearest_left->rect.right()))
            nearest_left = &obstacle;
        if (o.left() > rect.right() && (!nearest_right || o.left() < nearest_right->rect.left()))
            nearest_right = &obstacle;
    }
    const int left_gap = nearest_left ? rect.left() - nearest_left->rect.right() : NO_OBSTACLE_GAP;
    const int right_gap =
        nearest_right ? nearest_right->rect.left() - rect.right() : NO_OBSTACLE_GAP;
    const int room_width = left_gap + right_gap + rect.width;
    return room_width < NPC_WIDTH * 1.5;
}

bool NPC::check_should_cull(double player_x, std::span<const NPC> all_npcs) const {
    if (is_target) return false;
    if (std::abs(rect.centerx() - player_x) <= CULL_DISTANCE) return false;

    // Left edges, not centres, and nothing vertical: everyone stands on the floor.
    int neighbours = 0;
    // Itself by its place: the list holds the scientist this is called on.
    for (const NPC& other : all_npcs) {
        if (&other != this && std::abs(other.rect.x - rect.x) < CROWD_RADIUS) ++neighbours;
    }
    return neighbours > CROWD_LIMIT;
}

}  // namespace mw
