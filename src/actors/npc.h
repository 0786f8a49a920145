#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/fields.h"
#include "core/geometry.h"
#include "core/random.h"
#include "platform/image.h"

namespace mw {

class Obstacle;
class PictureCache;

// A scientist. Scientists have identity: the game, its target and the mask hold them by
// shared pointer and compare those pointers, never field values. Equal fields make two
// scientists equal only where saved states are compared.
class NPC final {
public:
    // The frames come from `pictures`; the sensor phase is drawn from `random`.
    NPC(PictureCache& pictures, RandomEngine& random, double x, bool is_target = false);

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

    // Every field: what play reads and writes, then what only drawing uses (core/fields.h).
    template <typename Self>
    static auto fields(Self& npc) {
        return MW_TIE_FIELDS(npc,
                             (rect, is_target, wander_dir, idle_timer, panic_timer, was_used,
                              frozen, sensor_timer),
                             (color, frames, frame_index, animation_speed_possessed,
                              animation_speed_ai, has_images, drawn_));
    }
    friend bool operator==(const NPC&, const NPC&) = default;

    Rect rect;
    bool is_target = false;
    int wander_dir = 1;
    int idle_timer = 0;
    int panic_timer = 0;
    bool was_used = false;
    bool frozen = false;
    int sensor_timer = 0;
    Color color;
    // Never changed once made, so copies of the scientist share them.
    std::vector<std::shared_ptr<const Image>> frames;
    double frame_index = 0.0;
    double animation_speed_possessed = 0.15;
    double animation_speed_ai = 0.05;
    bool has_images = false;

private:
    // The frame as last drawn, tinted and mirrored, kept while the frame, tint and facing
    // stay the same, which is most frames: the frames never change after construction.
    // It only saves work, so it is no part of the scientist's state: a copy starts
    // without one, and it never makes two scientists unequal.
    struct DrawnSprite {
        DrawnSprite() = default;
        DrawnSprite(const DrawnSprite&) {}
        DrawnSprite& operator=(const DrawnSprite&) {
            frame = nullptr;
            return *this;
        }
        friend bool operator==(const DrawnSprite&, const DrawnSprite&) { return true; }

        Image sprite;
        const Image* frame = nullptr;
        std::uint64_t look = 0;
    };

    // Loads "char1.png" to "char4.png"; the last step of construction (npc_render.cpp).
    void load_frames(PictureCache& pictures);

    DrawnSprite drawn_;
};

}  // namespace mw
