/*
 * Draws the walking scientist from a table of joint angles, and the mask both at its own size and
 * enlarged inside the icon. For the scientist, a pose is turned into limb positions by chaining
 * joints from the hip and shoulder, and the hip height is solved first because everything else is
 * placed from it. Parts are then painted from the far side of the body to the near side, each over
 * its own dark, slightly larger silhouette. The mask is laid out once in 56-pixel units and scaled
 * by its caller's factor, so both pictures share one design.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "assetgen/art.h"

namespace mw::art {

namespace {

constexpr float DEG = std::numbers::pi_v<float> / 180.f;

constexpr float THIGH = 37.f;
constexpr float SHIN = 36.f;
constexpr float UPPER_ARM = 30.f;
constexpr float FOREARM = 27.f;
constexpr float GROUND = 198.f;
constexpr float HIP_X = 52.f;
constexpr float LINE = 1.5f;  // outline width around every part

const Rgbaf COAT = rgb(228, 234, 244);
const Rgbaf COAT_SHADOW = rgb(160, 170, 192);
const Rgbaf SKIN = rgb(232, 190, 160);
const Rgbaf HAIR = rgb(84, 80, 96);
const Rgbaf TROUSERS = rgb(54, 60, 86);
const Rgbaf SHOE = rgb(26, 26, 36);
const Rgbaf SHIRT = rgb(100, 136, 196);

// Angles in degrees from straight down; positive swings forward (to the right).
struct Leg {
    // Both limb angles are measured from the vertical, not from the joint above, so changing the
    // thigh leaves the shin's slope alone. `grounded` marks a foot that counts when the hip height
    // is worked out.
    float thigh, shin, foot;
    bool grounded;
};
// As in Leg, `fore` is measured from the vertical and not from the upper arm.
struct Arm {
    float upper, fore;
};
struct Pose {
    Leg near_leg, far_leg;
    Arm near_arm, far_arm;
    float hem;  // the coat's tail swings a little with the stride
};

// Contact, passing, contact on the other foot, passing: each arm swings against its leg.
constexpr Pose POSES[4] = {
    {{24, 8, -14, true}, {-20, -40, 32, true}, {-24, -8}, {22, 40}, -2.f},
    {{0, 2, 0, true}, {18, -32, 18, false}, {2, 14}, {-4, 8}, 0.f},
    {{-20, -40, 32, true}, {24, 8, -14, true}, {22, 40}, {-24, -8}, 2.f},
    {{18, -32, 18, false}, {0, 2, 0, true}, {-4, 8}, {2, 14}, 0.f},
};

// y grows downward, so 0 degrees adds the whole length to y and 90 degrees adds it to x.
Pt swing(Pt from, float length, float degrees) {
    return {from.x + length * std::sin(degrees * DEG), from.y + length * std::cos(degrees * DEG)};
}

// The sense is opposite to that of `swing`: a positive angle turns the toe down and a negative one
// lifts it. With -14 degrees the toe at (13, 5) moves to about (13.8, 1.7), which leaves the heel
// as the lowest point.
Pt rotate(Pt p, float degrees) {
    const float c = std::cos(degrees * DEG), s = std::sin(degrees * DEG);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

struct LegShapes {
    Shape trouser, shoe;
    float lowest;  // below the hip
};

// Chains hip, knee and ankle, then hangs the foot from the ankle. The result serves twice in
// `draw_scientist`: first to measure how far a leg reaches, then to draw it.
LegShapes leg_shapes(Pt hip, const Leg& leg) {
    const Pt knee = swing(hip, THIGH, leg.thigh);
    const Pt ankle = swing(knee, SHIN, leg.shin);
    const Pt heel = rotate({-4, 5}, leg.foot), toe = rotate({13, 5}, leg.foot);
    const Pt h{ankle.x + heel.x, ankle.y + heel.y}, t{ankle.x + toe.x, ankle.y + toe.y};
    const Shape trouser = taper(hip, 7.5f, knee, 6.f) | taper(knee, 6.f, ankle, 4.6f);
    const Shape shoe = capsule(h, t, 3.8f) | circle(ankle.x + 1, ankle.y + 1.5f, 4.6f);
    // The 3.8 is the radius of the sole's capsule and must change with it. Subtracting the hip
    // makes the value independent of where the leg stands.
    return {trouser, shoe, std::max(h.y, t.y) + 3.8f - hip.y};
}

void draw_leg(Canvas& c, const LegShapes& leg, float light) {
    // One silhouette for trouser and shoe together, laid down first, so that no dark line crosses
    // the ankle.
    c.fill(grow(leg.trouser | leg.shoe, LINE), ink::outline);
    c.fill(leg.trouser, shade(TROUSERS, light));
    c.fill(leg.shoe, shade(SHOE, light));
    // The shoe minus a copy of itself moved 1.2 px down leaves a thin strip along its upper edge,
    // a highlight.
    c.fill(leg.shoe - translate(leg.shoe, 0, 1.2f), rgb(90, 94, 116, 0.8f));
}

void draw_arm(Canvas& c, Pt shoulder, const Arm& arm, float light) {
    const Pt elbow = swing(shoulder, UPPER_ARM, arm.upper);
    const Pt wrist = swing(elbow, FOREARM, arm.fore);
    const Pt hand = swing(wrist, 5.f, arm.fore + 6.f);
    const Shape sleeve = taper(shoulder, 6.5f, elbow, 5.8f) | taper(elbow, 5.8f, wrist, 5.2f);
    const Shape palm = ellipse(hand.x, hand.y, 4.2f, 5.f);
    c.fill(grow(sleeve | palm, LINE), ink::outline);
    c.fill(sleeve, shade(COAT, light * 0.94f));
    const Pt cuff = swing(elbow, FOREARM - 2.f, arm.fore);
    c.fill(taper(cuff, 5.3f, wrist, 5.2f), shade(COAT, light * 0.8f));
    // The sleeve's fill has covered part of the hand's outline. This draws it again outside the
    // sleeve, overlapping by half a pixel so that no gap shows at the cuff.
    c.fill(grow(palm, LINE) - grow(sleeve, -0.5f), ink::outline);
    // Cutting the sleeve out of the palm makes the hand look as if it comes from inside the cuff.
    c.fill(palm - sleeve, shade(SKIN, light));
}

}  // namespace

Canvas draw_scientist(int frame) {
    Canvas c(110, 200);
    // The remainder makes frames from 4 upward repeat the walk. It keeps the sign of a negative
    // number, so `frame` has to be zero or more.
    const Pose& pose = POSES[frame % 4];

    // Lower the hips until the planted foot (or feet) touch the ground: the walk's bob.
    float reach = 0.f;
    // The legs are measured from a hip at (0, 0), and the longest grounded reach wins. Frame 0
    // reaches about 79.1 and frame 1 about 81.8, so the hips stand at 118.9 and then 116.2, a rise
    // of nearly 3 px.
    for (const Leg* leg : {&pose.near_leg, &pose.far_leg})
        if (leg->grounded) reach = std::max(reach, leg_shapes({0, 0}, *leg).lowest);
    const float hx = HIP_X, hy = GROUND - reach;
    const Pt hip{hx, hy};
    const Pt shoulder{hx + 1, hy - 38};

    // The far limbs come first, darkened to 0.72 and set 3 px back, so that the near leg and later
    // the coat overlap them.
    draw_arm(c, {shoulder.x - 3, shoulder.y}, pose.far_arm, 0.72f);
    draw_leg(c, leg_shapes({hip.x - 3, hip.y}, pose.far_leg), 0.72f);
    draw_leg(c, leg_shapes(hip, pose.near_leg), 1.f);

    // Neck and head.
    const Shape neck = rect(hx - 1, hy - 64, hx + 9, hy - 40, 3.f);
    c.fill(grow(neck, LINE), ink::outline);
    c.fill(neck, shade(SKIN, 0.82f));
    const float cx = hx + 5, cy = hy - 78;
    const Shape skull = ellipse(cx, cy, 17.5f, 20.5f);
    const Shape head = skull | ellipse(cx + 7, cy + 9, 11.f, 11.f) | circle(cx + 17, cy + 4, 3.2f);
    // The skull grown by 2.5 px is kept above the brow or behind the ear, five circles add tufts,
    // and the last rectangle cuts away what hangs below cy + 16. The far-off bounds such as -50
    // and 160 merely lie beyond the canvas, making the rectangles act as half-planes.
    const Shape hair = ((grow(skull, 2.5f) & (rect(-50, -50, 160, cy - 7) | rect(-50, -50, cx - 4, cy + 14))) |
                        circle(cx - 7, cy - 19, 7.5f) | circle(cx + 4, cy - 22, 7.f) |
                        circle(cx + 13, cy - 17, 6.f) | circle(cx - 15, cy - 11, 6.5f) |
                        circle(cx - 17, cy + 1, 5.f)) -
                       rect(-50, cy + 16, 160, 260);
    c.fill(grow(head | hair, LINE), ink::outline);
    c.fill(head, hgrad(cx - 17, shade(SKIN, 0.85f), cx + 18, SKIN));
    c.fill(hair, vgrad(cy - 28, shade(HAIR, 1.35f), cy + 14, HAIR));
    const Shape ear = ellipse(cx - 2, cy + 2, 3.2f, 4.6f);
    c.fill(ear, shade(SKIN, 0.8f));
    c.fill(curve({cx - 1, cy - 1}, {cx - 4, cy + 2}, {cx - 1, cy + 5}, 0.6f, 0.6f), shade(SKIN, 0.6f));
    c.fill(capsule({cx + 7, cy - 8}, {cx + 16, cy - 7.5f}, 1.1f), HAIR);
    // Round glasses, their arm running back to the ear.
    c.fill(capsule({cx, cy - 1}, {cx + 7, cy - 1}, 0.8f), rgb(30, 34, 50));
    c.fill(circle(cx + 12, cy - 1, 5.2f), rgb(170, 230, 255, 0.3f));
    c.fill(circle(cx + 13, cy - 0.5f, 1.6f), rgb(24, 24, 34));
    c.fill(outline(circle(cx + 12, cy - 1, 5.2f), 1.5f), rgb(30, 34, 50));
    c.fill(capsule({cx + 9.5f, cy - 4}, {cx + 11, cy - 4.8f}, 0.6f), rgb(255, 255, 255, 0.8f));
    c.fill(capsule({cx + 12, cy + 11.5f}, {cx + 15.5f, cy + 11}, 0.7f), rgb(140, 80, 80));

    // The lab coat.
    const float hem = pose.hem;
    // `hem` moves just the two bottom corners, so the coat's tail swings while its shoulders stay
    // put. Painted after the legs and neck, the coat hides the hip joints and the base of the
    // neck.
    const Shape coat = grow(polygon({{hx - 8, hy - 45}, {hx - 15, hy - 40}, {hx - 17, hy - 20},
                                     {hx - 20 + hem, hy + 30}, {hx + 20 + hem, hy + 30},
                                     {hx + 17, hy - 8}, {hx + 17, hy - 34}, {hx + 12, hy - 43},
                                     {hx + 6, hy - 46}}),
                            3.f);
    c.fill(grow(coat, LINE), ink::outline);
    c.fill(coat, hgrad(hx - 22, COAT_SHADOW, hx + 16, COAT));
    c.fill(coat & rect(-50, hy + 14, 160, hy + 40), vgrad(hy + 14, rgb(0, 0, 0, 0.f), hy + 34,
                                                          with_alpha(COAT_SHADOW, 0.8f)));
    const Shape shirt = grow(polygon({{hx + 1, hy - 48}, {hx + 14, hy - 47}, {hx + 15, hy - 28}}), 0.5f);
    c.fill(shirt, SHIRT);
    c.fill(taper({hx + 10, hy - 45}, 1.5f, {hx + 14, hy - 30}, 2.2f), rgb(36, 44, 84));
    c.fill(stroke({{hx, hy - 48}, {hx + 14, hy - 27}, {hx + 19, hy - 10}}, 0.9f, 0.7f), COAT_SHADOW);
    // Breast pocket with pens, a clip-on badge, buttons and the coat's side seam.
    c.fill(capsule({hx + 6, hy - 37}, {hx + 6, hy - 30}, 1.1f), rgb(60, 150, 230));
    c.fill(capsule({hx + 9, hy - 36}, {hx + 9, hy - 30}, 1.1f), rgb(40, 50, 80));
    c.fill(outline(rect(hx + 3, hy - 31, hx + 14, hy - 22, 1.f), 0.9f), COAT_SHADOW);
    c.fill(rect(hx + 8, hy - 16, hx + 16, hy - 5, 1.f), rgb(210, 226, 240));
    c.fill(rect(hx + 8, hy - 16, hx + 16, hy - 12, 1.f), rgb(60, 170, 230));
    c.fill(outline(rect(hx + 8, hy - 16, hx + 16, hy - 5, 1.f), 0.8f), rgb(60, 70, 100));
    // The small multiple of `by` lets the column lean with the coat's front: the top button sits
    // at hx + 16.8, the lowest at about hx + 19.
    for (float by : {-20.f, -2.f, 16.f}) c.fill(circle(hx + 18 + by * 0.06f, hy + by, 1.2f), COAT_SHADOW);
    c.fill(capsule({hx - 12, hy + 4}, {hx + 2, hy + 4}, 0.8f), COAT_SHADOW);

    // Last, because the near arm swings in front of the coat and its details.
    draw_arm(c, shoulder, pose.near_arm, 1.f);
    return c;
}

namespace {

// The mask in the 56-pixel design, scaled by `s` and moved to (ox, oy): a pale oval face
// with a black rim over three red tentacles, like the one the game draws for itself.
void mask_into(Canvas& c, float s, float ox, float oy) {
    // `p` scales positions alone; radii, widths and offsets have to be multiplied by `s`
    // separately. In the icon (s = 4, offset 16, 12) the face centre (28, 21) lands on (128, 96).
    auto p = [=](float x, float y) { return Pt{ox + x * s, oy + y * s}; };
    const Rgbaf tentacle = rgb(255, 100, 100);
    for (int i = 0; i < 3; ++i) {
        const float x0 = 20.f + 8.f * i, spread = (i - 1) * 4.f, phase = i * 2.1f;
        std::vector<Pt> path;
        for (int k = 0; k <= 16; ++k) {
            const float t = k / 16.f;
            // The sway is multiplied by t, so each tentacle is fixed at its root and moves up to
            // 3.2 units at its tip. The roots, at y = 28, are later hidden by the face.
            path.push_back(p(x0 + spread * t + 3.2f * std::sin(t * 5.f + phase) * t, 28.f + 26.f * t));
        }
        const Shape limb = stroke(path, 3.6f * s, 1.1f * s);
        c.fill(grow(limb, 1.1f * s), rgb(110, 24, 36));
        c.fill(limb, tentacle);
        // A pale line down one side, and suckers down the other.
        std::vector<Pt> sheen;
        // The path has 17 points, and this takes 2 to 12, stopping short of both ends. Adding 4 to
        // k avoids subtracting from an unsigned size.
        for (std::size_t k = 2; k + 4 < path.size(); ++k) sheen.push_back({path[k].x - 1.2f * s, path[k].y});
        c.fill(stroke(sheen, 0.8f * s, 0.4f * s), rgb(255, 180, 170, 0.8f));
        // These indices must stay below the path's 17 points. The radii shrink with the limb:
        // 0.85, 0.7 and 0.55 units.
        for (std::size_t k : {5u, 8u, 11u}) {
            const float r = (1.1f - k * 0.05f) * s;
            c.fill(circle(path[k].x + 1.6f * s, path[k].y, r), rgb(255, 205, 195));
        }
    }
    const Pt centre = p(28, 21);
    const Shape face = ellipse(centre.x, centre.y, 20.f * s, 15.f * s);
    c.fill(grow(face, 1.3f * s), rgb(0, 0, 0));
    c.fill(face, radial(centre.x - 7 * s, centre.y - 8 * s, 30 * s, rgb(250, 250, 244),
                        rgb(200, 200, 188)));
    // Eye holes slanting down toward the nose, a red spark in each.
    for (float side : {-1.f, 1.f}) {
        const Pt outer = p(28 + side * 13.5f, 16.5f), inner = p(28 + side * 4.f, 21.f);
        const Shape eye = taper(outer, 1.4f * s, inner, 2.9f * s);
        c.fill(eye, rgb(14, 8, 12));
        const Pt pupil = p(28 + side * 7.5f, 19.5f);
        c.glow(circle(pupil.x, pupil.y, 0.9f * s), rgb(255, 60, 60, 0.6f), 2.6f * s);
        c.fill(circle(pupil.x, pupil.y, 1.1f * s), rgb(255, 110, 100));
    }
    c.fill(curve(p(21, 29.5f), p(28, 27.5f), p(35, 29.5f), 0.8f * s, 0.8f * s), rgb(60, 50, 50), 0.8f);
    c.fill(curve(p(13, 13), p(18, 8), p(26, 7), 0.9f * s, 0.5f * s), rgb(255, 255, 255, 0.8f));
}

}  // namespace

Canvas draw_mask() {
    Canvas c(56, 56);
    mask_into(c, 1.f, 0.f, 0.f);
    return c;
}

Canvas draw_icon() {
    Canvas c(256, 256);
    const Shape tile = rect(8, 8, 248, 248, 40.f);
    c.fill(grow(tile, 2.f), ink::outline);
    c.fill(tile, vgrad(8, rgb(34, 38, 62), 248, rgb(12, 12, 22)));
    // Intersecting with the tile keeps the grid lines inside its rounded corners.
    for (float x = 40; x < 248; x += 32) c.fill(rect(x, 8, x + 1.5f, 248) & tile, rgb(90, 200, 240, 0.08f));
    for (float y = 40; y < 248; y += 32) c.fill(rect(8, y, 248, y + 1.5f) & tile, rgb(90, 200, 240, 0.08f));
    c.fill(tile, radial(128, 110, 120, rgb(255, 60, 60, 0.28f), rgb(255, 60, 60, 0.f)));
    c.fill(outline(tile, 3.f), rgb(80, 92, 126));
    // At four times its size the 56-unit design is 224 px wide, and an offset of 16 centres it in
    // 256.
    mask_into(c, 4.f, 16.f, 12.f);
    return c;
}

}  // namespace mw::art
