#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/game.h"

namespace mw {

// The simulation of one attempt at the end of a frame, copied out of the game so that a
// search can go back to it and try something else. Obstacles, scientists and the mask are
// copied whole (their pictures are shared, never changed), so a field added to any of them
// is saved and restored without being named here.
//
// Each scientist is copied once, and every reference to one (the live list, the target,
// the mask's host and the scientist it is immune to, a runner's roster) becomes its place
// in `scientists`: a snapshot never points into the game it came from, restoring it twice
// gives two attempts that share nothing, and two snapshots compare field by field.
struct GameSnapshot {
    std::uint64_t win_start_time = 0;
    bool has_played_win_sound = false;
    double camera_x = 0.0;
    std::optional<GameState> state;
    std::vector<Obstacle> obstacles;
    // The roster's scientists first, in its order, then any others the attempt can reach.
    std::vector<NPC> scientists;
    std::size_t roster_size = 0;
    std::vector<int> npcs;  // the live list, in order
    int target = -1;        // -1: none
    // The mask with its references to scientists cleared; they are in `mask_scientists`,
    // in the order of its fields.
    std::optional<Mask> mask;
    std::vector<int> mask_scientists;

    friend bool operator==(const GameSnapshot&, const GameSnapshot&) = default;
};

// `roster` names the attempt's scientists as a runner counts them; those culled since are
// kept too.
GameSnapshot take_snapshot(const Game& game, const std::vector<std::shared_ptr<NPC>>& roster);
// Puts a new copy of the snapshot's attempt into `game`, and returns the roster it was
// taken with, made of the new scientists. The random source is not part of it: it is only
// drawn from when an attempt is built.
std::vector<std::shared_ptr<NPC>> restore_snapshot(Game& game, const GameSnapshot& snapshot);

// A stable 64-bit FNV-1a over the state, the camera, the mask, the obstacles and every
// live scientist, doubles by their bit patterns. Scientists are named by their index in
// `roster` (the attempt's first list), so the value is the same from run to run. Only the
// fields that play reads or writes are hashed (the first of each class's `fields()`), so
// a run hashes the same whether or not it is drawn.
std::uint64_t state_hash(const Game& game, const std::vector<std::shared_ptr<NPC>>& roster);

}  // namespace mw
