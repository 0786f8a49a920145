#pragma once

#include "core/color.h"
#include "core/geometry.h"
#include "platform/image.h"

namespace mw {

class PictureCache;

// A fixed block of the laboratory: a computer (type 1), a desk (any other type) or a
// boundary wall (made without a picture).
class Obstacle final {
public:
    // `pictures`, when given, lends the picture already decoded for the level being built.
    Obstacle(int x, int y, int w, int h, bool is_deadly = false, int obs_type = 1,
             bool use_image = true, PictureCache* pictures = nullptr);

    void draw(Image& surface, double camera_x) const;

    Rect rect;
    bool is_deadly = false;
    Color color;
    Image image;
    bool has_image = false;
};

}  // namespace mw
