#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actors/npc.h"
#include "core/constants.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/seams.h"
#include "support/fixtures.h"

namespace mw {
namespace {

// A scientist's sprite drawn the plain way, as the game first drew it: a fresh copy of the
// frame shown, tinted by the first row that applies, then mirrored when facing left.
// `npc` is the scientist just after its own draw, so its frame_index is the one shown.
void draw_reference(Image& canvas, const NPC& npc, double camera_x, bool possessed) {
    const double screen_x = npc.rect.x - camera_x;
    const std::size_t shown = static_cast<std::size_t>(npc.frame_index) % npc.frames.size();
    Image sprite = image_copy(*npc.frames[shown]);
    if (possessed) image_multiply(sprite, 255, 215, 0, 100);
    else if (npc.was_used) image_multiply(sprite, 80, 80, 80, 255);
    else if (npc.panic_timer > 0) image_multiply(sprite, 255, 100, 100, 255);
    else if (npc.frozen) image_multiply(sprite, 100, 100, 150, 255);
    else if (npc.is_target) image_multiply(sprite, 200, 255, 200, 255);
    if (npc.wander_dir == -1) sprite = image_flip_horizontal(sprite);
    blit(canvas, sprite, screen_x, npc.rect.y);
    const double head_y = npc.rect.y + HEAD_ZONE_HEIGHT;
    draw_line(canvas, Color{255, 0, 0}, Vector2{screen_x, head_y},
              Vector2{screen_x + npc.rect.width, head_y}, 2);
}

// Uneven colour and alpha, different in each frame and from left to right, so that a wrong
// frame, tint, facing or blend changes some pixel.
void write_frame(const std::string& name, int w, int h, int seed) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels.push_back(Rgba{static_cast<std::uint8_t>(x * 23 + seed * 50),
                                  static_cast<std::uint8_t>(y * 7 + x * x),
                                  static_cast<std::uint8_t>(255 - seed * 40 - x),
                                  static_cast<std::uint8_t>((x * 37 + y * 11 + seed * 60) % 256)});
        }
    }
    image_save_png(image_from_pixels(w, h, pixels), name);
}

// The scene behind the scientist: a pattern, so that every blended pixel depends on it.
void paint_backdrop(Image& canvas) {
    for (int y = 0; y < canvas.height(); y += 4) {
        draw_rect(canvas, Color{static_cast<std::uint8_t>(y % 256), 90, static_cast<std::uint8_t>(255 - y % 256)},
                  Rect(0, y, canvas.width(), 4));
    }
    for (int x = 0; x < canvas.width(); x += 9) {
        draw_line(canvas, Color{250, 250, 40}, Vector2{static_cast<double>(x), 0.0},
                  Vector2{static_cast<double>(x), static_cast<double>(canvas.height())}, 1);
    }
}

class SpriteEquivalence : public test::TempDirTest {};

// The scientist keeps its tinted, mirrored sprite from one frame to the next; what reaches
// the screen must stay exactly what a fresh copy, tint and mirror would give, through every
// change of frame, tint, facing and position, and back to a look it had before.
TEST_F(SpriteEquivalence, KeptSpritesDrawExactlyWhatAFreshCopyWould) {
    write_frame("char1.png", 110, 200, 0);  // at the body's size: no resizing
    write_frame("char2.png", 37, 51, 1);
    write_frame("char3.png", 110, 200, 2);
    write_frame("char4.png", 220, 90, 3);

    struct Step {
        const char* label;
        int draws;
        bool possessed;
        std::function<void(NPC&)> change;
        double camera_x;
    };
    const std::vector<Step> steps = {
        {"walking right", 45, false, [](NPC&) {}, 900.0},
        {"turned left", 30, false, [](NPC& n) { n.wander_dir = -1; }, 900.0},
        {"panicking", 25, false, [](NPC& n) { n.panic_timer = 100; }, 899.5},
        {"back to plain, facing left", 5, false, [](NPC& n) { n.panic_timer = 0; }, 899.5},
        {"ridden, walking", 20, true, [](NPC& n) { n.idle_timer = 0; }, 1000.0},
        {"ridden, held still", 5, true, [](NPC& n) { n.idle_timer = 2; }, 1000.0},
        {"ridden, turned right", 10, true, [](NPC& n) { n.wander_dir = 1; n.idle_timer = 0; }, 950.25},
        {"left, spent", 25, false, [](NPC& n) { n.was_used = true; n.idle_timer = 0; }, 950.25},
        {"frozen target", 5, false, [](NPC& n) { n.was_used = false; n.frozen = true; n.is_target = true; }, 1010.0},
        {"walking target", 30, false, [](NPC& n) { n.frozen = false; }, 1010.0},
        {"plain again", 30, false, [](NPC& n) { n.is_target = false; }, 900.0},
    };

    NPC npc(test::fresh_pictures(), test::test_random(), 1000);
    ASSERT_TRUE(npc.has_images);
    ASSERT_EQ(npc.frames.size(), 4u);
    Image kept = image_create(200, 640, false);
    Image fresh = image_create(200, 640, false);
    int compared = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change(npc);
        for (int i = 0; i < step.draws; ++i) {
            paint_backdrop(kept);
            paint_backdrop(fresh);
            npc.draw(kept, step.camera_x, step.possessed);
            draw_reference(fresh, npc, step.camera_x, step.possessed);
            for (int y = 400; y < kept.height(); ++y) {
                for (int x = 0; x < kept.width(); ++x) {
                    ASSERT_EQ(kept.pixel(x, y), fresh.pixel(x, y))
                        << "draw " << i << " at (" << x << ", " << y << "), frame_index "
                        << npc.frame_index;
                }
            }
            ++compared;
        }
    }
    EXPECT_EQ(compared, 230);
    // The stored frames themselves are never touched.
    NPC untouched(test::fresh_pictures(), test::test_random(), 1000);
    for (std::size_t f = 0; f < 4; ++f) {
        for (int y = 0; y < NPC_HEIGHT; y += 7)
            for (int x = 0; x < NPC_WIDTH; x += 3)
                ASSERT_EQ(npc.frames[f]->pixel(x, y), untouched.frames[f]->pixel(x, y));
    }
}

}  // namespace
}  // namespace mw
