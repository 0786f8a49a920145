/*
 * Builds the shading paints and small fittings that the pictures share. The paint makers return
 * closures that turn a pixel position into a colour and draw nothing themselves. The other helpers
 * paint straight onto the given canvas, back layer first, so a caller runs them after whatever
 * they should sit on.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "assetgen/art.h"

namespace mw::art {

Paint cylinder(float centre, float r, Rgbaf base, bool vertical) {
    return [=](float x, float y) {
        // The clamp keeps the root's argument at zero or more for pixels outside the radius. Light
        // peaks near n = -0.45, a little above the middle (0.20 + 0.79, about 1); at n = 1 it is 0
        // and the base is shaded by 0.45.
        const float n = std::clamp(((vertical ? x : y) - centre) / r, -1.f, 1.f);
        const float depth = std::sqrt(1.f - n * n);
        // Light from above and in front, as from the ceiling lamps.
        const float light = std::max(0.f, -0.45f * n + 0.89f * depth);
        const float specular = std::pow(light, 24.f);
        Rgbaf c = shade(base, 0.45f + 0.75f * light);
        c = mix(c, rgb(235, 245, 255, base.a), 0.45f * specular);
        return c;
    };
}

Paint hazard_stripes(float period) {
    return [=](float x, float y) {
        const float s = (x + y) / period;
        const float f = s - std::floor(s);
        // Pixel distance to the nearest stripe edge; the stripes run at 45 degrees.
        const float scale = period / std::numbers::sqrt2_v<float>;
        // Negative in yellow, positive in black, so the clamp below blends the edge over one
        // pixel. With period 16, x + y = 4 gives f = 0.25 and d = -2.8, full yellow; x + y = 8
        // gives d = 0, an even mix.
        const float d = f < 0.5f ? -std::min(f, 0.5f - f) * scale
                                 : std::min(f - 0.5f, 1.f - f) * scale;
        return mix(ink::hazard_black, ink::hazard_yellow, std::clamp(0.5f - d, 0.f, 1.f));
    };
}

Paint rim(const Shape& s, Rgbaf c, float depth) {
    // The distance function is copied into the closure, so the paint can outlive `s`. Squaring t
    // makes the colour fade fast: halfway to `depth` its alpha is a quarter.
    return [d = s.d, c, depth](float x, float y) {
        const float t = 1.f - std::clamp(-d(x, y) / depth, 0.f, 1.f);
        return with_alpha(c, c.a * t * t);
    };
}

void sparks(Canvas& canvas, float x, float y, float reach, std::uint32_t seed) {
    // The added 1 keeps seed 0 from starting at state 0, which the xorshift in `next` could not
    // leave. The order of the draws is part of the picture: one more draw changes everything after
    // it.
    std::uint32_t state = seed * 2654435761u + 1u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state % 10000) / 10000.f;
    };
    canvas.glow(circle(x, y, 1.5f), rgb(255, 190, 110, 0.55f), reach * 0.7f);
    for (int i = 0; i < 9; ++i) {
        const float angle = next() * 2.f * std::numbers::pi_v<float>;
        const float len = reach * (0.45f + 0.55f * next());
        const float cx = std::cos(angle), cy = std::sin(angle);
        const Pt a{x + cx * len * 0.25f, y + cy * len * 0.25f};
        const Pt b{x + cx * len, y + cy * len};
        const Shape ray = taper(a, 0.9f, b, 0.25f);
        canvas.glow(ray, with_alpha(ink::spark_glow, 0.6f), 3.f);
        canvas.fill(ray, ink::spark_core);
    }
    // These dots land at 0.6 to 1.2 times `reach`, so a burst can spread a fifth past it.
    for (int i = 0; i < 5; ++i) {
        const float angle = next() * 2.f * std::numbers::pi_v<float>;
        const float len = reach * (0.6f + 0.6f * next());
        const Shape dot = circle(x + std::cos(angle) * len, y + std::sin(angle) * len, 0.8f);
        canvas.glow(dot, with_alpha(ink::spark_glow, 0.7f), 2.5f);
        canvas.fill(dot, ink::spark_core);
    }
    canvas.fill(circle(x, y, 1.8f), rgb(255, 255, 240));
}

void lamp(Canvas& canvas, float x, float y, float r, Rgbaf colour, float halo) {
    if (halo > 0.f) canvas.glow(circle(x, y, r), with_alpha(colour, 0.45f), halo);
    canvas.fill(circle(x, y, r + 0.8f), ink::outline);
    canvas.fill(circle(x, y, r), radial(x - r * 0.3f, y - r * 0.3f, r * 1.6f, shade(colour, 1.45f),
                                        shade(colour, 0.7f)));
    canvas.fill(circle(x - r * 0.35f, y - r * 0.35f, r * 0.3f), rgb(255, 255, 255, 0.7f));
}

void screw(Canvas& canvas, float x, float y, float r) {
    canvas.fill(circle(x, y, r + 0.7f), ink::outline, 0.8f);
    canvas.fill(circle(x, y, r), radial(x - r * 0.4f, y - r * 0.4f, r * 2.f, ink::metal_hi,
                                        ink::metal_lo));
    canvas.fill(capsule({x - r * 0.6f, y + r * 0.3f}, {x + r * 0.6f, y - r * 0.3f}, r * 0.16f),
                ink::outline, 0.7f);
}

}  // namespace mw::art
