#pragma once

#include <functional>
#include <vector>

#include "platform/image.h"

// A tiny vector painter for the asset generator: shapes are signed-distance functions
// (negative inside, in pixels), so every edge gets exact anti-aliasing from its distance.
namespace mw::art {

// A straight (not premultiplied) colour, channels 0 to 1.
struct Rgbaf {
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 1.f;
};

constexpr Rgbaf rgb(int r, int g, int b, float a = 1.f) {
    return {r / 255.f, g / 255.f, b / 255.f, a};
}
Rgbaf mix(Rgbaf a, Rgbaf b, float t);
Rgbaf with_alpha(Rgbaf c, float a);
Rgbaf shade(Rgbaf c, float factor);  // darker below 1, lighter above, alpha kept

struct Box {
    float x0 = 0.f;
    float y0 = 0.f;
    float x1 = 0.f;
    float y1 = 0.f;
};

struct Pt {
    float x = 0.f;
    float y = 0.f;
};

using Sdf = std::function<float(float x, float y)>;

struct Shape {
    Sdf d;
    Box box;  // everything with d < 0 lies inside
};

Shape circle(float cx, float cy, float r);
Shape ellipse(float cx, float cy, float rx, float ry);
Shape rect(float x0, float y0, float x1, float y1, float radius = 0.f);
Shape capsule(Pt a, Pt b, float r);
// A capsule whose radius runs from ra at a to rb at b.
Shape taper(Pt a, float ra, Pt b, float rb);
Shape polygon(std::vector<Pt> points);
// A tapered stroke through the points, radius r0 at the first and r1 at the last.
Shape stroke(const std::vector<Pt>& points, float r0, float r1);
// A smooth stroke along the quadratic curve a-c-b.
Shape curve(Pt a, Pt control, Pt b, float r0, float r1, int segments = 12);

Shape operator|(const Shape& a, const Shape& b);  // union
Shape operator&(const Shape& a, const Shape& b);  // intersection
Shape operator-(const Shape& a, const Shape& b);  // a without b
// The band of the given width centred on the shape's edge.
Shape outline(const Shape& s, float width);
// Grows the shape by `amount` pixels (shrinks when negative).
Shape grow(const Shape& s, float amount);
Shape translate(const Shape& s, float dx, float dy);
// Mirrors the shape left-right about the vertical line x = axis.
Shape mirror(const Shape& s, float axis);

using Paint = std::function<Rgbaf(float x, float y)>;

Paint solid(Rgbaf c);
Paint vgrad(float y0, Rgbaf c0, float y1, Rgbaf c1);
Paint hgrad(float x0, Rgbaf c0, float x1, Rgbaf c1);
Paint radial(float cx, float cy, float r, Rgbaf inner, Rgbaf outer);

enum class Blend { over, add };

// A float RGBA picture. With `wrap_x`, whatever crosses the left or right edge comes
// back in at the other, so the picture tiles horizontally without a seam.
class Canvas final {
public:
    Canvas(int width, int height, bool wrap_x = false);

    int width() const { return width_; }
    int height() const { return height_; }

    void fill(const Shape& s, const Paint& paint, float opacity = 1.f);
    void fill(const Shape& s, Rgbaf c, float opacity = 1.f) { fill(s, solid(c), opacity); }
    // Soft light around (and inside) the shape, fading to nothing `radius` px out.
    void glow(const Shape& s, Rgbaf c, float radius, Blend blend = Blend::over);
    // Paints the whole canvas.
    void wash(const Paint& paint);
    // Composites another canvas with its top-left corner at (x, y).
    void paste(const Canvas& source, int x, int y);

    // Straight 8-bit pixels, rows top to bottom.
    std::vector<Rgba> to_pixels() const;
    Image to_image() const;
    Rgbaf at(int x, int y) const;  // straight colour

private:
    // Calls f(pixel index, x, y) for each pixel centre near the box, the coordinates
    // shifted back by a period when the shape is drawn wrapped.
    template <typename F>
    void cover(const Box& box, F&& f);

    struct Premul {
        float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    };
    void composite(Premul& dst, Rgbaf c, float coverage, Blend blend);

    int width_;
    int height_;
    bool wrap_x_;
    std::vector<Premul> px_;
};

}  // namespace mw::art
