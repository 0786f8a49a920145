/*
 * Pins the mask's movement, launches, collisions and hold on a host by setting its fields
 * directly, running update or launch, and comparing exact numbers. The fixture seeds the shared
 * random source, records sound requests as strings and builds scientists with distinct ids, by
 * which the mask remembers its host. In the contact tests a second mask with the same start makes
 * the same update with nobody around, and the expected bounce is stated relative to it. An update
 * returns true when the mask dies, so the timer tests count updates until that happens. The
 * scientists are not updated here, so whatever changes in them was done by the mask.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/mask.h"
#include "actors/npc.h"
#include "audio/sound_manager.h"
#include "core/constants.h"
#include "support/fixtures.h"
#include "world/obstacle.h"

namespace mw {
namespace {

using test::TempDirTest;
using Npcs = std::vector<NPC>;
using Obstacles = std::vector<Obstacle>;

// Tolerance for launch velocities: a power split along a direction can be off in its last digits.
constexpr double NEAR = 1e-9;

class MaskTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Reseeding before each test keeps the scientists' random draws the same whichever tests
        // ran earlier.
        test::test_random().seed(3);
        sounds = std::make_unique<SoundManager>();
        // Requests are kept in order, so a test can tell a single jump sound from none or from
        // two.
        sounds->on_request = [this](const std::string& r) { requests.push_back(r); };
    }

    // Each with an id of its own, as a level gives them.
    static NPC scientist(double x, bool is_target = false) {
        // The counter outlives each test, so an id is not known in advance; tests compare with
        // npc.id and do not assume 0.
        static int next_id = 0;
        NPC npc(test::fresh_pictures(), test::test_random(), x, is_target);
        npc.id = next_id++;
        return npc;
    }

    // Puts the mask where this update's move brings its centre to (1000, y) with the
    // velocity (2.97, 0): fast enough to strike a scientist standing at x 1000.
    static void aim(Mask& mask, double y) {
        // The update first adds gravity, which cancels -GRAVITY to 0, then moves x from 997 to
        // 1000, and last lets friction turn 3 into 2.97.
        mask.pos = {997, y};
        mask.vel = {3, -GRAVITY};
        // Cleared so that a later true can only come from the update under test.
        mask.can_launch = false;
    }

    std::unique_ptr<SoundManager> sounds;
    std::vector<std::string> requests;
};

TEST_F(MaskTest, ANewMaskDropsToRestOnTheFloorOnItsSeventhUpdate) {
    // The box ends 28 below the centre, so it starts 22 px above the floor: the centre goes from
    // 570 to 592. The growing fall covers less than 19 px in six updates and more than 24 in
    // seven, and the floor cuts the seventh short.
    Mask mask(200, FLOOR_Y - 50, nullptr, test::fresh_pictures());
    EXPECT_EQ(mask.vel, (Vector2{0, 0}));
    EXPECT_EQ(mask.radius, 28);
    EXPECT_EQ(mask.air_timer, 210.0);
    EXPECT_EQ(mask.possession_timer, 330.0);
    mask.can_launch = false;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(mask.update({}, {}));
        EXPECT_LT(mask.pos.y, 592.0) << i;
        EXPECT_FALSE(mask.can_launch) << i;
    }
    EXPECT_FALSE(mask.update({}, {}));
    EXPECT_EQ(mask.pos, (Vector2{200, 592}));
    EXPECT_EQ(mask.vel, (Vector2{0, 0}));
    EXPECT_TRUE(mask.can_launch);
    EXPECT_EQ(mask.air_timer, 203.0);
}

TEST_F(MaskTest, TheBoxIsA56SquareWithItsCornerTruncatedTowardZero) {
    EXPECT_EQ(Mask(200.7, 570.9, nullptr, test::fresh_pictures()).get_rect(), Rect(172, 542, 56, 56));
    EXPECT_EQ(Mask(10.5, 20.5, nullptr, test::fresh_pictures()).get_rect(), Rect(-17, -7, 56, 56));
}

TEST_F(MaskTest, ALaunchFliesAwayFromThePointerHarderTheFartherItWasPulled) {
    struct Row {
        std::string name;
        bool can_launch;
        double pointer_dx, pointer_dy;  // pointer relative to the mask
        bool launched;
        Vector2 vel;
    };
    // Power is a fifth of the pull length, at most 25, and points from the pointer to the mask.
    // For (-60, 80) the length is 100 and the power 20, split as 0.6 and -0.8 into (12, -16). A
    // pull of 300 px would give 60 and is capped.
    const Row rows[] = {
        {"5 px is too close", true, -5, 0, false, {}},
        {"5.5 px gives power 1.1", true, -5.5, 0, true, {1.1, 0}},
        {"125 px gives full power", true, 0, 125, true, {0, -25}},
        {"farther is capped at 25", true, -300, 0, true, {25, 0}},
        {"down-left 60, 80 flings up-right", true, -60, 80, true, {12, -16}},
        {"not while it cannot launch", false, -60, 80, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        requests.clear();
        Mask mask(500, 592, sounds.get(), test::fresh_pictures());
        mask.can_launch = row.can_launch;
        // An accepted launch ends the drag and a refused one leaves it alone, so every row starts
        // in a drag to tell the two apart.
        mask.is_dragging = true;
        mask.launch(500 + row.pointer_dx, 592 + row.pointer_dy, {});
        if (!row.launched) {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(mask.pos, (Vector2{500, 592}));
            EXPECT_EQ(mask.vel, (Vector2{0, 0}));
            EXPECT_EQ(mask.can_launch, row.can_launch);
            EXPECT_TRUE(mask.is_dragging);
            continue;
        }
        EXPECT_EQ(requests, std::vector<std::string>{"play:jump"});
        EXPECT_NEAR(mask.vel.x, row.vel.x, NEAR);
        EXPECT_NEAR(mask.vel.y, row.vel.y, NEAR);
        EXPECT_EQ(mask.pos, (Vector2{500, 582}));  // lifted off the floor
        EXPECT_FALSE(mask.can_launch);
        EXPECT_FALSE(mask.is_dragging);
        EXPECT_EQ(mask.air_timer, 210.0);  // not refilled, it was never spent here
    }
}

// The launch finds the host by id in the vector it is given and marks that very element as used,
// which the reference to npcs[0] then shows. The pull is 100 px to the left, hence a velocity of
// 20 to the right.
TEST_F(MaskTest, LeavingAHostSpendsItAndRefillsTheAirTimer) {
    Npcs npcs{scientist(1000)};
    const NPC& host = npcs[0];
    Mask mask(1055, 430, sounds.get(), test::fresh_pictures());
    mask.possessed_npc = host.id;
    mask.air_timer = 50;
    mask.launch(955, 430, npcs);
    EXPECT_EQ(requests, std::vector<std::string>{"play:jump"});
    EXPECT_TRUE(host.was_used);
    EXPECT_EQ(mask.possessed_npc, std::nullopt);
    EXPECT_EQ(mask.last_possessed_npc, host.id);
    EXPECT_EQ(mask.cooldown_timer, 40);
    EXPECT_EQ(mask.air_timer, 210.0);
    // A launch from a host lifts the mask by 60 px, from 430 to 370, against 10 px for a launch
    // without one.
    EXPECT_EQ(mask.pos.y, 370.0);
    EXPECT_NEAR(mask.vel.x, 20, NEAR);

    // Remembered through 40 updates and forgotten at the start of the 41st.
    for (int i = 0; i < 40; ++i) mask.update({}, {});
    EXPECT_EQ(mask.last_possessed_npc, host.id);
    mask.update({}, {});
    EXPECT_EQ(mask.last_possessed_npc, std::nullopt);
}

// A contact has four possible results, and each row differs from a plain head strike in one
// respect. The body spans y 420 to 620, and the last centre that counts as the head is 485, 65 px
// below its top. A former host or an immune scientist deflects the mask without panicking, and a
// target lets it pass even when spent.
TEST_F(MaskTest, AStrikeOnTheHeadPossessesAndLowerDownPanicsAndBounces) {
    enum class Outcome { possessed, body_strike, bounced, untouched };
    struct Row {
        std::string name;
        double y;
        std::function<void(Mask&, NPC&)> setup;
        bool target;
        Outcome outcome;
    };
    const auto none = [](Mask&, NPC&) {};
    const Row rows[] = {
        {"centre 485 is in the head zone", 485, none, false, Outcome::possessed},
        {"centre 486 is the body", 486, none, false, Outcome::body_strike},
        {"the top of the box counts as the head", 395, none, false, Outcome::possessed},
        {"a former host bounces", 485, [](Mask&, NPC& n) { n.was_used = true; }, false,
         Outcome::bounced},
        {"the scientist just struck bounces", 485,
         [](Mask& m, NPC&) { m.cooldown_timer = 5; }, false, Outcome::bounced},
        {"the target is never touched", 485, none, true, Outcome::untouched},
        {"nor is a spent target bounced off", 485, [](Mask&, NPC& n) { n.was_used = true; },
         true, Outcome::untouched},
        {"speed exactly 2 touches nobody", 485,
         [](Mask& m, NPC&) { m.vel.x = 2.0 / MASK_FRICTION_AIR; }, false, Outcome::untouched},
        {"just over 2 does", 485,
         [](Mask& m, NPC&) { m.vel.x = std::nextafter(2.0 / MASK_FRICTION_AIR, 3.0); }, false,
         Outcome::possessed},
    };
    // Exactly 2 survives the friction unrounded, or the row below would prove nothing.
    Mask probe(997, 485, nullptr, test::fresh_pictures());
    // Dividing by the friction first lets the update's multiplication land on 2.0, the speed that
    // must still touch nobody; nextafter then gives the smallest speed above it.
    probe.vel = {2.0 / MASK_FRICTION_AIR, -GRAVITY};
    probe.update({}, {});
    ASSERT_EQ(probe.vel.magnitude(), 2.0);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Npcs npcs{scientist(1000, row.target)};
        NPC& npc = npcs[0];
        // Used for both masks, so they start alike. The setup also runs twice on the scientist,
        // which is harmless because it only sets a flag, and both runs come before the contact.
        auto prepare = [&](Mask& mask) {
            aim(mask, row.y);
            row.setup(mask, npc);
            // The "just struck" row names this scientist as the immune one.
            if (mask.cooldown_timer > 0) mask.last_possessed_npc = npc.id;
        };
        Mask mask(0, 0, nullptr, test::fresh_pictures());
        prepare(mask);
        // What the same mask does with nobody in the way.
        Mask control(0, 0, nullptr, test::fresh_pictures());
        prepare(control);
        control.update({}, {});

        EXPECT_FALSE(mask.update({}, npcs));
        // A bounce reverses and halves both components. Here the vertical one is zero, so the sign
        // of that zero does not matter to the comparison.
        const Vector2 bounced_vel{control.vel.x * -0.5, control.vel.y * -0.5};
        switch (row.outcome) {
            case Outcome::possessed:
                EXPECT_EQ(mask.possessed_npc, npc.id);
                EXPECT_EQ(mask.vel, (Vector2{0, 0}));
                // The mask snaps to the scientist's centre line, 1000 + 55, and to 10 px below the
                // top of the body at 420.
                EXPECT_EQ(mask.pos, (Vector2{1055, 430}));
                EXPECT_EQ(mask.possession_timer, 330.0);
                // Refilled and relaunchable only from the first update in the host.
                EXPECT_EQ(mask.air_timer, 209.0);
                EXPECT_FALSE(mask.can_launch);
                EXPECT_EQ(npc.panic_timer, 0);
                break;
            case Outcome::body_strike:
                EXPECT_EQ(mask.possessed_npc, std::nullopt);
                EXPECT_EQ(npc.panic_timer, 120);
                EXPECT_EQ(npc.wander_dir, 1);  // its centre 1055 is right of the mask's 1000
                EXPECT_EQ(mask.vel, bounced_vel);
                EXPECT_DOUBLE_EQ(mask.pos.y, control.pos.y - 5);
                // The struck scientist takes the same slot as a host just left, with 20 updates of
                // immunity instead of 40, so the next contact cannot possess it at once.
                EXPECT_EQ(mask.last_possessed_npc, npc.id);
                EXPECT_EQ(mask.cooldown_timer, 20);
                break;
            case Outcome::bounced:
                EXPECT_EQ(mask.possessed_npc, std::nullopt);
                EXPECT_EQ(npc.panic_timer, 0);
                EXPECT_EQ(mask.vel, bounced_vel);
                EXPECT_DOUBLE_EQ(mask.pos.y, control.pos.y - 5);
                break;
            case Outcome::untouched:
                EXPECT_EQ(mask.possessed_npc, std::nullopt);
                EXPECT_EQ(npc.panic_timer, 0);
                EXPECT_EQ(mask.vel, control.vel);
                EXPECT_EQ(mask.pos, control.pos);
                break;
        }
    }
}

// With 20 on the timer, a contact on the 20th update still meets an immune scientist. The 21st
// finds the timer spent and forgets the id before it looks at contacts, so the strike possesses.
TEST_F(MaskTest, AScientistStruckOnTheBodyIsImmuneFor20Updates) {
    for (int contact_update : {20, 21}) {
        Npcs npcs{scientist(1000)};
        Mask mask(0, 0, nullptr, test::fresh_pictures());
        mask.last_possessed_npc = npcs[0].id;
        mask.cooldown_timer = 20;
        for (int i = 1; i < contact_update; ++i) mask.update({}, {});
        aim(mask, 485);
        mask.update({}, npcs);
        EXPECT_EQ(mask.possessed_npc == npcs[0].id, contact_update == 21) << contact_update;
    }
}

// There is one immunity slot, not one per scientist: striking the second overwrites the first,
// which can be possessed on the next update although 15 updates of its own immunity were left.
TEST_F(MaskTest, ABodyStrikeOnAnotherScientistMovesTheImmunity) {
    Npcs npcs{scientist(1000), scientist(3000)};
    const int first = npcs[0].id;
    const int second = npcs[1].id;
    Mask mask(0, 0, nullptr, test::fresh_pictures());
    mask.last_possessed_npc = first;
    mask.cooldown_timer = 15;
    aim(mask, 486);
    // Shifts the aim from the scientist at 1000 to the one at 3000, which the mask now reaches at
    // x 3000.
    mask.pos.x += 2000;
    mask.update({}, npcs);
    EXPECT_EQ(mask.last_possessed_npc, second);
    EXPECT_EQ(mask.cooldown_timer, 20);

    aim(mask, 485);
    mask.update({}, npcs);
    EXPECT_EQ(mask.possessed_npc, first);
}

// Both bounces apply in the same update, -0.5 times -0.5 giving 0.25 and two lifts of 5 px giving
// 10. The first bounce already brings the speed below 2, yet the second still counts.
TEST_F(MaskTest, TwoFormerHostsInOneUpdateQuarterTheVelocityAndLiftTenPixels) {
    Npcs npcs{scientist(1000), scientist(1010)};
    npcs[0].was_used = npcs[1].was_used = true;
    Mask mask(997, 485, nullptr, test::fresh_pictures());
    // An upward speed that gravity does not cancel, so the vertical component is tested with a
    // value other than zero.
    mask.vel = {3, -2};
    Mask control(997, 485, nullptr, test::fresh_pictures());
    control.vel = mask.vel;
    control.update({}, {});

    mask.update({}, npcs);
    EXPECT_EQ(mask.vel, (Vector2{control.vel.x * 0.25, control.vel.y * 0.25}));
    EXPECT_DOUBLE_EQ(mask.pos.y, control.pos.y - 10);
    EXPECT_EQ(mask.pos.x, control.pos.x);
}

// The mask is moved out by the side with the least overlap and loses its velocity. In the right
// side row x goes from 1226 to 1223, the box starts at 1195, 5 px inside the edge at 1200, and the
// centre is set to 1228. Only the landing on top makes the mask launchable again.
TEST_F(MaskTest, ObstaclesPushTheMaskOutAlongTheShallowestPenetration) {
    struct Row {
        std::string name;
        Rect block;
        Vector2 pos, vel;
        Vector2 pos_after, vel_after;
        bool can_launch;
    };
    const Rect desk(1000, 500, 200, 120);
    const Row rows[] = {
        // Box 947..1003 x 447..503: 3 px in on the left and on the top.
        {"a left/top tie goes left", desk, {975, 475}, {0, -GRAVITY}, {972, 475}, {0, 0}, false},
        {"the right side", desk, {1226, 550}, {-3, -GRAVITY}, {1228, 550}, {0, 0}, false},
        {"landing on top", desk, {1100, 474}, {0, 1.1}, {1100, 472}, {0, 0}, true},
        {"the underside", Rect(1000, 300, 200, 100), {1100, 430}, {0, -5.9}, {1100, 428},
         {0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Obstacles obstacles;
        obstacles.emplace_back(test::fresh_pictures(), row.block.x, row.block.y, row.block.width, row.block.height,
                               false, OBS_COMPUTER, false);
        Mask mask(row.pos.x, row.pos.y, nullptr, test::fresh_pictures());
        mask.vel = row.vel;
        mask.can_launch = false;
        EXPECT_FALSE(mask.update(obstacles, {}));
        EXPECT_EQ(mask.pos, row.pos_after);
        EXPECT_EQ(mask.vel, row.vel_after);
        EXPECT_EQ(mask.can_launch, row.can_launch);
        EXPECT_FALSE(mask.get_rect().overlaps(obstacles[0].rect));
    }
}

// From rest the first update moves the centre to 480.9; the box top is cut from 452.9 to 452, so
// its bottom is still 508, the desk's top, and nothing overlaps. The next fall goes 2 px into the
// desk and is set back to 480. The mask must stay launchable in both phases, or a player could
// launch only on every second update.
TEST_F(MaskTest, RestingOnADeskTheMaskSinksAndIsSetBackInTurn) {
    Obstacles obstacles;
    obstacles.emplace_back(test::fresh_pictures(), 875, 508, 224, 112, false, OBS_DESK, false);
    Mask mask(987, 480, nullptr, test::fresh_pictures());
    for (int i = 1; i <= 10; ++i) {
        EXPECT_FALSE(mask.update(obstacles, {}));
        if (i % 2 == 1) {
            EXPECT_DOUBLE_EQ(mask.pos.y, 480.9) << i;  // box still edge to edge
        } else {
            EXPECT_EQ(mask.pos.y, 480.0) << i;
            EXPECT_EQ(mask.vel, (Vector2{0, 0})) << i;
        }
        EXPECT_TRUE(mask.can_launch) << i;
    }
}

// The deadly test uses the same truncated box: a centre of 972.9 has its left edge at 944 and its
// right at 1000, which only touches, while 973 reaches 1001.
TEST_F(MaskTest, ADeadlyBlockKillsOnOnePixelOfOverlapButNotOnAnEdge) {
    Obstacles obstacles;
    obstacles.emplace_back(test::fresh_pictures(), 1000, 500, 200, 120, true, 1, false);
    struct Row {
        double x;
        bool dies;
    };
    // The box's right edge at 1000 (touching), still 1000, then 1001.
    for (const Row row : {Row{972.0, false}, Row{972.9, false}, Row{973.0, true}}) {
        Mask mask(row.x, 550, nullptr, test::fresh_pictures());
        mask.vel = {0, -GRAVITY};
        EXPECT_EQ(mask.update(obstacles, {}), row.dies) << row.x;
    }
}

TEST_F(MaskTest, WithoutAHostItDiesOnThe210thUpdateAndARelaunchDoesNotRefill) {
    Mask mask(200, 592, nullptr, test::fresh_pictures());
    int died_on = 0;
    // The limit of 300 makes a mask that never dies fail the test instead of looping forever.
    for (int i = 1; i <= 300 && died_on == 0; ++i) {
        // The launch comes before the 101st update, when 100 of the 210 units are spent, so 110
        // must remain after it.
        if (i == 101) {
            ASSERT_TRUE(mask.can_launch);
            mask.launch(mask.pos.x - 50, mask.pos.y + 50, {});
            ASSERT_FALSE(mask.can_launch);
            EXPECT_EQ(mask.air_timer, 110.0);
        }
        if (mask.update({}, {})) died_on = i;
    }
    EXPECT_EQ(died_on, 210);
    EXPECT_LE(mask.air_timer, 0.0);
}

// The strike's own update does not count toward the 330. The first update in the host refills the
// air to 210, so the possession timer alone decides the death, and the dying mask does not release
// its host.
TEST_F(MaskTest, InAHostItDiesOnThe330thUpdateStillHoldingTheHost) {
    Npcs npcs{scientist(1000)};
    const int host = npcs[0].id;
    Mask mask(0, 0, nullptr, test::fresh_pictures());
    aim(mask, 485);
    ASSERT_FALSE(mask.update({}, npcs));
    ASSERT_EQ(mask.possessed_npc, host);
    int died_on = 0;
    for (int i = 1; i <= 400 && died_on == 0; ++i) {
        if (mask.update({}, npcs)) died_on = i;
        if (i == 1) {
            EXPECT_TRUE(mask.can_launch);
            EXPECT_EQ(mask.air_timer, 210.0);
        }
    }
    EXPECT_EQ(died_on, 330);
    EXPECT_EQ(mask.possessed_npc, host);
    EXPECT_EQ(mask.pos, (Vector2{1055, 430}));  // riding on the host's head
}

}  // namespace
}  // namespace mw
