#include <algorithm>
#include <cstddef>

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
    Attempt& a = attempt_;
    Mask& mask = a.mask;
    // The mask has not moved yet: the camera chases where it was last frame.
    const double target_cam = mask.pos.x - SCREEN_WIDTH / 3;
    a.camera_x += (target_cam - a.camera_x) * CAMERA_EASING;
    a.camera_x = std::max(0.0, std::min(a.camera_x, double{WORLD_WIDTH - SCREEN_WIDTH}));

    if (mask.update(a.obstacles, a.npcs)) die();

    // Still steered after its possession time ran out: the host is left set on purpose.
    if (NPC* const host = a.npc(mask.possessed_npc)) {
        const int dx =
            ((seams_.key_held(Key::d) ? 1 : 0) - (seams_.key_held(Key::a) ? 1 : 0)) * HOST_STEP;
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
        for (const Obstacle& obstacle : a.obstacles) {
            if (!host->rect.overlaps(obstacle.rect)) continue;
            if (obstacle.is_deadly) die();
            host->rect.x -= dx;
        }
    }

    // Walk the scientists in their order at the start of the pass, and take culled ones
    // out of the live list at once, so those after them no longer count them as
    // neighbours. Only the one just updated is ever culled, so the list closing up over it
    // brings the next one to the same place, and every scientist is walked once.
    for (std::size_t i = 0; i < a.npcs.size();) {
        NPC& npc = a.npcs[i];
        if (npc.id != mask.possessed_npc && npc.update(a.obstacles, mask.pos.x, a.npcs)) {
            a.npcs.erase(a.npcs.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }

    const NPC* const target = a.npc(a.target);
    if (target && mask.get_rect().overlaps(target->rect)) {
        state_ = GameState::won;
        a.win_start_time = ticks();
        sounds_->stop_music();
        if (!a.has_played_win_sound) {
            sounds_->play("win");
            a.has_played_win_sound = true;
        }
    }
    // The sound stream stays open while play runs, so that no jump waits for it to open;
    // the end screens let it close once their sound has played.
    sounds_->set_in_play(state_ == GameState::playing);
}

}  // namespace mw
