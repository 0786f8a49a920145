#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"
#include "platform/image.h"

namespace mw {

class Obstacle;
class PictureCache;

// Reseeds the one random source of the game, which draws each new scientist's sensor
// phase. Unless a test seeds it, it starts from a nondeterministic seed.
void seed_npc_random(std::uint64_t seed);

// A scientist. Scientists have identity: the game, its target and the mask hold them by
// shared pointer and compare those pointers, never field values.
class NPC final {
public:
    // The frames come from `pictures`.
    NPC(PictureCache& pictures, double x, bool is_target = false);

    void trigger_panic(double danger_x);
    // Advances one frame; true asks the caller to remove this scientist now.
    bool update(const std::vector<Obstacle>& obstacles, double player_x,
                const std::vector<std::shared_ptr<NPC>>& all_npcs);
    bool check_space_too_small(const std::vector<Obstacle>& obstacles) const;
    bool check_should_cull(double player_x,
                           const std::vector<std::shared_ptr<NPC>>& all_npcs) const;
    void draw(Image& surface, double camera_x, bool possessed = false);
    // Whether draw draws it with the camera at `camera_x`.
    bool in_view(double camera_x) const;

    Rect rect;
    bool is_target = false;
    Color color;
    int wander_dir = 1;
    int idle_timer = 0;
    int panic_timer = 0;
    bool was_used = false;
    bool frozen = false;
    int sensor_timer = 0;
    // Never changed once made, so copies of the scientist share them.
    std::vector<std::shared_ptr<const Image>> frames;
    double frame_index = 0.0;
    double animation_speed_possessed = 0.15;
    double animation_speed_ai = 0.05;
    bool has_images = false;

private:
    // Loads "char1.png" to "char4.png"; the last step of construction (npc_render.cpp).
    void load_frames(PictureCache& pictures);

    // The frame as last drawn, tinted and mirrored, kept while the frame, tint and facing
    // stay the same, which is most frames: the frames never change after construction.
    Image sprite_;
    const Image* sprite_frame_ = nullptr;
    std::uint64_t sprite_look_ = 0;
};

}  // namespace mw
