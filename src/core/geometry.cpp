/*
 * Vector length, and building and overlap testing of integer rectangles.
 */
#include "core/geometry.h"

#include <cmath>

namespace mw {

double Vector2::magnitude() const { return std::sqrt(x * x + y * y); }

Rect Rect::centered_at(int cx, int cy, int width, int height) {
    Rect r;
    // A width of 5 around cx 10 gives x 8 and a right edge of 13.
    r.x = cx - width / 2;
    r.y = cy - height / 2;
    r.width = width;
    r.height = height;
    return r;
}

bool Rect::overlaps(const Rect& other) const {
    // An empty rectangle lying inside another would pass all four comparisons below.
    if (width == 0 || height == 0 || other.width == 0 || other.height == 0) return false;
    return left() < other.right() && top() < other.bottom() && right() > other.left() &&
           bottom() > other.top();
}

}  // namespace mw
