#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/fields.h"
#include "core/geometry.h"
#include "core/random.h"
#include "platform/image.h"

namespace mw {

class Obstacle;
class PictureCache;

// A scientist, held by value. Scientists have identity: the game, its target and the mask
// name one by its `id`, never by its field values or its address, which moves with the
// list. Equal fields make two scientists equal only where saved states are compared.
class NPC final {
public:
    // The frames come from `pictures`; the sensor phase is drawn from `random`.
    NPC(PictureCache& pictures, RandomEngine& random, double x, bool is_target = false);

    void trigger_panic(double danger_x);
    // Advances one frame; true asks the caller to remove this scientist now.
    // `all_npcs` is the live list, which holds this scientist itself.
    bool update(const std::vector<Obstacle>& obstacles, double player_x,
                std::span<const NPC> all_npcs);
    bool check_space_too_small(const std::vector<Obstacle>& obstacles) const;
    bool check_should_cull(double player_x, std::span<const NPC> all_npcs) const;
    void draw(Image& surface, double camera_x, bool possessed = false);
    // Whether draw draws it with the camera at `camera_x`.
    bool in_view(double camera_x) const;

    // Every field: what play reads and writes, then the name it goes by and what only
    // drawing uses (core/fields.h). The id names the scientist rather than describing it,
    // so a replay's hash, which walks the first list, names scientists its own way.
    template <typename Self>
    static auto fields(Self& npc) {
        return MW_TIE_FIELDS(npc,
                             (rect, is_target, wander_dir, idle_timer, panic_timer, was_used,
                              frozen, sensor_timer),
                             (id, color, frames, frame_index, animation_speed_possessed,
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
    // Its spawn number in the attempt, given by the level: unique among the attempt's
    // scientists and kept for its whole life, however the list around it changes.
    int id = 0;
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
        // Moved, as the live list closes up over a culled scientist, the same scientist
        // keeps what it last drew.
        DrawnSprite(DrawnSprite&& other) noexcept { *this = std::move(other); }
        DrawnSprite& operator=(DrawnSprite&& other) noexcept {
            sprite = std::move(other.sprite);
            frame = std::exchange(other.frame, nullptr);
            look = other.look;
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
