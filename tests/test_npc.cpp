/*
 * Pins how a scientist walks, pauses, panics, freezes and is culled, using one body at x 1000 with
 * a known check phase and blocks placed to the pixel. Each update advances the phase; every 31st
 * runs the periodic checks for cramped space and culling before any step is taken, and a true
 * result asks the caller to remove the scientist. The rules are tested both directly and through
 * update, where their order matters. The last test compares the project's random draw with the
 * standard library's, since the starting phases depend on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "actors/npc.h"
#include "core/constants.h"
#include "core/random.h"
#include "support/fixtures.h"
#include "world/obstacle.h"

namespace mw {
namespace {

using test::TempDirTest;

// A block standing on the floor from x to x + width; no picture is looked for.
Obstacle block(int x, int width, bool deadly = false) {
    // Spans y 420 to 620 like a scientist's body, so only the horizontal positions decide whether
    // the two meet.
    return Obstacle(test::fresh_pictures(), x, 420, width, 200, deadly, 1, false);
}

// Takes pairs of left edge and width and keeps their order, which matters to rows that check the
// result does not depend on the first block found.
std::vector<Obstacle> blocks(std::initializer_list<std::pair<int, int>> spans) {
    std::vector<Obstacle> out;
    for (auto [x, width] : spans) out.push_back(block(x, width));
    return out;
}

// The scientists of these tests stand at x 1000 (body 1000 to 1110, centre 1055) with
// their first periodic check 31 updates away, the mask close by.
class Scientist : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        test::test_random().seed(1);
    }

    static NPC make(double x = 1000, bool is_target = false) {
        NPC npc(test::fresh_pictures(), test::test_random(), x, is_target);
        // Replaces the phase drawn by the constructor, which could otherwise bring a check into
        // the middle of a short run.
        npc.sensor_timer = 0;
        return npc;
    }

    // Runs `count` updates with only this scientist in the world; false if one asked for
    // removal.
    static bool run(NPC& npc, const std::vector<Obstacle>& obstacles, int count,
                    double player_x = 1000) {
        // The span views the scientist itself, not a copy, so it has no neighbours and cannot be
        // culled for a crowd however far the mask is.
        const std::span<const NPC> all(&npc, 1);
        for (int i = 0; i < count; ++i)
            if (npc.update(obstacles, player_x, all)) return false;
        return true;
    }
};

TEST_F(Scientist, StartsWalkingRightOnTheFloorWithARandomPhase) {
    const NPC npc(test::fresh_pictures(), test::test_random(), 407.9);
    // The position is cut to whole pixels, 407.9 to 407, and the 200 px body stands with its feet
    // at 620.
    EXPECT_EQ(npc.rect, Rect(407, 420, 110, 200));
    EXPECT_FALSE(npc.is_target);
    EXPECT_EQ(npc.color, NPC_NORMAL);
    EXPECT_EQ(npc.wander_dir, 1);
    EXPECT_EQ(npc.idle_timer, 0);
    EXPECT_EQ(npc.panic_timer, 0);
    EXPECT_FALSE(npc.was_used);
    EXPECT_FALSE(npc.frozen);
    EXPECT_TRUE(npc.frames.empty());
    EXPECT_FALSE(npc.has_images);
    EXPECT_EQ(npc.frame_index, 0.0);
    EXPECT_EQ(npc.animation_speed_possessed, 0.15);
    EXPECT_EQ(npc.animation_speed_ai, 0.05);
    EXPECT_EQ(NPC(test::fresh_pictures(), test::test_random(), 13600, true).color, NPC_TARGET);
}

// A thousand draws over 31 values reach both ends, which shows that 0 and 30 are included. The
// same seed must repeat the whole sequence, not just its first value.
TEST_F(Scientist, TheSensorPhaseIsUniformOverZeroToThirtyAndFollowsTheSeed) {
    auto draw = [](std::uint64_t seed) {
        test::test_random().seed(seed);
        std::vector<int> phases;
        for (int i = 0; i < 1000; ++i) phases.push_back(NPC(test::fresh_pictures(), test::test_random(), 0).sensor_timer);
        return phases;
    };
    const auto first = draw(99);
    EXPECT_EQ(first, draw(99));
    EXPECT_NE(first, draw(100));
    EXPECT_EQ(*std::min_element(first.begin(), first.end()), 0);
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), 30);
}

// Each row starts from a fresh scientist at x 1000 facing right, sets it up, and runs
// a number of updates.
TEST_F(Scientist, WalksPausesPanicsAndFreezesAsItsTimersSay) {
    // The obstacles are plain function pointers, so the lambdas given for them must not capture
    // anything. The last four fields are the state expected after the given number of updates.
    struct Row {
        std::string name;
        std::function<void(NPC&)> setup;
        std::vector<Obstacle> (*obstacles)();
        int updates;
        int x, wander_dir, idle_timer, panic_timer;
    };
    using Obs = std::vector<Obstacle>;
    auto none = []() { return Obs{}; };
    // The right edge is at 1110. The first step brings it to 1111, which only touches; the second
    // would overlap and is undone, leaving x at 1001 with a pause of 60. After 62 updates the
    // pause is used up, and the 63rd walks back to 1000.
    auto wall_right = []() { return blocks({{1111, 100}}); };  // one step short of contact
    // A walking step to 1111 would miss this block, but a panic step of 4 reaches 1114 and
    // overlaps by 1 px. A scientist with one panic update left therefore still runs at 4, though
    // its timer is already 0 when the block is handled, so it pauses.
    auto close_right = []() { return blocks({{1113, 100}}); };
    auto deadly_right = []() {
        Obs o;
        o.push_back(block(1111, 100, true));
        return o;
    };
    // One pixel either way still overlaps, so no step succeeds. The first update turns and pauses,
    // 60 more stand still, and the 62nd tries again, turns back and starts a new pause.
    auto around = []() { return blocks({{1050, 224}}); };  // already inside
    // The step to 1001 overlaps both blocks. Undoing it for each would leave x at 999, and turning
    // for each would leave the direction unchanged.
    auto two = []() { return blocks({{1110, 10}, {1105, 100}}); };
    auto nothing = [](NPC&) {};

    // Panic takes precedence over a pause: 120 updates at 4 px bring x from 1000 to 1480 with the
    // pause still at 30, which then takes 30 updates to run out, so walking resumes on the 151st.
    const Row rows[] = {
        {"walks a pixel an update", nothing, none, 10, 1010, 1, 0, 0},
        {"walks left", [](NPC& n) { n.wander_dir = -1; }, none, 10, 990, -1, 0, 0},
        {"a step into a block is undone, turns and pauses", nothing, wall_right, 2, 1001, -1, 60, 0},
        {"deadly blocks stop it the same", nothing, deadly_right, 2, 1001, -1, 60, 0},
        {"the pause is 60 standing updates", nothing, wall_right, 62, 1001, -1, 0, 0},
        {"then it walks back", nothing, wall_right, 63, 1000, -1, 0, 0},
        {"a pause counts down in place", [](NPC& n) { n.idle_timer = 10; }, none, 4, 1000, 1, 6, 0},
        {"panic runs at 4 away from the danger",
         [](NPC& n) { n.trigger_panic(2000); }, none, 10, 960, -1, 0, 110},
        {"panic leaves a pending pause alone",
         [](NPC& n) { n.idle_timer = 30; n.trigger_panic(0); }, none, 120, 1480, 1, 30, 0},
        {"which then runs out before walking on",
         [](NPC& n) { n.idle_timer = 30; n.trigger_panic(0); }, none, 150, 1480, 1, 0, 0},
        {"and walking resumes",
         [](NPC& n) { n.idle_timer = 30; n.trigger_panic(0); }, none, 151, 1481, 1, 0, 0},
        {"panic turns at a block without pausing",
         [](NPC& n) { n.panic_timer = 50; }, close_right, 1, 1000, -1, 0, 49},
        {"the last panic update at a block pauses",
         [](NPC& n) { n.panic_timer = 1; }, close_right, 1, 1000, -1, 60, 0},
        {"frozen: panic counts down, the pause does not, no step",
         [](NPC& n) { n.frozen = true; n.panic_timer = 5; n.idle_timer = 10; }, none, 1, 1000, 1, 10, 4},
        {"inside a block every step is undone", nothing, around, 1, 1000, -1, 60, 0},
        {"and it turns again after the pause", nothing, around, 62, 1000, 1, 60, 0},
        {"two blocks hit at once undo the step once", nothing, two, 1, 1000, -1, 60, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto npc = make();
        row.setup(npc);
        // Longer runs pass through periodic checks, but no row has a clear gap to a block on both
        // sides, so none of them freezes by surprise.
        ASSERT_TRUE(run(npc, row.obstacles(), row.updates));
        EXPECT_EQ(npc.rect.x, row.x);
        EXPECT_EQ(npc.wander_dir, row.wander_dir);
        EXPECT_EQ(npc.idle_timer, row.idle_timer);
        EXPECT_EQ(npc.panic_timer, row.panic_timer);
    }
}

TEST_F(Scientist, TheChecksRunOnEvery31stUpdateFromItsPhase) {
    // 10 px of room on each side: cramped wherever it walks in between.
    const auto cramped = blocks({{890, 100}, {1120, 100}});
    for (int phase : {0, 30}) {
        auto npc = make();
        npc.sensor_timer = phase;
        npc.idle_timer = 1000;  // stands still, so its room never changes
        // The check fires when the phase would reach 31: from 0 on the 31st update, from 30 on the
        // very first. The phase then restarts at 0 and keeps counting while the scientist is
        // frozen.
        const int first_check = 31 - phase;
        ASSERT_TRUE(run(npc, cramped, first_check - 1));
        EXPECT_FALSE(npc.frozen) << phase;
        ASSERT_TRUE(run(npc, cramped, 1));
        EXPECT_TRUE(npc.frozen) << phase;
        EXPECT_EQ(npc.sensor_timer, 0);
        ASSERT_TRUE(run(npc, cramped, 30));
        EXPECT_EQ(npc.sensor_timer, 30);
    }
}

// The check comes before movement within an update, so the thaw takes effect at once and the step
// to 1001 is not delayed to the next update.
TEST_F(Scientist, AFrozenScientistThawsAtTheNextCheckOnceThereIsRoom) {
    auto npc = make();
    npc.frozen = true;
    npc.sensor_timer = 30;
    ASSERT_TRUE(run(npc, {}, 1));
    EXPECT_FALSE(npc.frozen);
    EXPECT_EQ(npc.rect.x, 1001);  // and walks in the same update
}

TEST_F(Scientist, AUsedScientistIsInertForGood) {
    // Far away and crowded: it would be culled if it were not spent.
    std::vector<NPC> all{make(), make(1000), make(1001), make(1002)};
    // Must refer to the element inside the vector, as the crowd check tells a scientist from its
    // neighbours by which object it is.
    NPC& npc = all[0];
    npc.was_used = true;
    npc.panic_timer = 5;
    npc.idle_timer = 3;
    // A check would be due on the first update, so an unchanged 30 shows that a used scientist
    // returns before its phase is even advanced.
    npc.sensor_timer = 30;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(npc.update(blocks({{1111, 10}}), 9000, all));
    EXPECT_EQ(npc.rect.x, 1000);
    EXPECT_EQ(npc.panic_timer, 5);
    EXPECT_EQ(npc.idle_timer, 3);
    EXPECT_EQ(npc.sensor_timer, 30);
    EXPECT_EQ(npc.wander_dir, 1);
}

// The centre at 1055 divides the directions: a danger strictly to its left sends the scientist
// right, any other sends it left. A new trigger restarts the full 120 instead of adding to what is
// left.
TEST_F(Scientist, PanicFleesFromTheDangerUnlessUsedOrFrozen) {
    struct Row {
        std::string name;
        bool used, frozen;
        int panic_before, dir_before;
        double danger_x;
        int panic_after, dir_after;
    };
    const Row rows[] = {
        {"danger on the left: flee right", false, false, 0, -1, 1054.9, 120, 1},
        {"danger exactly at the centre: flee left", false, false, 0, 1, 1055, 120, -1},
        {"danger on the right: flee left", false, false, 0, 1, 1056, 120, -1},
        {"a running panic restarts and turns anew", false, false, 30, -1, 0, 120, 1},
        {"used: nothing", true, false, 0, 1, 2000, 0, 1},
        {"frozen: nothing", false, true, 7, 1, 2000, 7, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto npc = make();
        npc.was_used = row.used;
        npc.frozen = row.frozen;
        npc.panic_timer = row.panic_before;
        npc.wander_dir = row.dir_before;
        npc.idle_timer = 25;
        npc.trigger_panic(row.danger_x);
        EXPECT_EQ(npc.panic_timer, row.panic_after);
        EXPECT_EQ(npc.wander_dir, row.dir_after);
        EXPECT_EQ(npc.idle_timer, 25);
    }
}

// The room is the gap to the nearest block on each side plus the body's 110, and a side without a
// block counts as 1000. Blocks 27 px away on both sides give 164, below the limit; one more pixel
// gives 165 and is enough. A touching or overlapping block is no boundary, so a block at 900 to
// 1000 leaves the left side to the next one beyond it.
TEST_F(Scientist, FreezesWhenTheRoomBetweenTheNearestBlocksIsUnder165) {
    struct Row {
        std::string name;
        std::vector<Obstacle> (*obstacles)();
        bool frozen;
    };
    using Obs = std::vector<Obstacle>;
    // Body from 1000 to 1110.
    const Row rows[] = {
        {"27 + 27 + 110 = 164", [] { return blocks({{873, 100}, {1137, 100}}); }, true},
        {"27 + 28 + 110 = 165", [] { return blocks({{873, 100}, {1138, 100}}); }, false},
        {"the nearest block on each side counts",
         [] { return blocks({{100, 100}, {1137, 100}, {873, 100}, {2000, 50}}); }, true},
        {"a block on one side only never freezes", [] { return blocks({{1111, 10}}); }, false},
        {"no blocks: 1000 + 1000 + 110", [] { return Obs{}; }, false},
        {"a block touching the left side counts on neither side",
         [] { return blocks({{900, 100}, {1137, 100}}); }, false},
        {"then the one beyond it counts",
         [] { return blocks({{900, 100}, {873, 100}, {1137, 100}}); }, true},
        {"a block touching the right side counts on neither side",
         [] { return blocks({{873, 100}, {1110, 100}}); }, false},
        {"an overlapping block counts on neither side",
         [] { return blocks({{873, 100}, {1100, 100}}); }, false},
        {"a block entirely above is ignored",
         [] {
             // Only blocks sharing some height with the body count. This one ends at 420, exactly
             // the body's top; the next row's is one pixel taller and does count.
             Obs o = blocks({{873, 100}});
             o.emplace_back(test::fresh_pictures(), 1120, 320, 100, 100, false, OBS_COMPUTER, false);  // bottom 420 = body top
             return o;
         },
         false},
        {"a block reaching one pixel into the body's height counts",
         [] {
             Obs o = blocks({{873, 100}});
             o.emplace_back(test::fresh_pictures(), 1120, 320, 100, 101, false, OBS_COMPUTER, false);
             return o;
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto npc = make();
        EXPECT_EQ(npc.check_space_too_small(row.obstacles()), row.frozen);
    }
}

// Culling needs both conditions: a distance over 2000 from the mask, measured from the centre, and
// at least three other scientists whose left edges are less than 300 away. At 3055.5 the distance
// is 2000.5, and an edge at 1299 is still a neighbour while 1300 is not.
TEST_F(Scientist, IsCulledFarFromTheMaskInACrowdButNeverAsTheTarget) {
    struct Row {
        std::string name;
        bool target;
        double player_x;
        std::vector<int> others;  // left edges of the other scientists
        bool culled;
    };
    // Centre 1055: the mask at 3055 is exactly 2000 away.
    const Row rows[] = {
        {"three neighbours, far", false, 3055.5, {1200, 800, 1299}, true},
        {"three neighbours at exactly 2000", false, 3055, {1200, 800, 1299}, false},
        {"far on the other side", false, -945.5, {1200, 800, 1299}, true},
        {"two neighbours", false, 9000, {1200, 800}, false},
        {"300 apart is no neighbour", false, 9000, {1200, 800, 1300}, false},
        {"-300 apart is no neighbour", false, 9000, {1200, 800, 700}, false},
        {"twins with equal fields are neighbours", false, 9000, {1000, 1000, 1000}, true},
        {"the target is never culled", true, 9000, {1000, 1001, 1002, 1003}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<NPC> all{make(1000, row.target)};
        for (int x : row.others) all.push_back(make(x));
        // Taken only after the vector is filled, because push_back may move the elements and leave
        // an earlier reference dangling. Equal twins count as neighbours, so the scientist itself
        // is skipped by identity and not by its values.
        NPC& npc = all[0];
        EXPECT_EQ(npc.check_should_cull(row.player_x, all), row.culled);

        // Through update: the check is due on the first one, and a cull stops it there.
        npc.sensor_timer = 30;
        EXPECT_EQ(npc.update({}, row.player_x, all), row.culled);
        // A culled scientist has not moved, since the update returns before the step; one that
        // stays walks its pixel in the same update.
        EXPECT_EQ(npc.rect.x, row.culled ? 1000 : 1001);
    }
}

// Three twins and a mask at 9000 make the cull due, while 27 px on each side make the space too
// small. Freezing is stored first, so the early return does not lose it.
TEST_F(Scientist, ACullStillStoresTheNewFrozenValue) {
    std::vector<NPC> all{make(), make(1000), make(1000), make(1000)};
    NPC& npc = all[0];
    npc.sensor_timer = 30;
    EXPECT_TRUE(npc.update(blocks({{873, 100}, {1137, 100}}), 9000, all));
    EXPECT_TRUE(npc.frozen);
}

// The scientists' phases come from draw_up_to, which every build shares; the stored runs
// were made with GCC's own distribution, so the two must draw alike from the same engine,
// the rare redrawn numbers included.
TEST(DrawUpTo, DrawsWhatGccsUniformDistributionDrawsFromTheSameSeed) {
    for (const std::uint64_t most : {0ull, 1ull, 30ull, 1000ull, 0x7fffffffull,
                                     0xfffffffffffull, 0x7fffffffffffffffull}) {
        // Both engines start from the same state and run side by side. If one side took a
        // different quantity of numbers for a draw, the later draws would drift apart, so the loop
        // also checks how much of the sequence is used. The standard leaves the library's method
        // open, so the match holds for GCC's library and need not hold for another.
        RandomEngine ours(7);
        RandomEngine theirs(7);
        std::uniform_int_distribution<std::uint64_t> library(0, most);
        for (int i = 0; i < 20000; ++i) {
            const std::uint64_t drawn = draw_up_to(ours, most);
            ASSERT_EQ(drawn, library(theirs)) << "up to " << most << ", draw " << i;
            ASSERT_LE(drawn, most);
        }
    }
}

}  // namespace
}  // namespace mw
