/*
 * Draws the computer cabinet and the laboratory bench, each in a calm and a deadly version on the
 * same outline. The flag swaps colours and some details, and adds warning marks, red edge light
 * and sparks, while the main shapes keep their places. Both pictures are painted back to front in
 * fixed canvas coordinates, so the order of the statements decides what covers what. A screen
 * takes three steps in order: the glass, then its contents, then the scan lines over both.
 */
#include <cmath>
#include <numbers>

#include "assetgen/art.h"

namespace mw::art {

namespace {

// A screen's glass: a soft glow, faint grid and scan lines.
void screen_glass(Canvas& c, const Shape& glass, Box b, Rgbaf tint, bool alarm) {
    // `b` should be the bounds of `glass`: it places the gradient and the grid, while the
    // intersection with `glass` trims the lines at the rounded corners.
    c.fill(glass, vgrad(b.y0, alarm ? rgb(70, 10, 12) : rgb(10, 36, 50), b.y1,
                        alarm ? rgb(34, 4, 6) : rgb(6, 18, 28)));
    for (float x = b.x0 + 8; x < b.x1; x += 10) c.fill(rect(x, b.y0, x + 1, b.y1) & glass, with_alpha(tint, 0.12f));
    for (float y = b.y0 + 8; y < b.y1; y += 10) c.fill(rect(b.x0, y, b.x1, y + 1) & glass, with_alpha(tint, 0.12f));
    // The source is shrunk by 6 px before it glows, so the added light is centred on the glass and
    // softens toward its edges.
    c.glow(grow(glass, -6.f), with_alpha(tint, 0.12f), 10.f, Blend::add);
}

// Darkens one pixel row in three, then lays a faint triangular reflection over the upper left. It
// runs after the screen's contents so that they are dimmed too and seem to lie behind the glass.
void scan_lines(Canvas& c, const Shape& glass, Box b) {
    for (float y = b.y0; y < b.y1; y += 3) c.fill(rect(b.x0, y, b.x1, y + 1) & glass, rgb(0, 0, 0, 0.16f));
    c.fill(polygon({{b.x0, b.y0}, {b.x0 + (b.x1 - b.x0) * 0.55f, b.y0}, {b.x0, b.y0 + (b.y1 - b.y0) * 0.7f}}) & glass,
           rgb(255, 255, 255, 0.05f));
}

// The warning sign: a red triangle with an exclamation mark.
void warning_sign(Canvas& c, float cx, float cy, float size) {
    // 0.87 is close to half the root of 3, which makes the triangle nearly equilateral. With size
    // 44, h is 38.3: the tip is 23 px above `cy` and the base 15.3 px below, so `cy` lies near the
    // centre of mass and not at half height.
    const float h = size * 0.87f;
    const Shape tri = grow(polygon({{cx, cy - h * 0.6f}, {cx + size / 2, cy + h * 0.4f},
                                    {cx - size / 2, cy + h * 0.4f}}), 1.5f);
    c.glow(tri, rgb(255, 60, 40, 0.5f), 10.f, Blend::add);
    // Just the border is filled, so the screen or placard behind shows through the triangle.
    c.fill(outline(tri, 3.2f), rgb(255, 96, 70));
    c.fill(capsule({cx, cy - h * 0.28f}, {cx, cy + h * 0.08f}, size * 0.055f), rgb(255, 210, 190));
    c.fill(circle(cx, cy + h * 0.24f, size * 0.065f), rgb(255, 210, 190));
}

// The stripes are computed from positions on the canvas and not from the band's corner, so
// separate bands on one picture stay in step with each other.
void hazard_band(Canvas& c, const Shape& band) {
    c.fill(grow(band, 1.2f), ink::outline);
    c.fill(band, hazard_stripes(16.f));
    // The strip left by subtracting the band moved 2 px down is a light along its top edge.
    c.fill(band - translate(band, 0, 2.f), rgb(255, 255, 255, 0.25f));
}

// Wires spilling out of a torn panel, with the tear's red heat behind them.
void torn_panel(Canvas& c, float cx, float cy) {
    const Shape hole = grow(polygon({{cx - 13, cy - 9}, {cx - 4, cy - 14}, {cx + 2, cy - 8},
                                     {cx + 12, cy - 12}, {cx + 14, cy + 2}, {cx + 6, cy + 12},
                                     {cx - 2, cy + 8}, {cx - 12, cy + 11}, {cx - 15, cy}}),
                           0.8f);
    // A pale rim, a dark hole and then the heat, whose alpha falls to 0 at 14 px so that the
    // hole's far corners stay dark.
    c.fill(grow(hole, 1.5f), rgb(150, 150, 170));
    c.fill(hole, rgb(14, 4, 6));
    c.fill(hole, radial(cx, cy, 14, rgb(255, 90, 40, 0.75f), rgb(120, 10, 10, 0.f)));
    // The wires start inside the hole and end 20 to 26 px below its centre, past its lower edge,
    // so they hang over the panel. They must therefore follow the hole's fills.
    c.fill(curve({cx - 8, cy - 4}, {cx - 2, cy + 14}, {cx + 6, cy + 20}, 1.6f, 1.2f), rgb(60, 170, 255));
    c.fill(curve({cx + 2, cy - 6}, {cx + 10, cy + 8}, {cx + 2, cy + 24}, 1.6f, 1.2f), rgb(250, 200, 60));
    c.fill(curve({cx - 4, cy + 2}, {cx - 14, cy + 12}, {cx - 10, cy + 26}, 1.6f, 1.2f), rgb(230, 70, 60));
}

}  // namespace

Canvas draw_computer(bool deadly) {
    constexpr float w = 120, h = 280;
    // The sizes are floats for the drawing arithmetic, and brace initialisation does not accept a
    // float for an int without the casts.
    Canvas c{int(w), int(h)};
    const Rgbaf light = deadly ? ink::danger_red : ink::calm_cyan;

    const Shape body = rect(2, 2, w - 2, h, 4.f);
    c.fill(rect(0, 0, w, h, 6.f), ink::outline);
    c.fill(body, hgrad(2, rgb(88, 95, 124), w - 2, rgb(52, 56, 78)));
    c.fill(rect(3, 4, 6, h - 6, 1.5f), rgb(130, 140, 175, 0.5f));
    c.fill(rect(4, 2, w - 4, 4.5f), rgb(130, 140, 175, 0.6f));

    // Header: a name plate and two lamps, or a band of hazard stripes.
    const Shape header = rect(8, 9, w - 8, 30, 3.f);
    c.fill(grow(header, 1.f), rgb(30, 32, 46));
    if (deadly) {
        hazard_band(c, header);
    } else {
        c.fill(header, ink::recess);
        c.fill(rect(14, 13, 70, 26, 2.f), vgrad(13, rgb(168, 178, 200), 26, rgb(126, 134, 156)));
        c.fill(rect(19, 17, 56, 19), rgb(40, 44, 60));
        c.fill(rect(19, 21, 46, 23), rgb(40, 44, 60));
        lamp(c, 86, 19.5f, 3.5f, ink::calm_green, 9.f);
        lamp(c, 100, 19.5f, 3.5f, ink::calm_cyan, 9.f);
    }

    // The screen.
    const Box sb{16, 42, w - 16, 118};
    const Shape bezel = rect(10, 36, w - 10, 124, 5.f);
    const Shape glass = rect(sb.x0, sb.y0, sb.x1, sb.y1, 3.f);
    c.fill(grow(bezel, 1.f), ink::outline);
    c.fill(bezel, vgrad(36, rgb(30, 32, 44), 124, rgb(18, 19, 28)));
    screen_glass(c, glass, sb, light, deadly);
    if (deadly) {
        // The sign covers roughly y 54 to 98, and the four bars are placed above, beside and below
        // it so that none crosses it.
        warning_sign(c, 60, 80, 44);
        for (auto [y, x0, x1] : {std::tuple{50.f, 20.f, 52.f}, {60.f, 74.f, 100.f},
                                 {104.f, 22.f, 60.f}, {111.f, 68.f, 98.f}})
            c.fill(rect(x0, y, x1, y + 2.5f), rgb(255, 70, 60, 0.7f));
    } else {
        std::vector<Pt> wave;
        // The samples run from 20 to 100 in steps of 2, which floats hold exactly, so the last
        // point is reached. The product of sine and cosine stays within 1, which keeps the trace
        // between y 58 and 82, clear of the bars underneath.
        for (float x = 20; x <= w - 20; x += 2)
            wave.push_back({x, 70 + 12 * std::sin(x * 0.16f) * std::cos(x * 0.045f)});
        const Shape trace = stroke(wave, 1.1f, 1.1f);
        c.glow(trace, rgb(90, 220, 255, 0.35f), 5.f, Blend::add);
        c.fill(trace, rgb(170, 240, 255));
        for (int i = 0; i < 7; ++i) {
            // The remainder gives heights that look random but are the same on each run: 3, 8, 2,
            // 7, 1, 6, 0. The 4 is the least height, so bar 6 still shows; bar 1 is the tallest,
            // with its top at 108 - 11.2 = 96.8.
            const float x = 22 + i * 11.f, top = 112 - 4 - float((i * 5 + 3) % 11) * 1.4f;
            c.fill(rect(x, top, x + 7, 112), i % 3 == 1 ? with_alpha(ink::calm_green, 0.8f)
                                                       : with_alpha(ink::calm_cyan, 0.7f));
        }
    }
    scan_lines(c, glass, sb);

    // Tape reels behind smoked glass.
    const Shape well = rect(10, 130, w - 10, 196, 4.f);
    c.fill(grow(well, 1.f), ink::outline);
    c.fill(well, rgb(18, 19, 28));
    for (float rx : {36.f, 84.f}) {
        const float ry = 163;
        c.fill(circle(rx, ry, 22), ink::outline);
        c.fill(circle(rx, ry, 20.5f), radial(rx - 6, ry - 8, 30, rgb(120, 128, 156), rgb(60, 64, 86)));
        c.fill(circle(rx, ry, 15.5f), rgb(44, 36, 34));
        c.fill(outline(circle(rx, ry, 12), 0.8f), rgb(70, 58, 52));
        c.fill(circle(rx, ry, 8), radial(rx - 2, ry - 3, 10, rgb(150, 158, 184), rgb(80, 86, 110)));
        for (int i = 0; i < 3; ++i) {
            // Three holes a third of a turn apart; the 0.4 radians turn the set so that it doesn't
            // look squared up.
            const float a = std::numbers::pi_v<float> * 2 / 3 * i + 0.4f;
            c.fill(circle(rx + std::cos(a) * 4.2f, ry + std::sin(a) * 4.2f, 1.8f), rgb(30, 32, 44));
        }
    }
    // The strip of tape joins the two reels where their lower edges meet y = 185, running from one
    // centre to the other.
    c.fill(rect(36, 184, 84, 186), rgb(44, 36, 34));
    c.fill(well & polygon({{10, 130}, {70, 130}, {10, 180}}), rgb(200, 225, 255, 0.07f));
    // Drawn after the reels and the reflection, so the tear and its wires lie over the right-hand
    // reel.
    if (deadly) torn_panel(c, 96, 150);

    // Rows of status lamps.
    c.fill(rect(10, 202, w - 10, 234, 3.f), ink::recess);
    // Both tables need five entries: the index below is taken modulo 5, and the conditional picks
    // between two arrays of the same type.
    const Rgbaf calm[] = {ink::calm_green, ink::calm_cyan, rgb(50, 60, 76), ink::calm_amber,
                          ink::calm_cyan};
    const Rgbaf alarm[] = {ink::danger_red, rgb(255, 120, 40), ink::danger_red, rgb(70, 30, 30),
                           ink::danger_red};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 7; ++col) {
            // Stepping by 2 modulo 5 passes through all five colours before repeating, and each
            // row starts 3 further on. Row 0 reads 0, 2, 4, 1, 3, 0, 2 and row 1 reads 3, 0, 2, 4,
            // 1, 3, 0, so the columns don't line up in colour.
            const Rgbaf& colour = (deadly ? alarm : calm)[(row * 3 + col * 2) % 5];
            lamp(c, 20 + col * 13.3f, 209 + row * 9.f, 2.5f, colour, deadly ? 6.f : 4.f);
        }

    // Vent grille, or more hazard stripes.
    if (deadly) {
        hazard_band(c, rect(8, 242, w - 8, 266, 3.f));
    } else {
        // Five slots 5 px apart, each with a light lower lip, fill y 242 to 266, the same height
        // as the hazard band in the other version.
        for (int i = 0; i < 5; ++i) {
            const float y = 242 + i * 5.f;
            c.fill(rect(18, y, w - 18, y + 3, 1.5f), rgb(16, 17, 24));
            c.fill(rect(18, y + 3, w - 18, y + 4, 0.5f), rgb(96, 104, 132, 0.7f));
        }
    }
    c.fill(rect(4, 272, w - 4, h, 1.f), rgb(28, 30, 42));
    if (deadly) {
        // The red edge light comes after the panels so that it tints whatever lies within 9 px of
        // the cabinet's edge. The sparks follow it and stay untinted: one burst by the torn panel,
        // one low on the left side.
        c.fill(body, rim(body, rgb(255, 40, 30, 0.75f), 9.f));
        sparks(c, 100, 142, 16, 7);
        sparks(c, 14, 236, 12, 11);
    }
    return c;
}

Canvas draw_desk(bool deadly) {
    constexpr float w = 224, h = 112;
    constexpr float top = 34;  // the bench's working surface
    Canvas c{int(w), int(h)};
    const Rgbaf outline_ink = ink::outline;

    // Base cabinet: a cupboard, a pair of drawers, a cupboard.
    const Shape base = rect(6, top + 12, w - 6, h, 2.f);
    c.fill(grow(base, 1.5f), outline_ink);
    c.fill(base, hgrad(6, rgb(74, 80, 106), w - 6, rgb(50, 54, 74)));
    // The two drawers, 23 px each with a 4 px gap, add up to the 50 px height of the cupboard
    // doors beside them.
    for (auto [x0, y0, x1, y1] : {std::tuple{12.f, 54.f, 76.f, 104.f}, {80.f, 54.f, 144.f, 77.f},
                                  {80.f, 81.f, 144.f, 104.f}, {148.f, 54.f, 212.f, 104.f}}) {
        const Shape door = rect(x0, y0, x1, y1, 2.f);
        // A dark copy moved down and right and a light copy moved up and left peep out from behind
        // the door, giving it a raised edge lit from the upper left.
        c.fill(translate(door, 1, 1), rgb(20, 20, 30));
        c.fill(translate(door, -0.8f, -0.8f), rgb(104, 112, 142));
        c.fill(door, vgrad(y0, rgb(66, 71, 95), y1, rgb(54, 58, 80)));
    }
    // Handles in the same order as the doors. Those of the cupboards sit on the sides next to the
    // drawers, so the doors seem to open outward from the middle.
    for (auto [x0, y0, x1, y1] : {std::tuple{62.f, 70.f, 66.f, 88.f}, {100.f, 63.f, 124.f, 67.f},
                                  {100.f, 90.f, 124.f, 94.f}, {158.f, 70.f, 162.f, 88.f}}) {
        c.fill(rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 2.f), outline_ink);
        c.fill(rect(x0, y0, x1, y1, 1.5f), rgb(150, 158, 184));
    }
    c.fill(rect(10, h - 5, w - 10, h), rgb(18, 18, 28));

    // Equipment on the bench, drawn before the worktop so that it stands on it.
    // Microscope.
    const Rgbaf scope = rgb(176, 184, 204);
    const Shape arm = curve({22, 30}, {16, 12}, {30, 8}, 3.2f, 2.6f);
    const Shape tube = taper({29, 3}, 3.4f, {38, 20}, 2.8f);
    const Shape stage = rect(26, 20, 48, 23.5f, 1.f);
    const Shape foot = rect(12, 28, 48, top, 2.f);
    // Joining the parts first gives one outline around the whole microscope and one gradient
    // across it, with no lines at the joints.
    const Shape microscope = arm | tube | stage | foot;
    c.fill(grow(microscope, 1.4f), outline_ink);
    c.fill(microscope, hgrad(12, shade(scope, 1.1f), 48, shade(scope, 0.7f)));
    c.fill(rect(26.5f, 1, 32, 4, 1.f), rgb(40, 44, 60));

    // A rack of sample tubes.
    const Rgbaf calm_liquids[] = {ink::calm_cyan, ink::calm_green, rgb(100, 140, 255), ink::calm_cyan,
                                  rgb(160, 130, 255)};
    for (int i = 0; i < 5; ++i) {
        const float x = 64 + i * 8.f;
        const Shape glass = capsule({x, 9}, {x, 29}, 3.f);
        c.fill(grow(glass, 1.f), outline_ink);
        c.fill(glass, rgb(190, 215, 240, 0.35f));
        // y grows downward, so a larger level is an emptier tube. The remainders 0, 2, 4, 1, 3
        // give 14, 17.2, 20.4, 15.6 and 18.8.
        const float level = 14 + float((i * 7) % 5) * 1.6f;
        const Rgbaf liquid = deadly ? (i % 2 ? ink::danger_red : rgb(255, 120, 50)) : calm_liquids[i];
        // The rectangle is wider than the tube and ends below it, so the glass alone shapes the
        // sides and bottom of the liquid, and `level` sets its surface.
        const Shape fill = glass & rect(x - 4, level, x + 4, 33);
        if (deadly) c.glow(fill, with_alpha(liquid, 0.35f), 6.f, Blend::add);
        c.fill(fill, liquid);
        c.fill(rect(x - 2, 10, x - 1, 27), rgb(255, 255, 255, 0.45f));
    }
    // Drawn after the tubes, so the bar crosses in front of them and they seem to stand in the
    // rack.
    const Shape rack = rect(58, 22, 104, 28, 1.5f) | rect(60, 28, 63, top) | rect(99, 28, 102, top);
    c.fill(grow(rack, 1.f), outline_ink);
    c.fill(rack, rgb(96, 104, 132));

    // A conical flask.
    const Shape flask = grow(polygon({{124, 3}, {133, 3}, {133, 13}, {146, 31}, {111, 31}, {124, 13}}), 1.2f);
    c.fill(grow(flask, 1.2f), outline_ink);
    c.fill(flask, rgb(190, 215, 240, 0.3f));
    const Rgbaf brew = deadly ? ink::danger_red : rgb(60, 210, 200);
    // As with the tubes, the rectangle sets just the surface at y = 19, and the flask's own walls
    // bound the rest.
    const Shape brew_shape = flask & rect(100, 19, 160, 40);
    if (deadly) c.glow(brew_shape, rgb(255, 50, 30, 0.5f), 14.f, Blend::add);
    c.fill(brew_shape, vgrad(19, shade(brew, 1.25f), 33, shade(brew, 0.8f)));
    c.fill(rect(112, 19, 146, 20.5f) & flask, rgb(255, 255, 255, 0.5f));
    for (auto [bx, by, br] : {std::tuple{122.f, 26.f, 1.6f}, {131.f, 23.f, 1.2f}, {136.f, 28.f, 1.4f}})
        c.fill(outline(circle(bx, by, br), 0.8f), rgb(255, 255, 255, 0.6f));
    c.fill(rect(122, 3, 135, 6, 1.f), rgb(60, 64, 86));
    if (deadly) {
        // Fumes boiling over.
        for (auto [fx, fy, fr] : {std::tuple{128.f, -1.f, 4.f}, {134.f, -4.f, 3.f}, {122.f, -3.f, 2.5f}})
            c.fill(circle(fx, fy + 2, fr), rgb(255, 110, 90, 0.45f));
    }

    // An instrument box with a small screen.
    const Shape box = rect(156, 10, 212, top, 3.f);
    c.fill(grow(box, 1.4f), outline_ink);
    c.fill(box, vgrad(10, rgb(96, 104, 132), top, rgb(62, 68, 90)));
    const Box sb{161, 14, 190, 29};
    const Shape glass = rect(sb.x0, sb.y0, sb.x1, sb.y1, 2.f);
    c.fill(grow(glass, 1.f), outline_ink);
    screen_glass(c, glass, sb, deadly ? ink::danger_red : ink::calm_green, deadly);
    if (deadly) {
        c.fill(capsule({175.5f, 17}, {175.5f, 22.5f}, 1.3f), rgb(255, 120, 100));
        c.fill(circle(175.5f, 26, 1.4f), rgb(255, 120, 100));
    } else {
        // A flat line at y = 23 with one spike, up to 17 and down to 27, which stays inside the
        // glass (14 to 29).
        std::vector<Pt> pulse{{163, 23}, {168, 23}, {170, 17}, {173, 27}, {175, 21}, {177, 23}, {188, 23}};
        c.fill(stroke(pulse, 0.8f, 0.8f), rgb(150, 255, 190));
    }
    scan_lines(c, glass, sb);
    c.fill(circle(200, 19, 4), outline_ink);
    c.fill(circle(200, 19, 3.2f), radial(199, 18, 5, rgb(180, 188, 210), rgb(90, 96, 120)));
    lamp(c, 200, 28.5f, 2.2f, deadly ? ink::danger_red : ink::calm_green, 5.f);

    // The worktop.
    const Shape worktop = rect(0, top, w, top + 12, 2.5f);
    c.fill(grow(worktop, 1.4f), outline_ink);
    c.fill(worktop, vgrad(top, rgb(150, 158, 182), top + 12, rgb(92, 98, 124)));
    c.fill(rect(1, top, w - 1, top + 2.5f, 1.f), rgb(196, 204, 224));
    if (deadly) {
        // The band starts 4 px down so that the bright front edge of the worktop stays visible.
        hazard_band(c, rect(1, top + 4, w - 1, top + 12, 1.f));
        // The red light has to come before the lower band and the placard, which would otherwise
        // be tinted where they lie near the cabinet's edge.
        c.fill(base, rim(base, rgb(255, 40, 30, 0.8f), 12.f));
        hazard_band(c, rect(8, h - 8, w - 8, h - 1, 1.f));
        // The placard spans both drawers and hides their handles.
        const Shape placard = rect(92, 60, 132, 98, 3.f);
        c.fill(grow(placard, 1.5f), ink::outline);
        c.fill(placard, rgb(40, 10, 12));
        warning_sign(c, 112, 80, 28);
        // A warning beacon on the instrument box.
        const Shape dome = circle(184, 7, 6) & rect(170, 0, 200, 7);
        // Intersecting with the rectangle has left the upper half of the circle, y 1 to 7. The
        // glow comes first so that the mount and the dome stay crisp above it, and the mount ends
        // at y = 10, on top of the instrument box.
        c.glow(dome, rgb(255, 50, 30, 0.45f), 22.f, Blend::add);
        c.fill(rect(176, 6, 192, 10, 1.f), outline_ink);
        c.fill(grow(dome, 1.f), outline_ink);
        c.fill(dome, radial(182, 3, 7, rgb(255, 200, 180), ink::danger_red));
        // One burst in the gap between the flask and the instrument box, one on the left cupboard
        // door; different seeds keep them from looking alike.
        sparks(c, 152, 16, 13, 3);
        sparks(c, 48, 72, 11, 5);
    }
    return c;
}

}  // namespace mw::art
