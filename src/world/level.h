#pragma once

#include <array>
#include <memory>
#include <vector>

#include "actors/npc.h"
#include "world/obstacle.h"

namespace mw {

class PictureCache;

struct LayoutEntry {
    double fraction;  // left edge within the room, as a fraction of its width
    int obs_type;     // OBS_COMPUTER or OBS_DESK
    bool is_deadly;
};

// One row per room, entries in order.
inline const std::array<std::vector<LayoutEntry>, 8> LEVEL_LAYOUT = {{
    {{0.5, OBS_DESK, false}},
    {{0.3, OBS_COMPUTER, false}, {0.8, OBS_DESK, false}},
    {{0.4, OBS_COMPUTER, false}},
    {{0.3, OBS_DESK, false}, {0.7, OBS_COMPUTER, true}},
    {{0.2, OBS_COMPUTER, false}, {0.5, OBS_DESK, false}, {0.8, OBS_COMPUTER, false}},
    {{0.3, OBS_DESK, true}, {0.7, OBS_COMPUTER, false}},
    {{0.2, OBS_COMPUTER, true}, {0.5, OBS_COMPUTER, true}, {0.8, OBS_DESK, false}},
    {{0.2, OBS_DESK, true}, {0.5, OBS_COMPUTER, false}, {0.8, OBS_DESK, true}},
}};

struct Level {
    std::vector<Obstacle> obstacles;  // sorted by x
    // By x, the target last; each one's id is its place here.
    std::vector<NPC> npcs;
    int target = 0;  // the id of npcs.back()
};

// Builds every object of a new attempt afresh, with its pictures from `pictures` and the
// scientists' sensor phases drawn from `random`.
Level generate_level(PictureCache& pictures, RandomEngine& random);

// One wandering scientist in every gap wider than 140 px between neighbouring obstacles
// of an x-sorted list, measured from the inner edge of the left wall (x 50), with ids
// counted from 0 in that order.
std::vector<NPC> place_scientists(const std::vector<Obstacle>& obstacles,
                                  PictureCache& pictures, RandomEngine& random);

}  // namespace mw
