#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "actors/mask.h"
#include "actors/npc.h"
#include "core/constants.h"
#include "game/game.h"
#include "platform/draw.h"
#include "platform/error.h"
#include "platform/input.h"
#include "world/obstacle.h"

namespace mw {

namespace {

constexpr const char* WALL_FILE = "mask science lab wall.png";
constexpr const char* FLOOR_FILE = "mask science lab floor.png";
constexpr Color AIM_LINE_COLOR{255, 255, 255};
constexpr int AIM_LINE_WIDTH = 4;
// No real backdrop is wider once scaled; a thin strip of a picture (a few pixels high and
// thousands wide) would otherwise scale up to gigabytes.
constexpr int MAX_TILE_WIDTH = 16384;

// Loads a picture and scales it to `height`, keeping its proportions (width truncated), in
// the format of `screen`, where it is copied at every frame.
Image load_scaled_to_height(const std::string& file, int height, const Image& screen) {
    Image loaded = image_load_for(file, screen);
    const double ratio = static_cast<double>(height) / loaded.height();
    const int width = static_cast<int>(loaded.width() * ratio);
    // A strip that thin could not be tiled: there would be nothing to repeat.
    if (width < 1) throw PlatformError(file + " is too narrow to tile");
    if (width > MAX_TILE_WIDTH) throw PlatformError(file + " is too wide to tile");
    // Already the size it is shown at: the unfiltered resize would only copy it.
    if (width == loaded.width() && height == loaded.height()) return loaded;
    return image_scale(loaded, width, height);
}

// Repeats `tile` across the window at world speed, starting at the tile boundary at or
// left of the window's edge.
void draw_tiled(Image& screen, const Image& tile, double camera_x, int y) {
    const int tile_w = tile.width();
    // The floored remainder: the first tile starts in (-tile_w, 0].
    double remainder = std::fmod(camera_x, tile_w);
    if (remainder < 0.0) remainder += tile_w;
    const double start_x = -remainder;
    const int tiles_needed =
        static_cast<int>(std::ceil(static_cast<double>(SCREEN_WIDTH) / tile_w)) + 1;
    for (int i = 0; i < tiles_needed; ++i) {
        blit(screen, tile, start_x + static_cast<double>(i) * tile_w, y);
    }
}

}  // namespace

void Game::load_backdrop() {
    // Both pictures or neither: a wall without its floor is not used.
    try {
        Image wall = load_scaled_to_height(WALL_FILE, SCREEN_HEIGHT, screen_);
        Image floor = load_scaled_to_height(FLOOR_FILE, SCREEN_HEIGHT - FLOOR_Y, screen_);
        bg_img_ = std::move(wall);
        floor_img_ = std::move(floor);
        has_graphics_ = true;
    } catch (const std::exception&) {
        has_graphics_ = false;
    }
}

void Game::render_world(Point mouse_pos) {
    const double camera_x = attempt_.camera_x;
    Mask& mask = attempt_.mask;
    if (has_graphics_) {
        draw_tiled(screen_, bg_img_, camera_x, 0);
    } else {
        fill(screen_, BG_DARK);
    }

    for (int i = 1; i < ROOM_COUNT; ++i) {
        const double line_x = static_cast<double>(i) * ROOM_WIDTH - camera_x;
        if (line_x > 0.0 && line_x < SCREEN_WIDTH) {
            draw_line(screen_, ROOM_LINE_COLOR, Vector2{line_x, 0.0},
                      Vector2{line_x, static_cast<double>(SCREEN_HEIGHT)}, 1);
        }
    }

    // After the dividers, so the floor hides their lower ends.
    if (has_graphics_) {
        draw_tiled(screen_, floor_img_, camera_x, FLOOR_Y);
    } else {
        draw_rect(screen_, FLOOR_COLOR, Rect(0.0 - camera_x, FLOOR_Y, WORLD_WIDTH, SCREEN_HEIGHT - FLOOR_Y));
    }

    for (const Obstacle& obstacle : attempt_.obstacles) obstacle.draw(screen_, camera_x);

    for (NPC& npc : attempt_.npcs) {
        // By id: only the host itself is drawn as possessed.
        npc.draw(screen_, camera_x, npc.id == mask.possessed_npc);
    }

    // Under the mask and its aiming line, which a thumb on a button must still see.
    draw_touch_buttons(screen_);

    mask.draw(screen_, camera_x, ticks());

    const Vector2 mask_on_screen{mask.pos.x - camera_x, mask.pos.y};
    if (mask.is_dragging) {
        draw_line(screen_, AIM_LINE_COLOR, mask_on_screen,
                  Vector2{static_cast<double>(mouse_pos.x), static_cast<double>(mouse_pos.y)},
                  AIM_LINE_WIDTH);
    } else if (mask.can_launch) {
        // The gamepad's aim, while its right stick is pushed and no drag of the mouse holds.
        if (const std::optional<Vector2> aim = seams_.pad_aim()) {
            const Vector2 pull = mask.stick_pull_point(*aim);
            draw_line(screen_, AIM_LINE_COLOR, mask_on_screen, Vector2{pull.x - camera_x, pull.y},
                      AIM_LINE_WIDTH);
        }
    }
}

}  // namespace mw
