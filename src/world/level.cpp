#include "world/level.h"

#include <algorithm>
#include <cstddef>

#include "core/constants.h"
#include "world/picture_cache.h"

namespace mw {

namespace {

struct ObstacleSize {
    int width;
    int height;
};

ObstacleSize size_of(int obs_type) {
    if (obs_type == OBS_COMPUTER) return {120, 280};
    return {224, 112};  // a desk
}

}  // namespace

std::vector<NPC> place_scientists(const std::vector<Obstacle>& obstacles,
                                  PictureCache& pictures, RandomEngine& random) {
    std::vector<NPC> npcs;
    int previous_right_x = 50;
    int npc_count = 0;
    for (const Obstacle& obstacle : obstacles) {
        const int gap_size = obstacle.rect.x - previous_right_x;
        if (gap_size > PLAYER_SIZE * 2.5) {
            ++npc_count;
            // Alternating along the whole laboratory, not per room, so that neighbouring
            // gaps do not all hold their scientist in the same spot.
            const int x = npc_count % 2 == 0
                              ? obstacle.rect.x - NPC_WIDTH - PLAYER_SIZE
                              : previous_right_x + gap_size / 2 - NPC_WIDTH / 2;
            NPC& npc = npcs.emplace_back(pictures, random, x);
            npc.id = npc_count - 1;
            npc.wander_dir = -1;
        }
        previous_right_x = obstacle.rect.right();
    }
    return npcs;
}

Level generate_level(PictureCache& pictures, RandomEngine& random) {
    // A file that many objects show is decoded and resized only once, shared by them all,
    // and not read again while the file stays the same.
    pictures.begin_level();
    Level level;
    std::size_t entries = 2;
    for (const auto& room : LEVEL_LAYOUT) entries += room.size();
    level.obstacles.reserve(entries);

    // The walls look for no picture: their type is the default, and moot.
    level.obstacles.emplace_back(pictures, 0, 0, 50, SCREEN_HEIGHT, false, OBS_COMPUTER, false);
    level.obstacles.emplace_back(pictures, WORLD_WIDTH - 50, 0, 50, SCREEN_HEIGHT, false,
                                 OBS_COMPUTER, false);

    for (std::size_t room = 0; room < LEVEL_LAYOUT.size(); ++room) {
        const int room_x_start = static_cast<int>(room) * ROOM_WIDTH;
        for (const LayoutEntry& entry : LEVEL_LAYOUT[room]) {
            const ObstacleSize size = size_of(entry.obs_type);
            const int x = room_x_start + static_cast<int>(entry.fraction * ROOM_WIDTH);
            level.obstacles.emplace_back(pictures, x, FLOOR_Y - size.height, size.width,
                                         size.height, entry.is_deadly, entry.obs_type);
        }
    }

    // Stable, so blocks at the same x keep the order in which the layout lists them.
    std::stable_sort(level.obstacles.begin(), level.obstacles.end(),
                     [](const Obstacle& a, const Obstacle& b) { return a.rect.x < b.rect.x; });

    level.npcs = place_scientists(level.obstacles, pictures, random);
    NPC& target = level.npcs.emplace_back(pictures, random, WORLD_WIDTH - 400, true);
    target.id = level.target = static_cast<int>(level.npcs.size()) - 1;
    pictures.end_level();
    return level;
}

}  // namespace mw
