/*
 * Builds shapes as distance functions with bounding boxes, and rasterises them into a float
 * picture. Constructors and operators wrap smaller functions in larger ones, and nothing is
 * computed until fill or glow asks for the distance at a pixel centre. Both go through cover,
 * which visits just the pixels near the box, so a box that is too small cuts the shape off.
 * Colours come in straight, composite stores them premultiplied, and at turns them back for paste
 * and to_pixels.
 */
#include "assetgen/canvas.h"

#include "platform/testing/images.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mw::art {

namespace {

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
float length(float x, float y) { return std::sqrt(x * x + y * y); }

Box unite(Box a, Box b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
            std::max(a.y1, b.y1)};
}

Box expand(Box b, float by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

// Distance to the segment a-b, and how far along it (0 to 1) the nearest point lies.
std::pair<float, float> segment(float px, float py, Pt a, Pt b) {
    const float pax = px - a.x, pay = py - a.y;
    const float bax = b.x - a.x, bay = b.y - a.y;
    const float len2 = bax * bax + bay * bay;
    // Projects the point on the line and clamps to the ends. For a segment from (0,0) to (10,0)
    // and the point (13,4), h is 130/100 clamped to 1 and the distance is 5. A segment of no
    // length counts as the point a.
    const float h = len2 > 0.f ? clamp01((pax * bax + pay * bay) / len2) : 0.f;
    return {length(pax - bax * h, pay - bay * h), h};
}

}  // namespace

// Does not clamp t; the gradients below do that before calling.
Rgbaf mix(Rgbaf a, Rgbaf b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Rgbaf with_alpha(Rgbaf c, float a) { return {c.r, c.g, c.b, a}; }

// Above 1, the excess is the share of the way to white: 1.25 takes a channel from 0.6 to 0.7, and
// 2 gives white. Larger factors would overshoot.
Rgbaf shade(Rgbaf c, float factor) {
    if (factor <= 1.f) return {c.r * factor, c.g * factor, c.b * factor, c.a};
    const float t = factor - 1.f;
    return {c.r + (1.f - c.r) * t, c.g + (1.f - c.g) * t, c.b + (1.f - c.b) * t, c.a};
}

Shape circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return length(x - cx, y - cy) - r; },
            {cx - r, cy - r, cx + r, cy + r}};
}

Shape ellipse(float cx, float cy, float rx, float ry) {
    return {[=](float x, float y) {
                // First-order distance: the implicit function over its gradient length.
                const float px = (x - cx) / rx, py = (y - cy) / ry;
                const float k0 = length(px, py);
                const float k1 = length(px / rx, py / ry);
                // At the exact centre the gradient vanishes and the formula would divide zero by
                // zero, so the distance to the nearest edge is returned directly.
                if (k1 == 0.f) return -std::min(rx, ry);
                return k0 * (k0 - 1.f) / k1;
            },
            {cx - rx, cy - ry, cx + rx, cy + ry}};
}

Shape rect(float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    // A radius larger than half the shorter side is cut down to it, so thin bars get round ends
    // and not a broken outline.
    const float r = std::min({radius, hx, hy});
    return {[=](float x, float y) {
                const float qx = std::abs(x - cx) - (hx - r);
                const float qy = std::abs(y - cy) - (hy - r);
                // The first term measures outside the core left after taking r off each side, the
                // second inside it. For a 10 by 10 square at the origin with radius 2, the point
                // (13,5) gives qx 5 and qy -3, hence 5 + 0 - 2 = 3.
                return length(std::max(qx, 0.f), std::max(qy, 0.f)) +
                       std::min(std::max(qx, qy), 0.f) - r;
            },
            {x0, y0, x1, y1}};
}

Shape capsule(Pt a, Pt b, float r) { return taper(a, r, b, r); }

Shape taper(Pt a, float ra, Pt b, float rb) {
    const float rmax = std::max(ra, rb);
    return {[=](float x, float y) {
                const auto [d, h] = segment(x, y, a, b);
                // The radius is taken at the nearest point of the axis, which is exact for equal
                // radii and a close estimate for a gentle taper.
                return d - (ra + (rb - ra) * h);
            },
            {std::min(a.x, b.x) - rmax, std::min(a.y, b.y) - rmax, std::max(a.x, b.x) + rmax,
             std::max(a.y, b.y) + rmax}};
}

Shape polygon(std::vector<Pt> v) {
    // Starts inside out, so that the first point replaces all four limits.
    Box box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (Pt p : v) box = unite(box, {p.x, p.y, p.x, p.y});
    return {[v = std::move(v)](float x, float y) {
                float d = std::numeric_limits<float>::max();
                bool inside = false;
                // With j starting at the last vertex, the closing edge is tested too and callers
                // need not repeat the first point.
                for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
                    d = std::min(d, segment(x, y, v[j], v[i]).first);
                    // Even-odd crossing test for the sign.
                    if ((v[i].y > y) != (v[j].y > y) &&
                        x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                        inside = !inside;
                }
                return inside ? -d : d;
            },
            box};
}

Shape stroke(const std::vector<Pt>& points, float r0, float r1) {
    const std::size_t n = points.size();
    // Needs at least one point. A single one gives a plain dot, since the loop with its division
    // by n - 1 does not run.
    Shape s = circle(points[0].x, points[0].y, r0);
    for (std::size_t i = 1; i < n; ++i) {
        const float ra = r0 + (r1 - r0) * float(i - 1) / float(n - 1);
        const float rb = r0 + (r1 - r0) * float(i) / float(n - 1);
        // Neighbouring pieces share the same radius at their joint, so the width has no steps.
        // Every union adds a layer of calls, so long strokes cost more per pixel.
        s = s | taper(points[i - 1], ra, points[i], rb);
    }
    return s;
}

Shape curve(Pt a, Pt c, Pt b, float r0, float r1, int segments) {
    std::vector<Pt> points;
    for (int i = 0; i <= segments; ++i) {
        // Needs at least one segment. The curve is pulled toward c without reaching it: at t 0.5
        // the weights are 0.25, 0.5 and 0.25.
        const float t = float(i) / float(segments);
        const float u = 1.f - t;
        points.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x,
                          u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
    return stroke(points, r0, r1);
}

Shape operator|(const Shape& a, const Shape& b) {
    return {[da = a.d, db = b.d](float x, float y) { return std::min(da(x, y), db(x, y)); },
            unite(a.box, b.box)};
}

// The point must be inside both, so the larger distance decides. The overlap of the boxes is
// enough to hold the result.
Shape operator&(const Shape& a, const Shape& b) {
    return {[da = a.d, db = b.d](float x, float y) { return std::max(da(x, y), db(x, y)); },
            {std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0),
             std::min(a.box.x1, b.box.x1), std::min(a.box.y1, b.box.y1)}};
}

Shape operator-(const Shape& a, const Shape& b) {
    return {[da = a.d, db = b.d](float x, float y) { return std::max(da(x, y), -db(x, y)); },
            a.box};
}

Shape outline(const Shape& s, float width) {
    return {[d = s.d, h = width / 2](float x, float y) { return std::abs(d(x, y)) - h; },
            expand(s.box, width / 2)};
}

Shape grow(const Shape& s, float amount) {
    // Shrinking keeps the old box, which is larger than needed but still encloses the shape.
    return {[d = s.d, amount](float x, float y) { return d(x, y) - amount; },
            expand(s.box, std::max(amount, 0.f))};
}

Shape translate(const Shape& s, float dx, float dy) {
    return {[d = s.d, dx, dy](float x, float y) { return d(x - dx, y - dy); },
            {s.box.x0 + dx, s.box.y0 + dy, s.box.x1 + dx, s.box.y1 + dy}};
}

Shape mirror(const Shape& s, float axis) {
    // The box's sides swap as they are reflected: about axis 50, the span 10 to 20 becomes 80 to
    // 90.
    return {[d = s.d, axis](float x, float y) { return d(2 * axis - x, y); },
            {2 * axis - s.box.x1, s.box.y0, 2 * axis - s.box.x0, s.box.y1}};
}

Paint solid(Rgbaf c) {
    return [c](float, float) { return c; };
}

Paint vgrad(float y0, Rgbaf c0, float y1, Rgbaf c1) {
    // The end colours hold beyond y0 and y1, which must differ because their difference is the
    // divisor.
    return [=](float, float y) { return mix(c0, c1, clamp01((y - y0) / (y1 - y0))); };
}

Paint hgrad(float x0, Rgbaf c0, float x1, Rgbaf c1) {
    return [=](float x, float) { return mix(c0, c1, clamp01((x - x0) / (x1 - x0))); };
}

Paint radial(float cx, float cy, float r, Rgbaf inner, Rgbaf outer) {
    return [=](float x, float y) { return mix(inner, outer, clamp01(length(x - cx, y - cy) / r)); };
}

Canvas::Canvas(int width, int height, bool wrap_x)
    : width_(width), height_(height), wrap_x_(wrap_x), px_(std::size_t(width) * height) {}

template <typename F>
void Canvas::cover(const Box& box, F&& f) {
    // The box is widened by at least a pixel on each side to catch the soft edge, then clipped to
    // the canvas. Rows do not wrap.
    const int y0 = std::max(0, int(std::floor(box.y0)) - 1);
    const int y1 = std::min(height_, int(std::ceil(box.y1)) + 2);
    for (int shift = -1; shift <= 1; ++shift) {
        if (shift != 0 && !wrap_x_) continue;
        // Wrapped canvases draw the shape one width to the left and right as well. On a canvas 100
        // wide, a shape from 95 to 105 is also drawn at -5 to 5, and pixel 3 is evaluated at x
        // 103.5, so both paint and distance continue unbroken across the seam.
        const float offset = float(shift * width_);
        const int x0 = std::max(0, int(std::floor(box.x0 + offset)) - 1);
        const int x1 = std::min(width_, int(std::ceil(box.x1 + offset)) + 2);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                f(std::size_t(y) * width_ + x, x + 0.5f - offset, y + 0.5f);
    }
}

void Canvas::composite(Premul& dst, Rgbaf c, float coverage, Blend blend) {
    const float a = clamp01(c.a * coverage);
    if (a <= 0.f) return;
    // Added light may push a channel above 1 or above its alpha. It stays that way in the buffer
    // and is clamped when read back through at.
    if (blend == Blend::add) {
        dst.r += c.r * a;
        dst.g += c.g * a;
        dst.b += c.b * a;
        dst.a += a * (1.f - dst.a);
        return;
    }
    dst.r = c.r * a + dst.r * (1.f - a);
    dst.g = c.g * a + dst.g * (1.f - a);
    dst.b = c.b * a + dst.b * (1.f - a);
    dst.a = a + dst.a * (1.f - a);
}

// A distance of -0.5 or less covers the pixel fully, 0 covers half and 0.5 or more nothing.
void Canvas::fill(const Shape& s, const Paint& paint, float opacity) {
    cover(s.box, [&](std::size_t i, float x, float y) {
        // A pixel is one unit wide, so the edge ramps over the pixel straddling it.
        const float coverage = clamp01(0.5f - s.d(x, y));
        if (coverage > 0.f) composite(px_[i], paint(x, y), coverage * opacity, Blend::over);
    });
}

void Canvas::glow(const Shape& s, Rgbaf c, float radius, Blend blend) {
    cover(expand(s.box, radius), [&](std::size_t i, float x, float y) {
        // Full strength inside and on the edge, then a squared fall-off: halfway out, a quarter
        // remains. The radius is a divisor and must be above zero.
        const float t = 1.f - clamp01(s.d(x, y) / radius);
        if (t > 0.f) composite(px_[i], c, t * t, blend);
    });
}

void Canvas::wash(const Paint& paint) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            composite(px_[std::size_t(y) * width_ + x], paint(x + 0.5f, y + 0.5f), 1.f,
                      Blend::over);
}

// Pixels that land outside are dropped, even on a wrapping canvas, so callers who want a tiled
// picture paste it repeatedly.
void Canvas::paste(const Canvas& source, int x, int y) {
    for (int sy = 0; sy < source.height_; ++sy)
        for (int sx = 0; sx < source.width_; ++sx) {
            const int tx = x + sx, ty = y + sy;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            composite(px_[std::size_t(ty) * width_ + tx], source.at(sx, sy), 1.f, Blend::over);
        }
}

Rgbaf Canvas::at(int x, int y) const {
    const Premul& p = px_[std::size_t(y) * width_ + x];
    // With no alpha there is no colour to recover, and the division below would fail. The caller
    // must keep x and y within the canvas.
    if (p.a <= 0.f) return {0.f, 0.f, 0.f, 0.f};
    const float a = std::min(p.a, 1.f);
    return {clamp01(p.r / a), clamp01(p.g / a), clamp01(p.b / a), a};
}

std::vector<Rgba> Canvas::to_pixels() const {
    std::vector<Rgba> out;
    out.reserve(px_.size());
    auto byte = [](float v) { return std::uint8_t(std::lround(clamp01(v) * 255.f)); };
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Rgbaf c = at(x, y);
            const std::uint8_t a = byte(c.a);
            // Fully transparent pixels carry no colour, which also keeps the PNG small.
            if (a == 0) out.push_back({0, 0, 0, 0});
            else out.push_back({byte(c.r), byte(c.g), byte(c.b), a});
        }
    return out;
}

Image Canvas::to_image() const { return image_from_pixels(width_, height_, to_pixels()); }

}  // namespace mw::art
