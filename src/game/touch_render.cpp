/*
 * Draws the on-screen buttons for touch play and sums up their look in one number. Each frame of
 * the world draws them through draw_touch_buttons, which picks a variant per button and asks
 * touch_picture for it; that picture is built from a face, an outline and a mark on first use,
 * then kept in touch_pictures_. The paused screen draws them again over its shade and stores
 * touch_look, so show_still can tell when its kept picture is out of date.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/game.h"
#include "platform/draw.h"

namespace mw {

namespace {

constexpr Color BUTTON_FACE{40, 40, 48};
constexpr Color BUTTON_FACE_LIT{150, 150, 165};
constexpr Color BUTTON_MARK{255, 255, 255};
// Of 255: how much of a button covers play behind it, its face and its outline and mark.
constexpr int FACE_ALPHA = 96;
constexpr int FACE_ALPHA_LIT = 150;
constexpr int MARK_ALPHA = 200;
constexpr int MARK_ALPHA_LIT = 255;
constexpr int OUTLINE_WIDTH = 3;
constexpr int CORNER_RADIUS = 18;

// A filled triangle, one row of pixels at a time.
void fill_triangle(Image& target, Color color, Vector2 a, Vector2 b, Vector2 c) {
    const double top = std::min({a.y, b.y, c.y});
    const double bottom = std::max({a.y, b.y, c.y});
    const Vector2 edges[3][2] = {{a, b}, {b, c}, {c, a}};
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y) {
        // Samples at the pixel row's centre. A row whose centre misses the triangle crosses no
        // edge, so left stays above right and nothing is drawn.
        const double row = y + 0.5;
        double left = 1e9;
        double right = -1e9;
        for (const auto& [p, q] : edges) {
            // Skips an edge with both ends on the same side of the row. That drops horizontal
            // edges too, so the division below never sees q.y equal to p.y.
            if ((row < p.y) == (row < q.y)) continue;
            const double x = p.x + (row - p.y) * (q.x - p.x) / (q.y - p.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (right > left) {
            draw_rect(target, color, Rect(std::lround(left), y, std::lround(right) - std::lround(left), 1));
        }
    }
}

// The button's mark, white on a transparent picture of `size` pixels a side.
void draw_mark(Image& target, TouchButton button, int size, bool muted) {
    // The mark's centre on both axes, and its reach from there: for a size of 100, c is 50 and r
    // is 22.
    const double c = size / 2.0;
    const double r = size * 0.22;
    switch (button) {
        case TouchButton::walk_left:
            fill_triangle(target, BUTTON_MARK, {c - r, c}, {c + r * 0.8, c - r}, {c + r * 0.8, c + r});
            break;
        case TouchButton::walk_right:
            fill_triangle(target, BUTTON_MARK, {c + r, c}, {c - r * 0.8, c - r}, {c - r * 0.8, c + r});
            break;
        case TouchButton::pause: {
            // Truncated to whole pixels, so the right bar is placed back from c + r to keep the
            // outer edges even: at size 100 the bars span 28 to 41 and 59 to 72.
            const int bar = static_cast<int>(r * 0.6);
            draw_rect(target, BUTTON_MARK, Rect(c - r, c - r, bar, 2 * r));
            draw_rect(target, BUTTON_MARK, Rect(c + r - bar, c - r, bar, 2 * r));
            break;
        }
        case TouchButton::mute:
            // A loudspeaker, and its sound or a cross.
            draw_rect(target, BUTTON_MARK, Rect(c - r, c - r * 0.4, r * 0.6, r * 0.8));
            fill_triangle(target, BUTTON_MARK, {c - r * 0.6, c}, {c + r * 0.1, c - r}, {c + r * 0.1, c + r});
            if (muted) {
                draw_line(target, BUTTON_MARK, {c + r * 0.4, c - r * 0.5}, {c + r * 1.2, c + r * 0.5}, 4);
                draw_line(target, BUTTON_MARK, {c + r * 0.4, c + r * 0.5}, {c + r * 1.2, c - r * 0.5}, 4);
            } else {
                draw_line(target, BUTTON_MARK, {c + r * 0.5, c - r * 0.4}, {c + r * 0.5, c + r * 0.4}, 4);
                draw_line(target, BUTTON_MARK, {c + r * 0.95, c - r * 0.8}, {c + r * 0.95, c + r * 0.8}, 4);
            }
            break;
        case TouchButton::restart: {
            // A ring with an arrowhead on its top: go round again.
            const Rect ring(c - r, c - r, 2 * r, 2 * r);
            draw_ellipse(target, BUTTON_MARK, ring, 5);
            fill_triangle(target, BUTTON_MARK, {c - r * 0.1, c - r - r * 0.55}, {c + r * 0.7, c - r},
                          {c - r * 0.1, c - r + r * 0.55});
            break;
        }
    }
}

}  // namespace

const Image& Game::touch_picture(TouchButton button, bool lit, bool muted) {
    // Four slots per button: plain, plain muted, lit, lit muted. A button of value 3, lit and not
    // muted, gets 3 * 4 + 2 = 14. The enum's values must stay below TOUCH_BUTTONS.size() or this
    // runs past the array.
    const std::size_t index = static_cast<std::size_t>(button) * 4 + (lit ? 2 : 0) + (muted ? 1 : 0);
    Image& picture = touch_pictures_[index];
    if (!picture.empty()) return picture;
    const Rect area = touch_button_area(button);
    const Rect whole(0, 0, area.width, area.height);
    // The face, see-through; then the outline and mark over it, less so.
    picture = image_create(area.width, area.height, true);
    draw_rect(picture, lit ? BUTTON_FACE_LIT : BUTTON_FACE, whole, 0, CORNER_RADIUS);
    // White leaves the colour alone, so only the alpha changes. The mark gets its own picture
    // because this would fade it along with the face.
    image_multiply(picture, 255, 255, 255, lit ? FACE_ALPHA_LIT : FACE_ALPHA);
    Image mark = image_create(area.width, area.height, true);
    draw_rect(mark, BUTTON_MARK, whole, OUTLINE_WIDTH, CORNER_RADIUS);
    draw_mark(mark, button, area.width, muted);
    image_multiply(mark, 255, 255, 255, lit ? MARK_ALPHA_LIT : MARK_ALPHA);
    blit(picture, mark, 0, 0);
    return picture;
}

void Game::draw_touch_buttons(Image& target) {
    // Paused play still counts as playing, so the buttons stay up then.
    if (!touch_in_use() || state_ != GameState::playing) return;
    for (TouchButton button : TOUCH_BUTTONS) {
        const bool lit = touch_pressed(button) || (button == TouchButton::pause && paused_);
        const bool muted = button == TouchButton::mute && sounds_->muted();
        const Rect area = touch_button_area(button);
        blit(target, touch_picture(button, lit, muted), area.x, area.y);
    }
}

// One bit each for touch in use, every button pressed and the sound muted, the last one lowest.
// The pause itself is left out, as show_still compares this only for the paused screen.
std::uint32_t Game::touch_look() const {
    std::uint32_t look = touch_in_use() ? 1 : 0;
    for (TouchButton button : TOUCH_BUTTONS) {
        look = look << 1 | (touch_pressed(button) ? 1 : 0);
    }
    return look << 1 | (sounds_->muted() ? 1 : 0);
}

}  // namespace mw
