#pragma once

#include <memory>

#include "core/color.h"
#include "core/fields.h"
#include "core/geometry.h"
#include "platform/image.h"

namespace mw {

class PictureCache;

// The kinds of block an `obs_type` names. Any type but a computer is a desk.
inline constexpr int OBS_COMPUTER = 1;
inline constexpr int OBS_DESK = 2;

// A fixed block of the laboratory: a computer, a desk or a boundary wall (made without a
// picture, so its type is moot).
class Obstacle final {
public:
    // The picture, when one is used, comes from `pictures`.
    Obstacle(PictureCache& pictures, int x, int y, int w, int h, bool is_deadly = false,
             int obs_type = OBS_COMPUTER, bool use_image = true);

    void draw(Image& surface, double camera_x) const;
    // Whether draw shows any of it with the camera at `camera_x`.
    bool in_view(double camera_x) const;

    // Every field: what play reads, then what only drawing uses (core/fields.h).
    template <typename Self>
    static auto fields(Self& obstacle) {
        return MW_TIE_FIELDS(obstacle, (rect, is_deadly), (color, image, has_image));
    }
    friend bool operator==(const Obstacle&, const Obstacle&) = default;

    Rect rect;
    bool is_deadly = false;
    Color color;
    // Never changed once made, so copies of the obstacle share it.
    std::shared_ptr<const Image> image;
    bool has_image = false;
};

}  // namespace mw
