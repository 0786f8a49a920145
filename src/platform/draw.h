#pragma once

#include "core/color.h"
#include "core/geometry.h"
#include "platform/image.h"

#include <cstdint>
#include <vector>

namespace mw {

// Drawing onto an Image. Everything clips to the target; fractional positions are
// truncated toward zero.

void fill(Image& target, Color color);
// Lays `color` over the whole target, `alpha` of 255 of it: a darkened backdrop.
void shade(Image& target, Color color, int alpha);

// Alpha-blended copy with its top-left corner at (x, y).
void blit(Image& target, const Image& source, double x, double y);

// Width 0 fills; a positive width outlines that thick, inward from the rectangle's edge.
// A radius rounds the corners, filled or outlined.
void draw_rect(Image& target, Color color, const Rect& rect, int width = 0, int radius = 0);

// The ellipse inscribed in `rect`; width 0 fills, a positive width outlines.
void draw_ellipse(Image& target, Color color, const Rect& rect, int width = 0);

// A line of the given width (1 to 5) from start to end. A wider one is drawn
// LINE_MAX_WIDTH wide, a narrower one not at all.
inline constexpr int LINE_MAX_WIDTH = 5;
void draw_line(Image& target, Color color, Vector2 start, Vector2 end, int width);

// Nearest-pixel scaling of a whole picture onto a rectangle of another, as a fullscreen
// window shows the game's picture: the same pixels SDL_BlitScaled gives, at about the cost
// of filling the rectangle. Which source column and row each target pixel shows is worked
// out once for a pair of sizes and kept.
class NearestScaler final {
public:
    // Scales all of `source` onto the rectangle (x, y, width, height) of `target`. Images of
    // one format of four bytes a pixel take the quick path; any other pair, or a rectangle
    // not wholly inside the target, goes through SDL's general scaling.
    void scale(const Image& source, Image& target, int x, int y, int width, int height);

private:
    void build_maps(int source_width, int source_height, int width, int height);
    // Scales one source row into each of `count` target rows (at most four).
    void scale_row(const std::uint32_t* in, std::uint32_t* const* outs, int count) const;

    int source_width_ = 0;
    int source_height_ = 0;
    int width_ = 0;
    int height_ = 0;
    // For each target column and row, the source column and row it shows.
    std::vector<int> columns_;
    std::vector<int> rows_;
    // Across, how the row is scaled: every source pixel copied once, each repeated two, three
    // or four times, two to three; or else through the column map.
    enum class Across { copy, double_each, triple_each, quadruple_each, two_to_three, map };
    Across across_ = Across::map;
    // How many target pixels at the row's start the pattern covers; the map does the rest.
    int patterned_ = 0;
    // For the map, which pixels of each four from a column repeat their left neighbour in a
    // slight stretch, so that the four come from one load of the source row.
    std::vector<std::uint8_t> shifts_;
};

}  // namespace mw
