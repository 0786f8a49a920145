#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "platform/image.h"

namespace mw {

class NPC;
class Obstacle;
class SoundManager;

// The player: flung with the mouse, falls, collides, and rides scientists.
class Mask final {
public:
    Mask(double x, double y, std::shared_ptr<SoundManager> sound_manager);

    Rect get_rect() const;
    void launch(double mouse_world_x, double mouse_y);
    // Advances one frame; true when the mask dies in it.
    bool update(const std::vector<Obstacle>& obstacles,
                const std::vector<std::shared_ptr<NPC>>& npcs);
    void draw(Image& surface, double camera_x);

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
    // The sprite, loaded and resized on the first draw; an empty Image once that
    // failed, so a missing file is looked for only once.
    std::optional<Image> sprite_;
};

}  // namespace mw
