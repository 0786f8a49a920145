#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "actors/mask.h"
#include "actors/npc.h"
#include "world/obstacle.h"

namespace mw {

// One attempt at reaching the body, from a new level to its end: a plain value, so a copy
// is a whole attempt of its own (its pictures are shared, never changed) that a search
// can go back to, and two attempts compare field by field.
struct Attempt {
    std::vector<Obstacle> obstacles;  // sorted by x
    // The live scientists, by x, the target last; culled ones leave at once.
    std::vector<NPC> npcs;
    int target = 0;  // the target's id; it is never culled
    Mask mask;
    double camera_x = 0.0;
    // When the mask reached the target, by the game's clock.
    std::uint64_t win_start_time = 0;
    bool has_played_win_sound = false;

    // The live scientist with that id; null for none, or one culled since.
    NPC* npc(std::optional<int> id) {
        if (!id) return nullptr;
        for (NPC& one : npcs)
            if (one.id == *id) return &one;
        return nullptr;
    }
    const NPC* npc(std::optional<int> id) const { return const_cast<Attempt*>(this)->npc(id); }
    NPC* target_npc() { return npc(target); }
    const NPC* target_npc() const { return npc(target); }

    friend bool operator==(const Attempt&, const Attempt&) = default;
};

}  // namespace mw
