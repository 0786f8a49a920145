#include "world/obstacle.h"

#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "core/constants.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "world/picture_cache.h"

namespace mw {

namespace {

// A deadly block has only its own picture: showing the harmless one would hide the danger.
std::string picture_name(int obs_type, bool is_deadly) {
    if (obs_type == OBS_COMPUTER) return is_deadly ? "computer_bad.png" : "computer.png";
    return is_deadly ? "desk_bad.png" : "desk.png";
}

}  // namespace

// The field list is checked wherever the class is built, not only where it is walked.
static_assert(std::tuple_size_v<decltype(Obstacle::fields(std::declval<const Obstacle&>()).first)> > 0);

Obstacle::Obstacle(PictureCache& pictures, int x, int y, int w, int h, bool is_deadly_,
                   int obs_type, bool use_image)
    : rect(x, y, w, h),
      is_deadly(is_deadly_),
      color(is_deadly_ ? OBSTACLE_COLOR : WALL_COLOR) {
    if (!use_image) return;
    try {
        const std::string name = picture_name(obs_type, is_deadly);
        if (!file_exists(name)) return;
        // Stretched to the block's exact size: the collision box is what the player sees.
        image = pictures.picture(name, true, w, h, PictureCache::Filter::plain);
        has_image = true;
    } catch (const std::exception&) {
        // A broken picture (or one too big to hold) is no reason to lose the block; it
        // draws as a rectangle.
        image.reset();
        has_image = false;
    }
}

bool Obstacle::in_view(double camera_x) const {
    const double screen_x = rect.x - camera_x;
    return -rect.width < screen_x && screen_x < SCREEN_WIDTH;
}

void Obstacle::draw(Image& surface, double camera_x) const {
    if (!in_view(camera_x)) return;
    const double screen_x = rect.x - camera_x;

    if (has_image) {
        blit(surface, *image, screen_x, rect.y);
        return;
    }
    const Rect on_screen(screen_x, rect.y, rect.width, rect.height);
    draw_rect(surface, color, on_screen);
    draw_rect(surface, Color{0, 0, 0}, on_screen, 2);
}

}  // namespace mw
