/*
 * Pins down the integer and floating-point results of the shared constants, Rect and Vector2,
 * mostly at boundaries where a change of rounding or comparison would show. Each test builds its
 * own values, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "core/constants.h"
#include "core/geometry.h"

namespace mw {
namespace {

TEST(Constants, DerivedValuesFollowTheirSources) {
    // Checked at compile time: a limit that turned into an integer would still pass the value
    // comparisons below.
    static_assert(std::is_same_v<decltype(TIME_LIMIT_AIR), const double>);
    static_assert(std::is_same_v<decltype(TIME_LIMIT_POSSESSION), const double>);
    static_assert(std::is_same_v<decltype(ROOM_WIDTH), const int>);
    EXPECT_EQ(ROOM_WIDTH, 1750);
    EXPECT_EQ(FLOOR_Y, 620);
    EXPECT_EQ(PLAYER_SIZE, 56);
    EXPECT_EQ(WORLD_WIDTH - SCREEN_WIDTH, 12720);
    EXPECT_EQ(TIME_LIMIT_AIR, 210.0);
    EXPECT_EQ(TIME_LIMIT_POSSESSION, 330.0);

    // Whole numbers of this size are exact in a double, so 210 steps of 1 land on zero with no
    // tolerance.
    double timer = TIME_LIMIT_AIR;
    for (int i = 0; i < 210; ++i) timer -= 1;
    EXPECT_EQ(timer, 0.0);
}

TEST(Rect, ConstructionTruncatesTowardZero) {
    // Rounding down would give -4 for y; truncation gives -3, hence a bottom of -3 + 56 = 53.
    const Rect r(10.9, -3.9, 56, 56);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, -3);
    EXPECT_EQ(r.right(), 66);
    EXPECT_EQ(r.bottom(), 53);

    const Rect scientist(100, 420, 110, 200);
    EXPECT_EQ(scientist.centerx(), 155);
    EXPECT_EQ(scientist.right(), 210);
    EXPECT_EQ(scientist.bottom(), 620);
    EXPECT_EQ(Rect(0, 0, 55, 1).centerx(), 27);
}

TEST(Rect, AssigningXMovesTheDerivedEdges) {
    Rect r(100, 420, 110, 200);
    r.x += 4;
    EXPECT_EQ(r.left(), 104);
    EXPECT_EQ(r.right(), 214);
    EXPECT_EQ(r.centerx(), 159);
    EXPECT_EQ(r.width, 110);
}

TEST(Rect, CenteredAtRoundsHalvesDown) {
    // Half of each odd size is cut to a whole number before subtracting: 640 - 150 = 490 and 210 -
    // 35 = 175.
    EXPECT_EQ(Rect::centered_at(640, 210, 301, 71), Rect(490, 175, 301, 71));
}

TEST(Rect, OverlapsOnlyOnSharedInterior) {
    struct Case {
        Rect a, b;
        bool overlap;
    };
    // Edge comparisons alone would accept the zero-width case, since 5 lies strictly between 0 and
    // 100; empty rectangles must be ruled out as well.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false},   // edge to edge
        {{0, 0, 11, 10}, {10, 0, 10, 10}, true},    // one column shared
        {{0, 0, 10, 10}, {10, 10, 5, 5}, false},    // corner only
        {{5, 5, 0, 10}, {0, 0, 100, 100}, false},   // zero width inside a big one
        {{5, 5, 10, 0}, {0, 0, 100, 100}, false},   // zero height
        {{0, 0, 100, 100}, {10, 10, 5, 5}, true},   // containment
        {{0, 0, 10, 10}, {0, 10, 10, 10}, false},   // vertical edge to edge
        {{0, 0, 10, 11}, {0, 10, 10, 10}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlap) << c.a.x << "," << c.a.y << " vs " << c.b.x;
        EXPECT_EQ(c.b.overlaps(c.a), c.overlap) << "symmetry";
    }
}

TEST(Vector2, MagnitudeAndSum) {
    EXPECT_EQ((Vector2{3, 4}).magnitude(), 5.0);
    EXPECT_EQ((Vector2{0, 0}).magnitude(), 0.0);
    EXPECT_EQ((Vector2{1, 2} + Vector2{0.5, -4}), (Vector2{1.5, -2}));
}

}  // namespace
}  // namespace mw
