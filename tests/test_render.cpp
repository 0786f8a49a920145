#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actors/mask.h"
#include "actors/npc.h"
#include "core/constants.h"
#include "game/game.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/input.h"
#include "platform/testing/hooks.h"
#include "support/fixtures.h"
#include "world/obstacle.h"

namespace mw {
namespace {

using test::GameTest;
using test::TempDirTest;

constexpr Color BLACK{0, 0, 0};
constexpr Color WHITE{255, 255, 255};
constexpr Color RED{255, 0, 0};
constexpr Color BLUE{0, 0, 255};
constexpr Color GREEN{0, 255, 0};
constexpr Color YELLOW{255, 255, 0};
constexpr Color GOLD{255, 215, 0};
constexpr Color GREY_BAR{50, 50, 50};
constexpr Color FACE{230, 230, 220};
constexpr Color TENTACLE{255, 100, 100};

Color rgb(Rgba p) { return {p.r, p.g, p.b}; }
Rgba opaque(Color c) { return {c.r, c.g, c.b, 255}; }

// A PNG whose first `marker_w` columns are `marker` and the rest `body`.
void write_marked_png(const std::string& name, int w, int h, int marker_w, Color marker,
                      Color body) {
    std::vector<Rgba> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixels.push_back(opaque(x < marker_w ? marker : body));
    }
    image_save_png(image_from_pixels(w, h, pixels), name);
}

bool near(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The world pass through real playing frames, with an emptied level so that a test
// sees only what it puts there.
class WorldPass : public GameTest {
protected:
    Game& start_empty() {
        Game& g = start();
        g.attempt().obstacles.clear();
        g.attempt().npcs.clear();
        g.set_state(GameState::playing);
        return g;
    }

    // One frame drawn with the camera at `camera_x`: the mask rests on the floor where
    // the camera already looks (a third of the window in), so easing leaves it put.
    void draw_at(double camera_x) {
        Game& g = *game;
        g.attempt().camera_x = camera_x;
        g.attempt().mask.pos = Vector2{camera_x + SCREEN_WIDTH / 3, static_cast<double>(FLOOR_Y - MASK_RADIUS)};
        g.attempt().mask.vel = Vector2{0, 0};
        ASSERT_TRUE(frame_with({}));
        ASSERT_EQ(g.attempt().camera_x, camera_x);
    }

    Color at(int x, int y) const { return rgb(game->screen().pixel(x, y)); }
};

// Column checks avoid the mask, which rests at screen x 426.
TEST_F(WorldPass, BackgroundAndFloorTileFromTheFlooredRemainder) {
    struct Case {
        int wall_width;
        double camera_x;
        std::vector<std::pair<int, Color>> wall_row;   // at y 100
        std::vector<std::pair<int, Color>> floor_row;  // at y 700
    };
    const Case cases[] = {
        {1000, 0.0,
         {{0, RED}, {1, BLUE}, {999, BLUE}, {1000, RED}, {1001, BLUE}},
         {{0, YELLOW}, {1, GREEN}, {299, GREEN}, {300, YELLOW}, {900, YELLOW}, {1200, YELLOW}}},
        // Starts at -0.5, which the platform places on 0; the next tile follows at 999.5.
        {1000, 1000.5,
         {{0, RED}, {1, BLUE}, {998, BLUE}, {999, RED}, {1000, BLUE}, {1279, BLUE}},
         {{0, GREEN}, {198, GREEN}, {199, YELLOW}, {499, YELLOW}, {1099, YELLOW}, {1279, GREEN}}},
        // Wider than the window: the second tile fills what the first leaves.
        {2000, 1500.0,
         {{0, BLUE}, {499, BLUE}, {500, RED}, {501, BLUE}, {1279, BLUE}},
         {{0, YELLOW}, {300, YELLOW}, {1200, YELLOW}, {1279, GREEN}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("camera " + std::to_string(c.camera_x));
        write_marked_png("mask science lab wall.png", c.wall_width, SCREEN_HEIGHT, 1, RED, BLUE);
        write_marked_png("mask science lab floor.png", 300, 100, 1, YELLOW, GREEN);
        Game& g = start_empty();
        ASSERT_TRUE(g.has_graphics());
        draw_at(c.camera_x);
        for (const auto& [x, color] : c.wall_row) {
            EXPECT_EQ(at(x, 100), color) << "wall x " << x;
        }
        for (const auto& [x, color] : c.floor_row) {
            EXPECT_EQ(at(x, 700), color) << "floor x " << x;
        }
        game.reset();
    }
}

TEST_F(WorldPass, PicturesAreScaledToTheirBandsKeepingProportions) {
    write_marked_png("mask science lab wall.png", 333, 700, 1, RED, BLUE);
    write_marked_png("mask science lab floor.png", 77, 30, 1, YELLOW, GREEN);
    Game& g = start();
    ASSERT_TRUE(g.has_graphics());
    // 333 x 720 / 700 = 342.51 and 77 x 100 / 30 = 256.67, both truncated.
    EXPECT_EQ(g.bg_img().width(), 342);
    EXPECT_EQ(g.bg_img().height(), 720);
    EXPECT_EQ(g.floor_img().width(), 256);
    EXPECT_EQ(g.floor_img().height(), 100);
}

// Both pictures or neither: whatever is missing, the dark fill and the flat floor are
// drawn, and a picture too narrow to tile counts as missing.
TEST_F(WorldPass, WithoutBothPicturesTheFallbacksAreDrawn) {
    struct Case {
        const char* label;
        bool wall;
        bool floor;
        int wall_width;
    };
    const Case cases[] = {
        {"neither", false, false, 100},
        {"wall only", true, false, 100},
        {"floor only", false, true, 100},
        {"wall scales to 0 px wide", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove("mask science lab wall.png");
        std::filesystem::remove("mask science lab floor.png");
        if (c.wall) write_marked_png("mask science lab wall.png", c.wall_width, 1000, 1, RED, RED);
        if (c.floor) write_marked_png("mask science lab floor.png", 100, 100, 1, YELLOW, YELLOW);
        Game& g = start_empty();
        EXPECT_FALSE(g.has_graphics());
        draw_at(12720.0);  // the far end: the flat floor still spans the window
        EXPECT_EQ(at(0, 100), BG_DARK);
        EXPECT_EQ(at(1279, 619), BG_DARK);
        EXPECT_EQ(at(0, 620), FLOOR_COLOR);
        EXPECT_EQ(at(1279, 719), FLOOR_COLOR);
        game.reset();
    }
}

TEST_F(WorldPass, DividersOnlyStrictlyInsideTheWindowAndUnderTheFloor) {
    struct Case {
        double camera_x;
        int column;
        bool line;
    };
    const Case cases[] = {
        {1750.0, 0, false},    // screen x exactly 0
        {1749.5, 0, true},     // 0.5
        {470.0, 1279, false},  // exactly 1280
        {470.5, 1279, true},   // 1279.5
        {1000.0, 750, true},
        {1000.0, 749, false},
    };
    Game& g = start_empty();
    ASSERT_FALSE(g.has_graphics());
    for (const Case& c : cases) {
        SCOPED_TRACE("camera " + std::to_string(c.camera_x));
        draw_at(c.camera_x);
        EXPECT_EQ(at(c.column, 0), c.line ? ROOM_LINE_COLOR : BG_DARK);
        EXPECT_EQ(at(c.column, 619), c.line ? ROOM_LINE_COLOR : BG_DARK);
        EXPECT_EQ(at(c.column, 620), FLOOR_COLOR);
    }
}

TEST_F(WorldPass, ObstaclesAreDrawnOnlyWhenTheyReachIntoTheWindow) {
    struct Case {
        double camera_x;
        int column;
        bool drawn;  // its black outline shows at `column`
    };
    const Case cases[] = {
        {3100.0, 0, false},    // screen x exactly -100, its whole width off to the left
        {3099.5, 0, true},     // -99.5: the rectangle starts at -99 and ends at column 0
        {1720.0, 1279, false}, // exactly 1280
        {1720.5, 1279, true},  // 1279.5
    };
    Game& g = start_empty();
    g.attempt().obstacles.emplace_back(test::fresh_pictures(), 3000, 500, 100, 50, false, OBS_COMPUTER, false);
    for (const Case& c : cases) {
        SCOPED_TRACE("camera " + std::to_string(c.camera_x));
        draw_at(c.camera_x);
        EXPECT_EQ(at(c.column, 525), c.drawn ? BLACK : BG_DARK);
    }
}

TEST_F(WorldPass, OnlyTheHostItselfIsDrawnPossessed) {
    Game& g = start_empty();
    NPC host(test::fresh_pictures(), test::test_random(), 600);
    NPC other(test::fresh_pictures(), test::test_random(), 800);
    NPC target(test::fresh_pictures(), test::test_random(), 1000, true);
    host.id = 0;
    other.id = 1;
    target.id = 2;
    g.attempt().npcs = {host, other, target};
    g.attempt().mask.possessed_npc = host.id;
    draw_at(0.0);
    // Bodies are 110 wide from their x; their lower part is clear of the riding mask.
    EXPECT_EQ(at(host.rect.x + 55, 600), GOLD);
    EXPECT_EQ(at(other.rect.x + 55, 600), NPC_NORMAL);
    EXPECT_EQ(at(target.rect.x + 55, 600), NPC_TARGET);
}

TEST_F(WorldPass, TheAimingLineIsDrawnOverEverythingAndFollowsThePointer) {
    Game& g = start_empty();
    draw_at(0.0);
    const int sx = static_cast<int>(g.attempt().mask.pos.x);
    const int sy = static_cast<int>(g.attempt().mask.pos.y);
    EXPECT_EQ(at(sx, sy), FACE);  // not dragging: no line

    g.attempt().mask.is_dragging = true;
    mouse = Point{sx, 100};
    draw_at(0.0);
    EXPECT_EQ(at(sx, sy), WHITE);       // over the face
    EXPECT_EQ(at(sx, sy - 46), WHITE);  // over the timer bar
    EXPECT_EQ(at(sx, 300), WHITE);

    mouse = Point{1000, sy};
    draw_at(0.0);
    EXPECT_EQ(at(sx, 300), BG_DARK);
    EXPECT_EQ(at(800, sy), WHITE);
}

// Scientists drawn straight onto an image, as the world pass does.
class ScientistDrawing : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fill(canvas, WHITE);
    }
    Color at(int x, int y) const { return rgb(canvas.pixel(x, y)); }

    Image canvas = image_create(SCREEN_WIDTH, SCREEN_HEIGHT, false);
};

TEST_F(ScientistDrawing, FallbackBodyTakesTheFirstColourThatApplies) {
    struct Case {
        const char* label;
        bool is_target, possessed, was_used, frozen;
        int panic_timer;
        Color expected;
    };
    const Case cases[] = {
        {"host, whatever else", true, true, true, true, 5, GOLD},
        {"used, even panicking", false, false, true, true, 5, NPC_USED},
        {"panicking target", true, false, false, true, 5, NPC_PANIC},
        {"frozen target", true, false, false, true, 0, Color{100, 100, 150}},
        {"target", true, false, false, false, 0, NPC_TARGET},
        {"ordinary", false, false, false, false, 0, NPC_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(canvas, WHITE);
        NPC npc(test::fresh_pictures(), test::test_random(), 1000, c.is_target);
        ASSERT_FALSE(npc.has_images);
        npc.was_used = c.was_used;
        npc.frozen = c.frozen;
        npc.panic_timer = c.panic_timer;
        npc.draw(canvas, 500.0, c.possessed);  // body from x 500 to 610, y 420 to 620
        EXPECT_EQ(at(555, 550), c.expected);
        EXPECT_EQ(at(501, 550), BLACK);  // 3-px outline
        EXPECT_EQ(at(503, 550), c.expected);
        EXPECT_EQ(at(500, 420), WHITE);  // rounded corner
        EXPECT_EQ(at(555, 486), RED);    // head line, over the body
        EXPECT_EQ(at(555, 484), c.expected);
        EXPECT_EQ(npc.frame_index, 0.0);
    }
}

TEST_F(ScientistDrawing, FallbackBodyIsPlacedByTruncation) {
    NPC npc(test::fresh_pictures(), test::test_random(), 0);
    npc.draw(canvas, 100.5);  // screen x -100.5 becomes -100: the body ends at column 9
    EXPECT_EQ(at(9, 550), BLACK);
    EXPECT_EQ(at(10, 550), WHITE);
    EXPECT_EQ(at(5, 550), NPC_NORMAL);
}

TEST_F(ScientistDrawing, OnlyScientistsInsideTheMarginAreDrawnAndAnimated) {
    test::write_png("char1.png", 11, 20, Rgba{0, 0, 255, 255});
    struct Case {
        double screen_x;
        bool drawn;
    };
    const Case cases[] = {{-200.0, false}, {-199.5, true}, {1479.5, true}, {1480.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen_x);
        NPC npc(test::fresh_pictures(), test::test_random(), 2000);
        ASSERT_TRUE(npc.has_images);
        npc.draw(canvas, 2000.0 - c.screen_x);
        EXPECT_EQ(npc.frame_index, c.drawn ? 0.05 : 0.0);
    }
}

TEST_F(ScientistDrawing, SpriteIsTintedByTheFirstRowThatApplies) {
    test::write_png("char1.png", 11, 20, Rgba{255, 255, 255, 255});
    struct Case {
        const char* label;
        bool is_target, possessed, was_used, frozen;
        int panic_timer;
        Color expected;
    };
    const Case cases[] = {
        // Gold at alpha 100 over black.
        {"host", true, true, true, true, 5, Color{100, 84, 0}},
        {"used", false, false, true, true, 5, Color{80, 80, 80}},
        {"panicking target", true, false, false, true, 5, Color{255, 100, 100}},
        {"frozen target", true, false, false, true, 0, Color{100, 100, 150}},
        {"target", true, false, false, false, 0, Color{200, 255, 200}},
        {"ordinary", false, false, false, false, 0, WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(canvas, BLACK);
        NPC npc(test::fresh_pictures(), test::test_random(), 1000, c.is_target);
        ASSERT_TRUE(npc.has_images);
        npc.was_used = c.was_used;
        npc.frozen = c.frozen;
        npc.panic_timer = c.panic_timer;
        npc.draw(canvas, 500.0, c.possessed);
        EXPECT_TRUE(near(at(555, 550), c.expected, 2)) << describe(at(555, 550));
        EXPECT_EQ(at(555, 486), RED);
        // The stored frame is never tinted itself.
        EXPECT_EQ(rgb(npc.frames[0]->pixel(55, 100)), WHITE);
        EXPECT_EQ(npc.frames[0]->pixel(55, 100).a, 255);
    }
}

TEST_F(ScientistDrawing, SpriteFacesItsWalkingDirection) {
    write_marked_png("char1.png", 22, 40, 11, RED, BLUE);  // facing right: red on the left
    NPC npc(test::fresh_pictures(), test::test_random(), 1000);
    npc.draw(canvas, 500.0);
    EXPECT_EQ(at(510, 550), RED);
    EXPECT_EQ(at(600, 550), BLUE);
    npc.wander_dir = -1;
    npc.draw(canvas, 500.0);
    EXPECT_EQ(at(510, 550), BLUE);
    EXPECT_EQ(at(600, 550), RED);
}

// A host's frame as seen over white: multiplied by (255, 215, 0), then blended at
// alpha 100.
Color gold_over_white(Color c) {
    auto channel = [](int value, int tint) {
        return static_cast<std::uint8_t>((value * tint / 255 * 100 + 255 * 155) / 255);
    };
    return {channel(c.r, 255), channel(c.g, 215), channel(c.b, 0)};
}

// The frame shown in each of `draws` successive drawings, told apart by its colour on
// the canvas (`colors` as they appear there, in frame order).
std::vector<int> shown_frames(NPC& npc, Image& canvas, int draws, bool possessed,
                              const std::vector<Color>& colors) {
    std::vector<int> shown;
    for (int i = 0; i < draws; ++i) {
        fill(canvas, WHITE);
        npc.draw(canvas, 500.0, possessed);
        const Rgba p = canvas.pixel(555, 550);
        int index = -1;
        for (std::size_t k = 0; k < colors.size(); ++k) {
            if (near(rgb(p), colors[k], 3)) index = static_cast<int>(k);
        }
        shown.push_back(index);
    }
    return shown;
}

// Lengths of the runs of equal values, the first (partial) run left out.
std::vector<std::pair<int, int>> steady_runs(const std::vector<int>& values) {
    std::vector<std::pair<int, int>> runs;
    for (std::size_t i = 0; i < values.size();) {
        std::size_t j = i;
        while (j < values.size() && values[j] == values[i]) ++j;
        runs.emplace_back(values[i], static_cast<int>(j - i));
        i = j;
    }
    if (runs.size() < 2) return {};
    runs.erase(runs.begin());
    runs.pop_back();  // may be cut short too
    return runs;
}

TEST_F(ScientistDrawing, WalkCyclesLast81FramesAndRidden27) {
    const std::vector<Color> colors = {RED, GREEN, BLUE, YELLOW};
    for (int n = 0; n < 4; ++n) {
        test::write_png("char" + std::to_string(n + 1) + ".png", 11, 20, opaque(colors[n]));
    }
    NPC walker(test::fresh_pictures(), test::test_random(), 1000);
    ASSERT_EQ(walker.frames.size(), 4u);
    const auto walking = steady_runs(shown_frames(walker, canvas, 3 * 81 + 40, false, colors));
    const std::vector<std::pair<int, int>> walk_cycle = {{1, 20}, {2, 21}, {3, 20}, {0, 20}};
    ASSERT_GE(walking.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(walking[i], walk_cycle[i % 4]) << i;

    // A host animates faster, and also while frozen. It is seen tinted gold at alpha
    // 100 over the white canvas.
    std::vector<Color> ridden;
    for (const Color c : colors) ridden.push_back(gold_over_white(c));
    NPC host(test::fresh_pictures(), test::test_random(), 1000);
    host.frozen = true;
    const auto riding = steady_runs(shown_frames(host, canvas, 3 * 27 + 10, true, ridden));
    const std::vector<std::pair<int, int>> ride_cycle = {{1, 7}, {2, 7}, {3, 6}, {0, 7}};
    ASSERT_GE(riding.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(riding[i], ride_cycle[i % 4]) << i;
}

TEST_F(ScientistDrawing, StandingStillShowsTheFirstFrame) {
    test::write_png("char1.png", 11, 20, opaque(RED));
    test::write_png("char2.png", 11, 20, opaque(GREEN));
    struct Case {
        const char* label;
        bool possessed, frozen;
        int idle_timer;
        Color first_frame;  // as tinted on the canvas
    };
    const Case cases[] = {
        {"frozen", false, true, 0, Color{100, 0, 0}},
        {"pausing", false, false, 60, RED},
        {"host held still", true, false, 2, gold_over_white(RED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NPC npc(test::fresh_pictures(), test::test_random(), 1000);
        npc.frame_index = 1.5;
        npc.frozen = c.frozen;
        npc.idle_timer = c.idle_timer;
        fill(canvas, WHITE);
        npc.draw(canvas, 500.0, c.possessed);
        EXPECT_TRUE(near(at(555, 550), c.first_frame, 2)) << describe(at(555, 550));
        EXPECT_EQ(npc.frame_index, 0.0);
    }
}

TEST_F(ScientistDrawing, FramesComeFromTheFilesThatExistInNameOrder) {
    test::write_png("char1.png", 11, 20, opaque(RED));
    test::write_png("char3.png", 30, 7, opaque(BLUE));  // any size: scaled to 110 x 200
    NPC npc(test::fresh_pictures(), test::test_random(), 1000);
    ASSERT_TRUE(npc.has_images);
    ASSERT_EQ(npc.frames.size(), 2u);
    for (const auto& frame : npc.frames) {
        EXPECT_EQ(frame->width(), NPC_WIDTH);
        EXPECT_EQ(frame->height(), NPC_HEIGHT);
    }
    EXPECT_EQ(rgb(npc.frames[0]->pixel(55, 100)), RED);
    EXPECT_EQ(rgb(npc.frames[1]->pixel(55, 100)), BLUE);
}

TEST_F(ScientistDrawing, OneFrameStillAdvancesAndWrapsAtOne) {
    test::write_png("char2.png", 11, 20, opaque(GREEN));
    NPC npc(test::fresh_pictures(), test::test_random(), 1000);
    ASSERT_EQ(npc.frames.size(), 1u);
    for (int i = 0; i < 19; ++i) npc.draw(canvas, 500.0);
    EXPECT_GT(npc.frame_index, 0.9);
    npc.draw(canvas, 500.0);
    EXPECT_EQ(npc.frame_index, 0.0);
    EXPECT_EQ(at(555, 550), GREEN);
}

TEST_F(ScientistDrawing, ABrokenFrameFileLeavesThePlainBody) {
    test::write_file("char1.png", "not a picture");
    test::write_png("char2.png", 11, 20, opaque(GREEN));
    NPC npc(test::fresh_pictures(), test::test_random(), 1000);
    EXPECT_FALSE(npc.has_images);
    npc.draw(canvas, 500.0);
    EXPECT_EQ(at(555, 550), NPC_NORMAL);
}

// The mask drawn straight onto an image, with the clock held still.
class MaskDrawing : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fill(canvas, BG_DARK);
    }
    Color at(int x, int y) const { return rgb(canvas.pixel(x, y)); }

    // Width of the filled part of the bar, read along its middle row.
    int bar_fill_width(int bar_x, int bar_y, Color fill_color) const {
        int width = 0;
        for (int x = bar_x; x < bar_x + 60; ++x) {
            if (at(x, bar_y + 4) == fill_color) ++width;
        }
        return width;
    }

    Image canvas = image_create(SCREEN_WIDTH, SCREEN_HEIGHT, false);
};

TEST_F(MaskDrawing, CentredOnItsTruncatedScreenPositionWithTheBarAbove) {
    Mask mask(900.9, 592, nullptr, test::fresh_pictures());
    mask.air_timer = 105;
    mask.draw(canvas, 700.5, 0);  // centre (200.4, 592) -> (200, 592)
    EXPECT_EQ(at(200, 592), FACE);
    // The bar's background covers (170, 544) to (229, 551); the fill is half of it.
    EXPECT_EQ(at(170, 544), BAR_AIR_COLOR);
    EXPECT_EQ(at(199, 551), BAR_AIR_COLOR);
    EXPECT_EQ(at(200, 544), GREY_BAR);
    EXPECT_EQ(at(229, 551), GREY_BAR);
    EXPECT_EQ(at(169, 547), BG_DARK);
    EXPECT_EQ(at(230, 547), BG_DARK);
    EXPECT_EQ(at(200, 543), BG_DARK);
    EXPECT_EQ(at(200, 552), BG_DARK);
}

TEST_F(MaskDrawing, BarShrinksInWholePixels) {
    struct Case {
        bool in_host;
        double timer;
        int width;
    };
    const Case cases[] = {
        {false, 210.0, 60}, {false, 209.0, 59}, {false, 105.0, 30},
        {false, 0.0, 0},    {false, -3.0, 0},   {true, 330.0, 60},
        {true, 329.0, 59},  {true, 165.0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in_host ? "in a host, " : "free, ") + std::to_string(c.timer));
        fill(canvas, BG_DARK);
        Mask mask(500, 300, nullptr, test::fresh_pictures());
        if (c.in_host) {
            mask.possessed_npc = 0;
            mask.possession_timer = c.timer;
        } else {
            mask.air_timer = c.timer;
        }
        mask.draw(canvas, 0.0, 0);
        const Color fill_color = c.in_host ? BAR_POSSESS_COLOR : BAR_AIR_COLOR;
        EXPECT_EQ(bar_fill_width(470, 252, fill_color), c.width);
        EXPECT_EQ(bar_fill_width(470, 252, GREY_BAR), 60 - c.width);
    }
}

// Tentacle tips lag behind the horizontal motion; at ticks 0 the three wiggles are
// 0, 4.21 and 4.55 pixels.
TEST_F(MaskDrawing, TentacleTipsTrailBehindTheMotion) {
    struct Case {
        Vector2 vel;
        double offset_x;
    };
    const Case cases[] = {
        {{0, 0}, 0.0},
        {{1, 0}, 0.0},  // a speed of exactly 1 leaves them hanging
        {{10, 0}, -20.0},
        {{4, -3}, -16.0},
        {{-6, 8}, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("velocity (" + std::to_string(c.vel.x) + ", " + std::to_string(c.vel.y) + ")");
        fill(canvas, BG_DARK);
        Mask mask(500, 300, nullptr, test::fresh_pictures());
        mask.vel = c.vel;
        mask.draw(canvas, 0.0, 0);
        // The tips on the tentacles' last row, told apart from left to right.
        std::vector<double> tips;
        for (int x = 0; x < SCREEN_WIDTH;) {
            if (at(x, 330) != TENTACLE) {
                ++x;
                continue;
            }
            int end = x;
            while (at(end, 330) == TENTACLE) ++end;
            tips.push_back((x + end - 1) / 2.0);
            x = end;
        }
        ASSERT_EQ(tips.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const double expected = 500 + (i - 1) * 8 + c.offset_x + std::sin(i) * 5;
            EXPECT_NEAR(tips[i], expected, 1.5) << "tentacle " << i;
        }
        EXPECT_EQ(at(500, 300), FACE);  // the face covers the roots
    }
}

TEST_F(MaskDrawing, TheWiggleFollowsTheClock) {
    Mask mask(500, 300, nullptr, test::fresh_pictures());
    mask.draw(canvas, 0.0, 0);
    EXPECT_EQ(at(492, 330), TENTACLE);  // sin(0) x 5 = 0 for the left tentacle
    fill(canvas, BG_DARK);
    mask.draw(canvas, 0.0, 157);  // sin(1.57) x 5 = 5
    EXPECT_NE(at(492, 330), TENTACLE);
    EXPECT_EQ(at(497, 330), TENTACLE);
}

TEST_F(MaskDrawing, TheSpriteIsReadOnceAndDrawnAt56Pixels) {
    const Color magenta{255, 0, 255};
    test::write_png("mask_tentacles.png", 4, 4, opaque(magenta));
    Mask mask(500, 300, nullptr, test::fresh_pictures());
    mask.draw(canvas, 0.0, 0);
    EXPECT_EQ(at(472, 272), magenta);
    EXPECT_EQ(at(527, 327), magenta);
    EXPECT_EQ(at(471, 300), BG_DARK);
    EXPECT_EQ(at(528, 300), BG_DARK);
    EXPECT_EQ(at(500, 330), BG_DARK);  // no tentacles below it
    EXPECT_EQ(at(500, 256), BAR_AIR_COLOR);  // the bar is drawn either way

    // Kept from the first draw: a file that goes away later changes nothing...
    std::filesystem::remove("mask_tentacles.png");
    fill(canvas, BG_DARK);
    mask.draw(canvas, 0.0, 0);
    EXPECT_EQ(at(500, 300), magenta);

    // ...and one that appears after a failed first draw is not looked for again.
    Mask late(500, 300, nullptr, test::fresh_pictures());
    late.draw(canvas, 0.0, 0);
    test::write_png("mask_tentacles.png", 4, 4, opaque(magenta));
    fill(canvas, BG_DARK);
    late.draw(canvas, 0.0, 0);
    EXPECT_EQ(at(500, 300), FACE);
}

TEST_F(MaskDrawing, AnUndecodableSpriteGivesTheDrawnMask) {
    test::write_file("mask_tentacles.png", "not a picture");
    Mask mask(500, 300, nullptr, test::fresh_pictures());
    mask.draw(canvas, 0.0, 0);
    EXPECT_EQ(at(500, 300), FACE);
    EXPECT_EQ(at(500, 256), BAR_AIR_COLOR);
}

}  // namespace
}  // namespace mw
