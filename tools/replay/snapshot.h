#pragma once

#include <cstdint>

#include "game/game.h"

namespace mw {

// The simulation of one attempt at the end of a frame, copied out of the game so that a
// search can go back to it and try something else. The attempt is a plain value: the
// copy shares nothing with the game it came from but pictures that never change, so
// restoring it twice gives two attempts that share nothing, and two snapshots compare
// field by field.
struct GameSnapshot {
    Attempt attempt;
    GameState state = GameState::story;

    friend bool operator==(const GameSnapshot&, const GameSnapshot&) = default;
};

GameSnapshot take_snapshot(const Game& game);
// Puts a copy of the snapshot's attempt and state into `game`, its mask sounding through
// the game's own sound manager. The random source is not part of it: it is only drawn
// from when an attempt is built.
void restore_snapshot(Game& game, const GameSnapshot& snapshot);

// A stable 64-bit FNV-1a over the state, the camera, the mask, the obstacles and every
// live scientist, doubles by their bit patterns. Scientists are named by their ids, their
// places in the attempt's first list, so the value is the same from run to run. Only the
// fields that play reads or writes are hashed (the first of each class's `fields()`), so
// a run hashes the same whether or not it is drawn.
std::uint64_t state_hash(const Game& game);

}  // namespace mw
