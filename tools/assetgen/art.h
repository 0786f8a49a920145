#pragma once

#include <cstdint>

#include "assetgen/canvas.h"

// The pictures of the pack, each drawn at the size the game shows it.
namespace mw::art {

// The backdrop tiles: 720 high, as the game shows the wall, and 100 high, as the floor.
constexpr int WALL_WIDTH = 960;
constexpr int WALL_HEIGHT = 720;
constexpr int FLOOR_WIDTH = 480;
constexpr int FLOOR_HEIGHT = 100;
// Where the floor band covers the wall (the game's floor line).
constexpr float WALL_FLOOR_Y = 620.f;

Canvas draw_wall();
Canvas draw_floor();
Canvas draw_computer(bool deadly);  // 120 x 280
Canvas draw_desk(bool deadly);      // 224 x 112
Canvas draw_scientist(int frame);   // 110 x 200, frames 0 to 3 of the walk, facing right
Canvas draw_mask();                 // 56 x 56
Canvas draw_icon();                 // 256 x 256

// Shared by the pictures so that they look like one laboratory.
namespace ink {
constexpr Rgbaf outline = rgb(10, 10, 16);
constexpr Rgbaf metal_hi = rgb(104, 112, 142);
constexpr Rgbaf metal = rgb(74, 80, 106);
constexpr Rgbaf metal_lo = rgb(50, 54, 74);
constexpr Rgbaf recess = rgb(24, 26, 37);
constexpr Rgbaf calm_cyan = rgb(90, 220, 255);
constexpr Rgbaf calm_green = rgb(90, 230, 150);
constexpr Rgbaf calm_amber = rgb(240, 190, 90);
constexpr Rgbaf danger_red = rgb(255, 56, 44);
constexpr Rgbaf hazard_yellow = rgb(240, 188, 36);
constexpr Rgbaf hazard_black = rgb(22, 20, 18);
constexpr Rgbaf spark_core = rgb(255, 246, 200);
constexpr Rgbaf spark_glow = rgb(255, 150, 50);
}  // namespace ink

// Lighting for a horizontal (or, with `vertical`, upright) pipe of radius r around `centre`.
Paint cylinder(float centre, float r, Rgbaf base, bool vertical = false);
// Diagonal warning stripes, `period` px from one yellow stripe to the next.
Paint hazard_stripes(float period);
// The colour `c` inside `s`, strongest at its edge and gone `depth` px in.
Paint rim(const Shape& s, Rgbaf c, float depth);

// A burst of sparks around (x, y), the same for the same seed.
void sparks(Canvas& canvas, float x, float y, float reach, std::uint32_t seed);
// A small round indicator light with its halo.
void lamp(Canvas& canvas, float x, float y, float r, Rgbaf colour, float halo);
// A pan-head screw.
void screw(Canvas& canvas, float x, float y, float r);

}  // namespace mw::art
