#pragma once

#include <cstdint>
#include <memory>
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
    // The sprite comes from `pictures`.
    Mask(double x, double y, std::shared_ptr<SoundManager> sound_manager,
         PictureCache& pictures);

    Rect get_rect() const;
    void launch(double mouse_world_x, double mouse_y);
    // Where a pointer pulled as a stick is pushed would be: in the stick's direction from
    // the mask, a full-power pull away at full deflection (length 1).
    Vector2 stick_pull_point(Vector2 stick) const;
    // Advances one frame; true when the mask dies in it.
    bool update(const std::vector<Obstacle>& obstacles,
                const std::vector<std::shared_ptr<NPC>>& npcs);
    // The tentacles sway by `now_ms`, the game's clock.
    void draw(Image& surface, double camera_x, std::uint64_t now_ms);

    // Every field: what play reads and writes, then the sound manager and the sprite
    // (core/fields.h). Scientists compare by identity here too.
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
    int radius;
    std::shared_ptr<NPC> possessed_npc;
    std::shared_ptr<NPC> last_possessed_npc;  // compared by identity only
    int cooldown_timer = 0;
    bool can_launch = true;
    bool is_dragging = false;
    double air_timer;
    double possession_timer;
    std::shared_ptr<SoundManager> sounds;

private:
    // The sprite, resized once when the mask is made; none when the file cannot be used,
    // so a missing file is not looked for again in every frame. Never changed once made,
    // so copies of the mask share it.
    std::shared_ptr<const Image> sprite_;
};

}  // namespace mw
