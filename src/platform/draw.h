#pragma once

#include "core/color.h"
#include "core/geometry.h"
#include "platform/image.h"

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

// A line of the given width (1 to 5) from start to end.
void draw_line(Image& target, Color color, Vector2 start, Vector2 end, int width);

}  // namespace mw
