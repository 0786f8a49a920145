#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/fields.h"
#include "core/geometry.h"
#include "platform/image.h"

namespace mw {

class NPC;
class Obstacle;
class PictureCache;
class SoundManager;

// The player: flung with the mouse, falls, collides, and rides scientists.
class Mask final {
public:
    // No attempt's mask: nowhere, silent and without a sprite, until one is made.
    Mask() = default;
    // The sprite comes from `pictures`. The mask only borrows `sound_manager` (which may
    // be null: silent), so it must outlive the mask and its copies' play.
    Mask(double x, double y, SoundManager* sound_manager, PictureCache& pictures);

    Rect get_rect() const;
    // `npcs` holds the host, if any: one left is spent for good.
    void launch(double mouse_world_x, double mouse_y, std::span<NPC> npcs);
    // Where a pointer pulled as a stick is pushed would be: in the stick's direction from
    // the mask, a full-power pull away at full deflection (length 1).
    Vector2 stick_pull_point(Vector2 stick) const;
    // Advances one frame among the live scientists; true when the mask dies in it.
    bool update(const std::vector<Obstacle>& obstacles, std::span<NPC> npcs);
    // The tentacles sway by `now_ms`, the game's clock.
    void draw(Image& surface, double camera_x, std::uint64_t now_ms);

    // Every field: what play reads and writes, then the sound manager and the sprite
    // (core/fields.h). Scientists are named by their ids.
    template <typename Self>
    static auto fields(Self& mask) {
        return MW_TIE_FIELDS(mask,
                             (pos, vel, radius, possessed_npc, last_possessed_npc, cooldown_timer,
                              can_launch, is_dragging, air_timer, possession_timer),
                             (sounds, sprite_));
    }
    friend bool operator==(const Mask&, const Mask&) = default;

    Vector2 pos;
    Vector2 vel;
    int radius = 0;
    // Ids of scientists: the host ridden, and the one it cannot strike again until the
    // cooldown ends, which may since have been culled.
    std::optional<int> possessed_npc;
    std::optional<int> last_possessed_npc;
    int cooldown_timer = 0;
    bool can_launch = true;
    bool is_dragging = false;
    double air_timer = 0.0;
    double possession_timer = 0.0;
    SoundManager* sounds = nullptr;

private:
    // The sprite, resized once when the mask is made; none when the file cannot be used,
    // so a missing file is not looked for again in every frame. Never changed once made,
    // so copies of the mask share it.
    std::shared_ptr<const Image> sprite_;
};

}  // namespace mw
