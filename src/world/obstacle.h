#pragma once

#include <memory>

#include "core/color.h"
#include "core/fields.h"
#include "core/geometry.h"
#include "platform/image.h"

namespace mw {

class PictureCache;

// A fixed block of the laboratory: a computer (type 1), a desk (any other type) or a
// boundary wall (made without a picture).
class Obstacle final {
public:
    // The picture, when one is used, comes from `pictures`.
    Obstacle(PictureCache& pictures, int x, int y, int w, int h, bool is_deadly = false,
             int obs_type = 1, bool use_image = true);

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
