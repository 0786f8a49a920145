#pragma once

#include "core/color.h"

namespace mw {

// World and actor dimensions. Derived values are computed from their sources so that
// changing a source changes everything that follows from it.
inline constexpr int SCREEN_WIDTH = 1280;
inline constexpr int SCREEN_HEIGHT = 720;
inline constexpr int FPS = 60;
inline constexpr int ROOM_COUNT = 8;
inline constexpr int WORLD_WIDTH = 14000;
inline constexpr int ROOM_WIDTH = WORLD_WIDTH / ROOM_COUNT;
inline constexpr int FLOOR_Y = SCREEN_HEIGHT - 100;
inline constexpr int MASK_RADIUS = 28;
inline constexpr int PLAYER_SIZE = MASK_RADIUS * 2;
inline constexpr int NPC_WIDTH = 110;
inline constexpr int NPC_HEIGHT = 200;
inline constexpr int HEAD_HITBOX_HEIGHT = 70;
// The top of a scientist's body where a strike of the mask possesses it, marked by the
// drawn head line: the hitbox less a 4 px margin.
inline constexpr int HEAD_ZONE_HEIGHT = HEAD_HITBOX_HEIGHT - 4;

// Physics and timing, per frame of the 60 Hz loop. The two limits are fractional on
// purpose: the timer bar divides by them.
inline constexpr double TIME_LIMIT_AIR = 3.5 * FPS;
inline constexpr double TIME_LIMIT_POSSESSION = 5.5 * FPS;
inline constexpr double GRAVITY = 0.9;
inline constexpr int TERMINAL_VELOCITY = 20;
inline constexpr double MASK_FRICTION_AIR = 0.99;
inline constexpr int LAUNCH_MAX_POWER = 25;
inline constexpr int NPC_SPEED = 1;
inline constexpr int NPC_PANIC_SPEED = 4;

// Palette.
inline constexpr Color BG_DARK{15, 15, 25};
inline constexpr Color BG_ERROR{50, 0, 0};
inline constexpr Color FLOOR_COLOR{30, 30, 45};
inline constexpr Color WALL_COLOR{60, 60, 80};
inline constexpr Color ROOM_LINE_COLOR{50, 50, 70};
inline constexpr Color NPC_NORMAL{100, 180, 255};
inline constexpr Color NPC_TARGET{100, 255, 150};
inline constexpr Color NPC_USED{80, 80, 80};
inline constexpr Color NPC_PANIC{255, 150, 255};
inline constexpr Color OBSTACLE_COLOR{200, 50, 50};
inline constexpr Color BAR_AIR_COLOR{0, 255, 255};
inline constexpr Color BAR_POSSESS_COLOR{255, 215, 0};
inline constexpr Color TEXT_COLOR{200, 200, 200};
inline constexpr Color TITLE_COLOR{50, 255, 50};

}  // namespace mw
