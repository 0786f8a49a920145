/*
 * Checks that the level generator yields one fixed layout, that scientists land in the gaps by
 * rule, and that obstacles draw correctly with or without a picture. The layout tests read only
 * the returned data: obstacles run left to right, scientists fill the gaps between them, and the
 * target comes last. The drawing tests open a real window, paint it in a backdrop colour, draw one
 * obstacle at a given camera x and read single pixels back. Picture files are written under the
 * exact names an obstacle looks for, so which files exist at construction decides between picture
 * and plain rectangle.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/window.h"
#include "support/fixtures.h"
#include "world/level.h"
#include "world/obstacle.h"

namespace mw {
namespace {

using test::TempDirTest;
using test::write_file;
using test::write_png;

constexpr Rgba BLACK{0, 0, 0, 255};
// Differs from the outline's black, so a pixel left untouched can be told from an outline pixel.
constexpr Rgba BACKDROP{1, 2, 3, 255};
// Block colours come from the shared constants, with full alpha added to match what pixel()
// returns.
constexpr Rgba RED{OBSTACLE_COLOR.r, OBSTACLE_COLOR.g, OBSTACLE_COLOR.b, 255};
constexpr Rgba GREY{WALL_COLOR.r, WALL_COLOR.g, WALL_COLOR.b, 255};

// ---- Level generation -------------------------------------------------------------------

class LevelGeneration : public TempDirTest {};

// The first and last rows are the walls, 50 wide and the full 720 high. Every block between them
// stands on the same floor line: 508 + 112 and 340 + 280 both give 620.
TEST_F(LevelGeneration, BuildsTheNineteenObstaclesOfTheLayoutSortedByX) {
    struct Row {
        int x, y, width, height;
        bool deadly;
    };
    const Row rows[] = {
        {0, 0, 50, 720, false},        {875, 508, 224, 112, false},
        {2275, 340, 120, 280, false},  {3150, 508, 224, 112, false},
        {4200, 340, 120, 280, false},  {5775, 508, 224, 112, false},
        {6475, 340, 120, 280, true},   {7350, 340, 120, 280, false},
        {7875, 508, 224, 112, false},  {8400, 340, 120, 280, false},
        {9275, 508, 224, 112, true},   {9975, 340, 120, 280, false},
        {10850, 340, 120, 280, true},  {11375, 340, 120, 280, true},
        {11900, 508, 224, 112, false}, {12600, 508, 224, 112, true},
        {13125, 340, 120, 280, false}, {13650, 508, 224, 112, true},
        {13950, 0, 50, 720, false},
    };
    const auto level = generate_level(test::fresh_pictures(), test::test_random());
    // Fatal on a mismatch, because the loop below indexes the obstacles by the table's length.
    ASSERT_EQ(level.obstacles.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Obstacle& o = level.obstacles[i];
        SCOPED_TRACE("obstacle " + std::to_string(i + 1));
        EXPECT_EQ(o.rect, Rect(rows[i].x, rows[i].y, rows[i].width, rows[i].height));
        EXPECT_EQ(o.is_deadly, rows[i].deadly);
        // The colour follows deadliness alone, whatever the block's shape.
        EXPECT_EQ(o.color, rows[i].deadly ? OBSTACLE_COLOR : WALL_COLOR);
        EXPECT_FALSE(o.has_image);  // no picture files here
    }
}

// These positions follow the rule of the placement tests below. The first gap runs from 50 to 875,
// so the scientist is centred at 50 + 412 - 55 = 407; the second ends at 2275, so he stands at
// 2275 - 110 - 56 = 2109. The last gap, 13874 to 13950, is only 76 wide and stays empty, which
// leaves 17 scientists for 18 gaps.
TEST_F(LevelGeneration, PlacesSeventeenScientistsInTheWideGapsAndTheTargetLast) {
    const int xs[] = {407,  2109, 2717, 4034,  4992,  6309,  6917,  7709, 8194,
                      9109, 9682, 10684, 11117, 11734, 12307, 12959, 13392};
    const auto level = generate_level(test::fresh_pictures(), test::test_random());
    ASSERT_EQ(level.npcs.size(), std::size(xs) + 1);
    for (std::size_t i = 0; i < std::size(xs); ++i) {
        const NPC& npc = level.npcs[i];
        SCOPED_TRACE("scientist " + std::to_string(i + 1));
        EXPECT_EQ(npc.id, static_cast<int>(i));  // its spawn number
        EXPECT_EQ(npc.rect, Rect(xs[i], 420, 110, 200));
        EXPECT_EQ(npc.wander_dir, -1);
        EXPECT_FALSE(npc.is_target);
    }
    const NPC& target = level.npcs.back();
    // The scientists take ids 0 to 16, so the target's id is 17, which is also its index in npcs.
    EXPECT_EQ(level.target, 17);
    EXPECT_EQ(target.id, level.target);
    EXPECT_EQ(target.rect, Rect(13600, 420, 110, 200));
    EXPECT_TRUE(target.is_target);
    EXPECT_EQ(target.wander_dir, 1);
    // The target stands in the last deadly desk; no wandering scientist starts in a block.
    EXPECT_TRUE(target.rect.overlaps(level.obstacles[17].rect));
    // Stops one short of the end to leave out the target, which does overlap a block.
    for (std::size_t i = 0; i + 1 < level.npcs.size(); ++i)
        for (const Obstacle& o : level.obstacles) EXPECT_FALSE(level.npcs[i].rect.overlaps(o.rect));
}

// Each call gets its own pictures and random source, so nothing passed in carries over from the
// first level to the second.
TEST_F(LevelGeneration, EveryCallBuildsTheSameLayoutFromNewObjects) {
    const auto first = generate_level(test::fresh_pictures(), test::test_random());
    const auto second = generate_level(test::fresh_pictures(), test::test_random());
    ASSERT_EQ(first.obstacles.size(), second.obstacles.size());
    for (std::size_t i = 0; i < first.obstacles.size(); ++i)
        EXPECT_EQ(first.obstacles[i].rect, second.obstacles[i].rect);
    ASSERT_EQ(first.npcs.size(), second.npcs.size());
    for (std::size_t i = 0; i < first.npcs.size(); ++i) {
        EXPECT_NE(&first.npcs[i], &second.npcs[i]);
        EXPECT_EQ(first.npcs[i].id, second.npcs[i].id);
        EXPECT_EQ(first.npcs[i].rect, second.npcs[i].rect);
        EXPECT_EQ(first.npcs[i].wander_dir, second.npcs[i].wander_dir);
    }
    EXPECT_EQ(first.target, second.target);
}

TEST_F(LevelGeneration, AGapMustBeWiderThan140ToHoldAScientist) {
    struct Row {
        int gap;
        std::size_t scientists;
    };
    // Either side of the limit, then the level's own first gap. At 141 the scientist starts at 50
    // + 70 - 55 = 65 and ends at 175, leaving 15 px on his left and 16 on his right.
    for (const Row row : {Row{139, 0}, Row{140, 0}, Row{141, 1}, Row{825, 1}}) {
        std::vector<Obstacle> obstacles;
        obstacles.emplace_back(test::fresh_pictures(), 0, 0, 50, 720, false, OBS_COMPUTER, false);
        // Starting at 50 + gap, right after the wall's edge at 50, makes the free space exactly
        // the gap under test.
        obstacles.emplace_back(test::fresh_pictures(), 50 + row.gap, 508, 224, 112, false, OBS_DESK, false);
        const auto npcs = place_scientists(obstacles, test::fresh_pictures(), test::test_random());
        ASSERT_EQ(npcs.size(), row.scientists) << "gap " << row.gap;
        // Alone in its gap it is the first, so centred, halves rounded down.
        if (!npcs.empty()) {
            EXPECT_EQ(npcs[0].rect.x, 50 + row.gap / 2 - 55) << "gap " << row.gap;
        }
    }
}

// Odd-numbered scientists are centred and even-numbered ones stand near the block on their right.
// If the skipped gap counted, the second scientist would be centred at 600 + 150 - 55 = 695
// instead of standing at 735.
TEST_F(LevelGeneration, PlacementAlternatesOverTheWholeListNotPerGap) {
    // Three 301-wide gaps; the narrow middle one is skipped and does not count.
    std::vector<Obstacle> obstacles;
    // The list holds no left wall, yet the first gap is still measured from x 50.
    obstacles.emplace_back(test::fresh_pictures(), 351, 508, 100, 112, false, OBS_DESK, false);  // gap 301 from 50
    obstacles.emplace_back(test::fresh_pictures(), 500, 508, 100, 112, false, OBS_DESK, false);  // gap 49
    obstacles.emplace_back(test::fresh_pictures(), 901, 508, 100, 112, false, OBS_DESK, false);  // gap 301 from 600
    obstacles.emplace_back(test::fresh_pictures(), 1302, 508, 100, 112, false, OBS_DESK, false); // gap 301 from 1001
    const auto npcs = place_scientists(obstacles, test::fresh_pictures(), test::test_random());
    ASSERT_EQ(npcs.size(), 3u);
    EXPECT_EQ(npcs[0].rect.x, 50 + 150 - 55);    // odd: centred
    EXPECT_EQ(npcs[1].rect.x, 901 - 110 - 56);   // even: 56 px short of the block
    EXPECT_EQ(npcs[2].rect.x, 1001 + 150 - 55);  // odd again
    for (std::size_t i = 0; i < npcs.size(); ++i) {
        EXPECT_EQ(npcs[i].wander_dir, -1);
        // Ids stay consecutive across the skipped gap.
        EXPECT_EQ(npcs[i].id, static_cast<int>(i));
    }
}

// ---- Obstacle pictures and drawing -----------------------------------------------------

// Pictures are converted to the window's pixel format, so these tests open the window.
class ObstacleDrawing : public TempDirTest {
protected:
    // The platform must be up before the window opens, and the backdrop is painted last because it
    // needs the window's surface.
    void SetUp() override {
        TempDirTest::SetUp();
        platform_init();
        window = window_open(SCREEN_WIDTH, SCREEN_HEIGHT);
        fill(screen(), Color{BACKDROP.r, BACKDROP.g, BACKDROP.b});
    }
    // The window is closed by hand before the platform shuts down; left to the fixture's
    // destructor, it would outlive the platform.
    void TearDown() override {
        window.reset();
        platform_shutdown();
        TempDirTest::TearDown();
    }
    Image& screen() { return window->surface(); }

    // Optional so that it can open after platform_init() and close before platform_shutdown(),
    // rather than live as long as the fixture.
    std::optional<Window> window;
};

// Each row puts a single picture on disk and builds one obstacle, so has_image tells whether that
// exact name was looked for.
TEST_F(ObstacleDrawing, EachKindLooksOnlyForItsOwnPicture) {
    struct Row {
        const char* file;
        int obs_type;
        bool deadly;
        bool use_image;
        bool has_image;
    };
    const Row rows[] = {
        {"computer.png", OBS_COMPUTER, false, true, true},
        {"computer.png", OBS_COMPUTER, true, true, false},  // deadly never borrows the harmless picture
        {"computer_bad.png", OBS_COMPUTER, true, true, true},
        {"computer_bad.png", OBS_COMPUTER, false, true, false},
        {"desk.png", OBS_DESK, false, true, true},
        {"desk.png", 7, false, true, true},  // any type but a computer's is a desk
        {"desk_bad.png", OBS_DESK, true, true, true},
        {"desk_bad.png", OBS_COMPUTER, true, true, false},
        {"desk.png", OBS_DESK, false, false, false},  // walls never look
    };
    for (const Row& row : rows) {
        write_png(row.file, 4, 4, Rgba{10, 200, 30, 255});
        const Obstacle o(test::fresh_pictures(), 100, 300, 120, 280, row.deadly, row.obs_type, row.use_image);
        EXPECT_EQ(o.has_image, row.has_image) << row.file << " type " << row.obs_type;
        // The flag and the pointer must agree: a picture is held exactly when has_image is set.
        EXPECT_EQ((o.image == nullptr), !row.has_image) << row.file;
        // A leftover file would spoil later rows: with computer.png still there, the harmless
        // computer of the fourth row would find a picture.
        std::filesystem::remove(row.file);
    }
}

// The harmless picture is on disk to show that it is not used as a fallback.
TEST_F(ObstacleDrawing, ADeadlyComputerWithoutItsPictureIsARedBlockWithABlackOutline) {
    write_png("computer.png", 8, 8, Rgba{10, 200, 30, 255});
    const Obstacle o(test::fresh_pictures(), 100, 340, 120, 280, true, 1);
    ASSERT_FALSE(o.has_image);
    o.draw(screen(), 0.0);
    EXPECT_EQ(screen().pixel(160, 480), RED);
    // The outline is 2 px wide and lies inside the block, which covers x 100 to 219: columns 100,
    // 101, 218 and 219 are black, while 102 is already fill.
    for (int x : {100, 101, 218, 219}) EXPECT_EQ(screen().pixel(x, 480), BLACK) << x;
    EXPECT_EQ(screen().pixel(160, 340), BLACK);
    EXPECT_EQ(screen().pixel(160, 619), BLACK);
    EXPECT_EQ(screen().pixel(102, 480), RED);
    EXPECT_EQ(screen().pixel(99, 480), BACKDROP);
    EXPECT_EQ(screen().pixel(220, 480), BACKDROP);
}

TEST_F(ObstacleDrawing, APictureIsStretchedToTheBlockWithoutAnOutline) {
    const Rgba green{10, 200, 30, 255};
    write_png("desk.png", 3, 5, green);
    const Obstacle o(test::fresh_pictures(), 875, 508, 224, 112, false, 2);
    ASSERT_TRUE(o.has_image);
    // The 3 by 5 picture already has the block's size before the first draw, so stretching happens
    // at construction.
    EXPECT_EQ(o.image->width(), 224);
    EXPECT_EQ(o.image->height(), 112);
    o.draw(screen(), 800.0);  // on screen from x 75 to 298
    // All four corners, where an outline would show black, and one point inside.
    const Point inside[] = {{75, 508}, {298, 619}, {75, 619}, {298, 508}, {180, 560}};
    for (const Point p : inside) EXPECT_EQ(screen().pixel(p.x, p.y), green) << p.x << "," << p.y;
    EXPECT_EQ(screen().pixel(74, 560), BACKDROP);
    EXPECT_EQ(screen().pixel(299, 560), BACKDROP);
    EXPECT_EQ(screen().pixel(180, 507), BACKDROP);
}

// All four pictures exist, so a block without one can only be a block that did not look. Those are
// the first and the last, the two walls.
TEST_F(ObstacleDrawing, WallsStayRectanglesWhateverPicturesExist) {
    for (const char* name : {"computer.png", "computer_bad.png", "desk.png", "desk_bad.png"})
        write_png(name, 2, 2, Rgba{10, 200, 30, 255});
    const auto level = generate_level(test::fresh_pictures(), test::test_random());
    for (std::size_t i = 0; i < level.obstacles.size(); ++i) {
        const bool wall = i == 0 || i + 1 == level.obstacles.size();
        EXPECT_EQ(level.obstacles[i].has_image, !wall) << i;
    }
    level.obstacles.front().draw(screen(), 0.0);
    EXPECT_EQ(screen().pixel(25, 300), GREY);
    EXPECT_EQ(screen().pixel(0, 300), BLACK);
    EXPECT_EQ(screen().pixel(49, 300), BLACK);
}

TEST_F(ObstacleDrawing, AnUndecodablePictureGivesTheRectangleSilently) {
    // The third case begins with the PNG signature, so a file that passes for a PNG at first must
    // still fail quietly when its data breaks off.
    for (const std::string bytes : {"not a picture at all", "", "\x89PNG\r\n\x1a\n truncated"}) {
        write_file("desk.png", bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Obstacle o(test::fresh_pictures(), 100, 508, 224, 112, false, 2);
        // Fetching the text also ends the capture, which must happen before the next pass starts a
        // new one.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(o.has_image);
        EXPECT_TRUE((o.image == nullptr));
        o.draw(screen(), 0.0);
        EXPECT_EQ(screen().pixel(200, 560), GREY);
    }
}

// A block is drawn while its right edge is above 0 and its left edge is below 1280, both compared
// before rounding. For the far block, 2000 - 720.5 = 1279.5 passes and truncates to column 1279,
// whereas 2000 - 720 = 1280 does not pass.
TEST_F(ObstacleDrawing, VisibilityIsStrictAndScreenXTruncatesTowardZero) {
    const Obstacle left_wall(test::fresh_pictures(), 0, 0, 50, SCREEN_HEIGHT, false, 1, false);
    const Obstacle far_block(test::fresh_pictures(), 2000, 300, 100, 100, false, 1, false);
    struct Row {
        const Obstacle* obstacle;
        double camera_x;
        int probe_x;
        Rgba expected;
    };
    const Row rows[] = {
        {&left_wall, 0.0, 0, BLACK},
        {&left_wall, 0.0, 2, GREY},
        {&left_wall, 0.0, 50, BACKDROP},
        // At -49.5 the block starts at -49 (not -50): its last column, outline, shows.
        {&left_wall, 49.5, 0, BLACK},
        {&left_wall, 49.5, 1, BACKDROP},
        {&left_wall, 50.0, 0, BACKDROP},  // screen x exactly -width: not drawn
        {&far_block, 720.5, 1279, BLACK},  // screen x 1279.5 still draws a column
        {&far_block, 720.0, 1279, BACKDROP},  // exactly 1280: not drawn
    };
    for (const Row& row : rows) {
        // Repainted for each row, or a block drawn by an earlier row could answer for one that
        // should not be drawn.
        fill(screen(), Color{BACKDROP.r, BACKDROP.g, BACKDROP.b});
        row.obstacle->draw(screen(), row.camera_x);
        // Row 350 crosses both blocks well away from their top and bottom outlines, so any black
        // found there belongs to a side edge.
        EXPECT_EQ(screen().pixel(row.probe_x, 350), row.expected)
            << "camera " << row.camera_x << " x " << row.probe_x;
    }
}

}  // namespace
}  // namespace mw
