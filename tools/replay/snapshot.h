#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/game.h"

namespace mw {

// Every field of one scientist. Images are left out: they never change after loading.
struct NpcFields {
    Rect rect;
    bool is_target = false;
    Color color;
    int wander_dir = 1;
    int idle_timer = 0;
    int panic_timer = 0;
    bool was_used = false;
    bool frozen = false;
    int sensor_timer = 0;
    double frame_index = 0.0;
    double animation_speed_possessed = 0.0;
    double animation_speed_ai = 0.0;
};

struct MaskFields {
    Vector2 pos;
    Vector2 vel;
    int radius = 0;
    std::shared_ptr<NPC> possessed_npc;
    std::shared_ptr<NPC> last_possessed_npc;
    int cooldown_timer = 0;
    bool can_launch = true;
    bool is_dragging = false;
    double air_timer = 0.0;
    double possession_timer = 0.0;
};

struct ObstacleFields {
    Rect rect;
    bool is_deadly = false;
};

// The whole simulation of a Game at the end of a frame, so a search can go back to it
// and try something else. Scientists are held by the same pointers and restored into the
// same objects, so the host, the target and the immune scientist keep their identity,
// and a scientist culled since comes back as itself.
struct GameSnapshot {
    std::uint64_t win_start_time = 0;
    bool has_played_win_sound = false;
    double camera_x = 0.0;
    std::optional<GameState> state;
    std::vector<std::shared_ptr<NPC>> npcs;  // the live list's membership and order
    std::shared_ptr<NPC> target;
    std::vector<std::pair<std::shared_ptr<NPC>, NpcFields>> scientists;
    MaskFields mask;
    std::vector<ObstacleFields> obstacles;
};

GameSnapshot take_snapshot(const Game& game);
// The random source is not part of it: it is only drawn from when an attempt is built.
void restore_snapshot(Game& game, const GameSnapshot& snapshot);

// A stable 64-bit FNV-1a over the state, the camera, the mask, the obstacles and every
// live scientist, doubles by their bit patterns. Scientists are named by their index in
// `roster` (the attempt's first list), so the value is the same from run to run. Fields
// that only the drawing reads or writes (colours, animation) are left out, so a run
// hashes the same whether or not it is drawn.
std::uint64_t state_hash(const Game& game, const std::vector<std::shared_ptr<NPC>>& roster);

}  // namespace mw
