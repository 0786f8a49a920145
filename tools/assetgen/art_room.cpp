/*
 * Paints the two backdrop pictures, wall and floor, by stacking signed-distance shapes on a canvas
 * that wraps left to right. Later fills cover earlier ones, so the order of calls is the depth
 * order: base wash, panels, fittings, then ceiling, lamplight, pipes and kick plate. The helpers
 * share just the canvas they are handed and the layout constants. Positions are in pixels with y
 * growing downward, and the fittings sit at fixed coordinates chosen to match the panel columns,
 * so moving a column means moving what is mounted on it.
 */
#include <cmath>
#include <numbers>

#include "assetgen/art.h"

namespace mw::art {

namespace {

constexpr float W = WALL_WIDTH;
constexpr float CEILING = 64.f;       // underside of the ceiling lip
constexpr float PANEL_TOP = 128.f;
constexpr float PANEL_SPLIT = 376.f;  // between the upper and the lower row
constexpr float PANEL_BOTTOM = 548.f;
constexpr float PANEL_WIDTH = 240.f;

// A wall panel with a bevel: lit along its top and left, shadowed along the rest.
void panel(Canvas& c, float x0, float y0, float x1, float y1) {
    // One shape is filled three times: shifted down-right as shadow, shifted up-left as highlight,
    // then in place. The last fill hides all but thin slivers of the first two, and those slivers
    // are the bevel.
    const Shape face = rect(x0, y0, x1, y1, 5.f);
    c.fill(translate(face, 1.5f, 1.5f), rgb(8, 8, 14));
    c.fill(translate(face, -1.f, -1.f), rgb(56, 60, 82));
    c.fill(face, vgrad(y0, rgb(33, 35, 51), y1, rgb(25, 26, 39)));
}

void rivets(Canvas& c, float x0, float y0, float x1, float y1) {
    for (float x : {x0 + 10.f, x1 - 10.f})
        for (float y : {y0 + 10.f, y1 - 10.f}) screw(c, x, y, 2.6f);
}

void ceiling(Canvas& c) {
    c.fill(rect(0, 0, W, CEILING), vgrad(0, rgb(8, 8, 13), CEILING, rgb(17, 17, 27)));
    c.fill(rect(0, CEILING - 8, W, CEILING), rgb(40, 42, 58));
    c.fill(rect(0, CEILING - 8, W, CEILING - 6.5f), rgb(72, 76, 100));
    // The lip's shadow on the wall fades from 45% black to nothing over 10 pixels, so it ends
    // without a visible line.
    c.fill(rect(0, CEILING, W, CEILING + 10), vgrad(CEILING, rgb(0, 0, 0, 0.45f),
                                                    CEILING + 10, rgb(0, 0, 0, 0.f)));
    // Ceiling beams, darker blocks between the lamps.
    for (float x : {390.f, 870.f}) {
        // The gradient runs to CEILING although the beam stops 8 pixels above it, so the beam's
        // foot reaches 56/64 of the blend, not the full end colour.
        c.fill(rect(x - 22, 0, x + 22, CEILING - 8), vgrad(0, rgb(14, 14, 22), CEILING,
                                                           rgb(26, 27, 40)));
        c.fill(rect(x - 22, 0, x - 20.5f, CEILING - 8), rgb(44, 46, 64));
    }
}

// Each pool is a trapezoid that widens from 104 pixels under the lamp to 380 at the panels' foot
// while its alpha falls from 0.10 to zero. It tints whatever is already on the canvas, so the lit
// fittings must be drawn before this.
void lamps(Canvas& c) {
    for (float x : {150.f, 630.f}) {
        // The pool of light first, so that the fixture sits on top of it.
        c.fill(polygon({{x - 52, CEILING + 10}, {x + 52, CEILING + 10}, {x + 190, PANEL_BOTTOM},
                        {x - 190, PANEL_BOTTOM}}),
               vgrad(CEILING + 10, rgb(130, 180, 240, 0.10f), PANEL_BOTTOM,
                     rgb(130, 180, 240, 0.f)));
        const Shape lens = rect(x - 52, CEILING + 4, x + 52, CEILING + 10, 2.f);
        // The glow goes down before the housing, which then masks the light above the lens. The
        // lens itself is filled last because its top 2 pixels overlap the housing.
        c.glow(lens, rgb(140, 200, 255, 0.35f), 46.f, Blend::add);
        c.fill(rect(x - 60, CEILING - 8, x + 60, CEILING + 6, 3.f), rgb(48, 52, 70));
        c.fill(rect(x - 60, CEILING - 8, x + 60, CEILING - 6, 3.f), rgb(80, 86, 110));
        c.fill(lens, vgrad(CEILING + 4, rgb(240, 250, 255), CEILING + 10, rgb(170, 215, 250)));
    }
}

void pipes(Canvas& c) {
    struct Run {
        float y, r;
        Rgbaf colour;
    };
    // Each run gets a translucent outline 1.5 pixels wider on both sides, then the shaded body.
    // The second run is drawn after the first, so its hangers, which also start at the ceiling,
    // pass in front of the upper pipe.
    for (const Run& run : {Run{88.f, 9.f, rgb(78, 86, 112)}, Run{110.f, 5.5f, rgb(70, 74, 96)}}) {
        c.fill(rect(0, run.y - run.r - 1.5f, W, run.y + run.r + 1.5f), ink::outline, 0.8f);
        c.fill(rect(0, run.y - run.r, W, run.y + run.r), cylinder(run.y, run.r, run.colour));
        // Clamps hanging from the ceiling, and a flange at every joint.
        for (float x = 60.f; x < W; x += 240.f) {
            c.fill(rect(x - 3, CEILING, x + 3, run.y - run.r), rgb(36, 38, 52));
            c.fill(rect(x - 6, run.y - run.r - 2, x + 6, run.y + run.r + 2, 2.f),
                   cylinder(run.y, run.r + 2, shade(run.colour, 0.85f)));
        }
    }
    // An upright pipe with a gauge and a valve, dropping into the floor.
    const float px = 480.f, pr = 7.f;
    // The upright starts at y 88, the centre line of the thicker run, and the round joint drawn
    // next hides its square end. Its x of 480 lies in the gap between the second and third panel
    // columns.
    c.fill(rect(px - pr - 1.5f, 88, px + pr + 1.5f, WALL_FLOOR_Y), ink::outline, 0.8f);
    c.fill(rect(px - pr, 88, px + pr, WALL_FLOOR_Y), cylinder(px, pr, rgb(78, 86, 112), true));
    c.fill(circle(px, 88, 12), ink::outline);
    c.fill(circle(px, 88, 10.5f), radial(px - 4, 84, 16, rgb(110, 118, 146), rgb(52, 56, 76)));
    for (float y : {200.f, 470.f})
        c.fill(rect(px - pr - 2, y - 4, px + pr + 2, y + 4, 2.f),
               cylinder(px, pr + 2, rgb(66, 72, 94), true));
    // Pressure gauge.
    const float gy = 290.f;
    c.fill(circle(px, gy, 15), ink::outline);
    c.fill(circle(px, gy, 13.5f), rgb(88, 94, 120));
    c.fill(circle(px, gy, 10.5f), radial(px - 3, gy - 3, 14, rgb(196, 204, 214),
                                          rgb(140, 148, 162)));
    for (int i = 0; i <= 6; ++i) {
        // Seven ticks run from 135 to 405 degrees in steps of 45. With y pointing down, the first
        // is at the lower left, the fourth at the top and the last at the lower right, leaving the
        // open quarter of the dial at the bottom.
        const float a = std::numbers::pi_v<float> * (0.75f + 1.5f * i / 6.f);
        c.fill(capsule({px + std::cos(a) * 7.5f, gy + std::sin(a) * 7.5f},
                       {px + std::cos(a) * 9.5f, gy + std::sin(a) * 9.5f}, 0.5f),
               rgb(40, 44, 60));
    }
    c.fill(taper({px, gy}, 1.4f, {px + 6, gy - 4}, 0.5f), rgb(30, 34, 50));
    c.fill(circle(px, gy, 1.8f), rgb(30, 34, 50));
    // Valve wheel.
    const float vy = 400.f;
    for (int i = 0; i < 4; ++i) {
        // Spokes point along the diagonals, at 45, 135, 225 and 315 degrees. They come before the
        // rim and the hub, which cover their outer ends and the point where they meet.
        const float a = std::numbers::pi_v<float> * (0.25f + 0.5f * i);
        c.fill(capsule({px, vy}, {px + std::cos(a) * 14, vy + std::sin(a) * 14}, 1.6f),
               rgb(60, 66, 88));
    }
    // The dark band spans radii 12.5 to 17.5 and the metal one 13.25 to 16.75, which leaves a 0.75
    // pixel outline on both edges of the rim.
    c.fill(outline(circle(px, vy, 15), 5.f), ink::outline);
    c.fill(outline(circle(px, vy, 15), 3.5f), radial(px - 6, vy - 8, 30, rgb(120, 128, 156),
                                                      rgb(54, 58, 80)));
    c.fill(circle(px, vy, 4), rgb(90, 96, 122));
    // A thin conduit at the far end of the tile.
    const float cx = 728.f;
    c.fill(rect(cx - 4, CEILING, cx + 4, WALL_FLOOR_Y), ink::outline, 0.7f);
    c.fill(rect(cx - 3, CEILING, cx + 3, WALL_FLOOR_Y), cylinder(cx, 3, rgb(62, 66, 86), true));
    for (float y = 150.f; y < WALL_FLOOR_Y; y += 120.f)
        c.fill(rect(cx - 5, y, cx + 5, y + 5, 1.f), rgb(40, 42, 58));
}

// A dim wall screen with a molecule on it.
void wall_screen(Canvas& c, float x0, float y0, float x1, float y1) {
    const Shape frame = rect(x0, y0, x1, y1, 4.f);
    const Shape glass = rect(x0 + 5, y0 + 5, x1 - 5, y1 - 5, 2.f);
    c.fill(grow(frame, 1.5f), ink::outline);
    c.fill(frame, rgb(46, 50, 68));
    c.fill(glass, vgrad(y0, rgb(10, 28, 40), y1, rgb(6, 16, 26)));
    const Rgbaf line = rgb(80, 200, 240, 0.16f);
    // Grid lines start 12 pixels inside the glass edge and repeat every 12. Intersecting with the
    // glass keeps them off the frame and its rounded corners.
    for (float x = x0 + 17; x < x1 - 5; x += 12) c.fill(rect(x, y0 + 5, x + 1, y1 - 5) & glass, line);
    for (float y = y0 + 17; y < y1 - 5; y += 12) c.fill(rect(x0 + 5, y, x1 - 5, y + 1) & glass, line);
    // A ring of six atoms with two side chains.
    const float mx = (x0 + x1) / 2 - 14, my = (y0 + y1) / 2, r = 26;
    std::vector<Pt> ring;
    for (int i = 0; i < 6; ++i) {
        // Corners sit at 30 degrees plus multiples of 60, so atom 0 is at the lower right and atom
        // 4 at the very top. The side chains start from those two, and both lean right into the
        // room left by shifting the ring 14 pixels left of centre.
        const float a = std::numbers::pi_v<float> / 3 * i + std::numbers::pi_v<float> / 6;
        ring.push_back({mx + std::cos(a) * r, my + std::sin(a) * r});
    }
    const Rgbaf bond = rgb(110, 220, 255, 0.75f);
    // The bond from the last atom to the first closes the ring, and the loop adds the other five.
    // All bonds are joined into one shape because the colour is translucent: filled separately,
    // they would look brighter where they overlap at the atoms.
    Shape bonds = capsule(ring[5], ring[0], 1.2f);
    for (int i = 1; i < 6; ++i) bonds = bonds | capsule(ring[i - 1], ring[i], 1.2f);
    const Pt tail1{ring[0].x + 30, ring[0].y + 10}, tail2{ring[4].x + 14, ring[4].y - 26};
    bonds = bonds | capsule(ring[0], tail1, 1.2f) | capsule(ring[4], tail2, 1.2f);
    c.glow(bonds, rgb(80, 200, 255, 0.25f), 6.f, Blend::add);
    c.fill(bonds, bond);
    for (Pt p : ring) c.fill(circle(p.x, p.y, 3.6f), rgb(150, 235, 255, 0.9f));
    c.fill(circle(tail1.x, tail1.y, 4.5f), rgb(120, 240, 190, 0.9f));
    c.fill(circle(tail2.x, tail2.y, 4.5f), rgb(150, 235, 255, 0.9f));
    // Read-outs along the bottom.
    for (int i = 0; i < 4; ++i)
        c.fill(rect(x0 + 14, y1 - 36 + i * 7.f, x0 + 14 + 22.f + 13.f * ((i * 7) % 5), y1 - 33 + i * 7.f),
               rgb(100, 210, 250, 0.45f));
    // A faint triangular glare over the top left corner, drawn last so that it lies over the
    // picture on the screen.
    c.fill(polygon({{x0 + 5, y0 + 5}, {x0 + 60, y0 + 5}, {x0 + 5, y0 + 60}}) & glass,
           rgb(255, 255, 255, 0.04f));
}

// Each slot is 4 pixels high with a 1.5 pixel lit lip below it, so a pitch above 5.5 leaves some
// backing plate between slots. The loop stops when a whole slot no longer fits: from 492 to 526
// with pitch 6, the last one starts at 522 and ends exactly at 526. The pitch must be positive, or
// the loop would not end.
void vent(Canvas& c, float x0, float y0, float x1, float y1, float pitch) {
    c.fill(rect(x0 - 4, y0 - 4, x1 + 4, y1 + 4, 4.f), rgb(20, 21, 32));
    for (float y = y0; y + 4 <= y1; y += pitch) {
        c.fill(rect(x0, y, x1, y + 4, 2.f), rgb(8, 8, 13));
        c.fill(rect(x0, y + 4, x1, y + 5.5f, 1.f), rgb(50, 54, 74));
    }
}

// A cylinder of glowing culture fluid set into the wall.
void specimen_tank(Canvas& c, float x0, float y0, float x1, float y1) {
    const float cx = (x0 + x1) / 2;
    const Shape glass = rect(x0, y0, x1, y1, 14.f);
    c.fill(grow(glass, 2.f), ink::outline);
    c.fill(glass, hgrad(x0, rgb(20, 58, 70), x1, rgb(12, 34, 44)));
    // The fluid starts 30 pixels below the top of the glass, leaving an empty space above it.
    // Intersecting with the glass gives the fluid the tank's rounded bottom.
    c.fill(rect(x0, y0 + 30, x1, y1) & glass, vgrad(y0 + 30, rgb(30, 110, 120, 0.75f), y1,
                                                   rgb(20, 70, 84, 0.85f)));
    c.fill(rect(x0, y0 + 29, x1, y0 + 31) & glass, rgb(120, 230, 230, 0.55f));
    c.glow(rect(x0 + 10, y0 + 40, x1 - 10, y1 - 10), rgb(60, 200, 200, 0.10f), 30.f, Blend::add);
    // Something small and unfinished floats inside.
    const float sy = (y0 + y1) / 2 + 18;
    c.fill(ellipse(cx, sy, 10, 13), rgb(140, 200, 190, 0.35f));
    c.fill(curve({cx - 3, sy + 10}, {cx - 8, sy + 26}, {cx + 2, sy + 38}, 2.2f, 0.6f),
           rgb(140, 200, 190, 0.3f));
    c.fill(curve({cx + 4, sy + 10}, {cx + 10, sy + 24}, {cx + 5, sy + 36}, 2.f, 0.6f),
           rgb(140, 200, 190, 0.3f));
    // Bubbles are placed from the tank's bottom, except the last, which is placed from its top, so
    // a change of height alters the gap between them.
    for (auto [bx, by, br] : {std::tuple{cx - 14, y1 - 40, 2.5f}, {cx + 10, y1 - 70, 2.f},
                              {cx - 6, y1 - 110, 3.f}, {cx + 14, y1 - 150, 1.8f},
                              {cx - 12, y0 + 60, 2.2f}}) {
        c.fill(outline(circle(bx, by, br), 1.f), rgb(170, 240, 240, 0.6f));
    }
    c.fill(rect(x0 + 8, y0 + 16, x0 + 13, y1 - 16, 2.5f), rgb(255, 255, 255, 0.10f));
    // Metal caps.
    for (auto [ya, yb] : {std::pair{y0 - 10, y0 + 12}, std::pair{y1 - 12, y1 + 10}}) {
        c.fill(rect(x0 - 8, ya - 1.5f, x1 + 8, yb + 1.5f, 4.f), ink::outline);
        c.fill(rect(x0 - 8, ya, x1 + 8, yb, 3.f), cylinder((ya + yb) / 2, (yb - ya) / 2,
                                                           rgb(84, 90, 116)));
    }
    lamp(c, cx, y1 + 26, 3.f, ink::calm_cyan, 9.f);
}

void status_box(Canvas& c, float x, float y) {
    c.fill(rect(x - 1.5f, y - 1.5f, x + 61.5f, y + 37.5f, 4.f), ink::outline);
    c.fill(rect(x, y, x + 60, y + 36, 3.f), vgrad(y, rgb(62, 66, 88), y + 36, rgb(44, 46, 64)));
    c.fill(rect(x + 6, y + 6, x + 54, y + 14, 1.5f), rgb(16, 18, 26));
    c.fill(rect(x + 8, y + 9, x + 36, y + 11), rgb(100, 210, 250, 0.6f));
    lamp(c, x + 14, y + 25, 3.f, ink::calm_cyan, 8.f);
    lamp(c, x + 30, y + 25, 3.f, ink::calm_green, 8.f);
    // The third lamp gets a dull grey and a zero where the other two pass 8, so it reads as
    // switched off.
    lamp(c, x + 46, y + 25, 3.f, rgb(60, 70, 90), 0.f);
}

void kick_plate(Canvas& c) {
    const float top = PANEL_BOTTOM + 6;
    // The gradient ends at WALL_FLOOR_Y and is clamped there, so any wall below the floor line
    // keeps the darkest colour.
    c.fill(rect(0, top, W, WALL_HEIGHT), vgrad(top, rgb(20, 20, 31), WALL_FLOOR_Y, rgb(14, 14, 22)));
    c.fill(rect(0, top, W, top + 2), rgb(54, 58, 78));
    // A guide light along the wall, the brightest line in the room.
    const Shape strip = rect(0, top + 14, W, top + 17);
    c.glow(strip, rgb(50, 150, 220, 0.22f), 10.f, Blend::add);
    c.fill(strip, rgb(90, 200, 240, 0.85f));
    for (float x = 40.f; x < W; x += 80.f) c.fill(rect(x, top + 30, x + 40, top + 33, 1.f), rgb(30, 31, 46));
    // Darkens the last 14 pixels above the floor line, so that the wall seems to meet the floor in
    // shadow.
    c.fill(rect(0, WALL_FLOOR_Y - 14, W, WALL_FLOOR_Y), vgrad(WALL_FLOOR_Y - 14, rgb(0, 0, 0, 0.f),
                                                             WALL_FLOOR_Y, rgb(0, 0, 0, 0.5f)));
}

}  // namespace

Canvas draw_wall() {
    Canvas c(WALL_WIDTH, WALL_HEIGHT, true);
    // An opaque wash leaves no transparent pixel behind, and it shows through as the gaps between
    // the panels.
    c.wash(vgrad(0, rgb(13, 13, 22), WALL_FLOOR_Y, rgb(24, 25, 38)));
    // Each of the four columns of panels, upper and lower row.
    for (int i = 0; i < 4; ++i) {
        // Panels are inset 6 pixels on both sides, so neighbours stand 12 apart: the first spans 6
        // to 234 and the second 246 to 474. The outer columns keep the same 6 pixel margin, which
        // makes up half a gap at each end of the 960 pixels they cover.
        const float x0 = i * PANEL_WIDTH + 6, x1 = (i + 1) * PANEL_WIDTH - 6;
        panel(c, x0, PANEL_TOP, x1, PANEL_SPLIT - 6);
        panel(c, x0, PANEL_SPLIT + 6, x1, PANEL_BOTTOM);
        rivets(c, x0, PANEL_SPLIT + 6, x1, PANEL_BOTTOM);
        // A recessed seam line across the lower panels.
        c.fill(rect(x0 + 20, 462, x1 - 20, 464), rgb(14, 14, 22));
        // A light line directly under the dark one makes the seam look cut in, as if its lower
        // edge caught the light.
        c.fill(rect(x0 + 20, 464, x1 - 20, 465), rgb(46, 50, 68));
    }
    wall_screen(c, 30, 156, 210, 312);
    vent(c, 276, 176, 444, 316, 9.f);
    // These corners repeat the second column's upper panel by hand, as the call for 726 to 954
    // does for the fourth. They do not follow PANEL_WIDTH.
    rivets(c, 246, PANEL_TOP, 474, PANEL_SPLIT - 6);
    specimen_tank(c, 566, 160, 634, 330);
    rivets(c, 726, PANEL_TOP, 954, PANEL_SPLIT - 6);
    status_box(c, 810, 200);
    vent(c, 56, 492, 184, 526, 6.f);
    status_box(c, 290, 478);
    // These four overlap the panels and each other, so their order matters. Lamplight falls on the
    // fittings but not on the pipes drawn after it, and the kick plate hides the lower ends of the
    // upright pipes from y 554 down.
    ceiling(c);
    lamps(c);
    pipes(c);
    kick_plate(c);
    return c;
}

Canvas draw_floor() {
    Canvas c(FLOOR_WIDTH, FLOOR_HEIGHT, true);
    const float W2 = FLOOR_WIDTH;
    c.wash(vgrad(0, rgb(32, 33, 48), FLOOR_HEIGHT, rgb(14, 14, 22)));
    // The walking surface, seen at a low angle, with its tread plate.
    c.fill(rect(0, 0, W2, 18), vgrad(0, rgb(58, 62, 82), 18, rgb(40, 42, 58)));
    // Tread lugs sit in three rows at y 5, 10 and 15, the middle one shifted by 8, half the
    // spacing. The first lug of the outer rows is centred on x 0 and relies on wrapping for its
    // other half. The spacing stays even across the seam if the floor's width is a multiple of 16.
    for (int row = 0; row < 3; ++row) {
        const float y = 5.f + row * 5.f;
        for (float x = (row % 2) * 8.f; x < W2; x += 16.f) {
            const Pt a{x - 3.f, y + 0.8f}, b{x + 3.f, y - 0.8f};
            c.fill(capsule({a.x, a.y + 1}, {b.x, b.y + 1}, 1.f), rgb(20, 20, 30, 0.7f));
            c.fill(capsule(a, b, 1.f), rgb(84, 90, 116));
        }
    }
    c.fill(rect(0, 0, W2, 2), rgb(104, 110, 140));
    c.fill(rect(0, 18, W2, 23), vgrad(18, rgb(6, 6, 10), 23, rgb(14, 14, 22)));
    // The front face: bolted plates with a recessed light in each.
    for (float x = 0.f; x < W2; x += 160.f) {
        // Each plate is 154 wide in a 160 pixel step, leaving a 6 pixel joint. The floor's width
        // has to be a multiple of 160 for the last plate to end whole at the seam.
        const Shape plate = rect(x + 3, 26, x + 157, 96, 4.f);
        c.fill(translate(plate, 1.5f, 1.5f), rgb(6, 6, 10));
        c.fill(translate(plate, -1.f, -1.f), rgb(46, 48, 66));
        c.fill(plate, vgrad(26, rgb(30, 31, 45), 96, rgb(20, 20, 31)));
        for (float bx : {x + 12.f, x + 148.f})
            for (float by : {35.f, 87.f}) screw(c, bx, by, 2.4f);
        const Shape light = rect(x + 62, 33, x + 98, 37, 2.f);
        c.glow(light, rgb(60, 170, 230, 0.3f), 9.f, Blend::add);
        c.fill(light, rgb(110, 210, 245));
        // Five slots, at y 52, 59, 66, 73 and 80. The last one's lit lip ends at 84, above the
        // lower screws centred on y 87.
        for (float y = 52.f; y < 84.f; y += 7.f) {
            c.fill(rect(x + 34, y, x + 126, y + 3, 1.5f), rgb(8, 8, 13));
            c.fill(rect(x + 34, y + 3, x + 126, y + 4, 0.5f), rgb(40, 42, 58));
        }
    }
    return c;
}

}  // namespace mw::art
