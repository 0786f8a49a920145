#pragma once

namespace mw {

// A point or a displacement in pixels, or a velocity in pixels a frame.
struct Vector2 {
    double x = 0.0;
    double y = 0.0;

    double magnitude() const;

    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend bool operator==(Vector2, Vector2) = default;
};

// The integer rectangle of every collision box and drawing rectangle. Fractional
// inputs are truncated toward zero (-3.9 becomes -3), never floored.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    Rect() = default;
    Rect(double x_, double y_, double width_, double height_)
        : x(static_cast<int>(x_)),
          y(static_cast<int>(y_)),
          width(static_cast<int>(width_)),
          height(static_cast<int>(height_)) {}

    // A width x height rectangle whose centre is at (cx, cy), halves rounded down.
    static Rect centered_at(int cx, int cy, int width, int height);

    int left() const { return x; }
    int right() const { return x + width; }
    int top() const { return y; }
    int bottom() const { return y + height; }
    int centerx() const { return x + width / 2; }

    // True only for shared interior area: touching edges or corners is no overlap.
    bool overlaps(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace mw
