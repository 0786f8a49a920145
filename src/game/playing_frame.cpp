#include <algorithm>

#include "core/constants.h"
#include "game/game.h"

namespace mw {

namespace {

constexpr double CAMERA_EASING = 0.1;
constexpr int HOST_STEP = 4;

}  // namespace

// Nothing here checks the state: a death or a win still lets the rest of the frame run,
// so one frame can die twice, or die and then win.
void Game::playing_frame() {
    // The mask has not moved yet: the camera chases where it was last frame.
    const double target_cam = mask->pos.x - SCREEN_WIDTH / 3;
    camera_x += (target_cam - camera_x) * CAMERA_EASING;
    camera_x = std::max(0.0, std::min(camera_x, double{WORLD_WIDTH - SCREEN_WIDTH}));

    // A fling being aimed ends in a jump: the sound stream, closed while all is silent, is
    // opened now, so that the jump is heard as soon after the release as any other.
    if (mask->can_launch && (mask->is_dragging || seams.pad_aim())) sounds->prepare_jump();

    if (mask->update(obstacles, npcs)) die();

    // Still steered after its possession time ran out: the host is left set on purpose.
    if (NPC* const host = mask->possessed_npc.get()) {
        const int dx =
            ((seams.key_held(Key::d) ? 1 : 0) - (seams.key_held(Key::a) ? 1 : 0)) * HOST_STEP;
        if (dx > 0) {
            host->wander_dir = 1;
            host->idle_timer = 0;
        } else if (dx < 0) {
            host->wander_dir = -1;
            host->idle_timer = 0;
        } else {
            // Only the drawing reads this while possessed: it stops the walk cycle.
            host->idle_timer = 2;
        }
        host->rect.x += dx;
        // Every block is tested against where the host stands now, so a second overlap
        // pushes it back again, and a second deadly one kills again.
        for (const Obstacle& obstacle : obstacles) {
            if (!host->rect.overlaps(obstacle.rect)) continue;
            if (obstacle.is_deadly) die();
            host->rect.x -= dx;
        }
    }

    // Walk the scientists as they were at the start of the pass, and take culled ones out
    // of the live list at once, so those after them no longer count them as neighbours.
    npc_snapshot_.assign(npcs.begin(), npcs.end());
    for (const std::shared_ptr<NPC>& npc : npc_snapshot_) {
        if (npc == mask->possessed_npc) continue;
        if (npc->update(obstacles, mask->pos.x, npcs)) {
            const auto live = std::find(npcs.begin(), npcs.end(), npc);
            if (live != npcs.end()) npcs.erase(live);
        }
    }
    // Culled scientists are released now, not held until the next frame.
    npc_snapshot_.clear();

    if (mask->get_rect().overlaps(target->rect)) {
        state = GameState::won;
        win_start_time = ticks();
        sounds->stop_music();
        if (!has_played_win_sound) {
            sounds->play("win");
            has_played_win_sound = true;
        }
    }
}

}  // namespace mw
