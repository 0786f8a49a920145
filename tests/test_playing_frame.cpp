#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/constants.h"
#include "support/fixtures.h"

namespace mw {
namespace {

using test::GameTest;
using Requests = std::vector<std::string>;

const Requests DEATH{"stop_music", "play:game_over"};

Requests operator+(Requests a, const Requests& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PlayingFrame : public GameTest {
protected:
    // A fresh attempt in play, with nothing requested yet.
    Game& play() {
        if (!game) start();
        game->set_state(GameState::playing);
        game->reset();
        requests.clear();
        return *game;
    }

    // The live scientist with that id; the test fails if there is none.
    NPC& scientist(int id) {
        NPC* const npc = game->attempt().npc(id);
        if (!npc) throw std::runtime_error("no live scientist " + std::to_string(id));
        return *npc;
    }

    // Makes the scientist `host` the mask's host at `x`, as a head strike would have.
    void possess(int host, int x) {
        scientist(host).rect.x = x;
        game->attempt().mask.possessed_npc = host;
        game->attempt().mask.vel = {0, 0};
    }
};

TEST_F(PlayingFrame, TheCameraEasesATenthOfTheWayAndStaysInTheWorld) {
    Game& g = play();
    g.attempt().mask.pos = {1426, 592};  // a camera target of 1000
    ASSERT_TRUE(frame_with({}));
    EXPECT_DOUBLE_EQ(g.attempt().camera_x, 100.0);
    ASSERT_TRUE(frame_with({}));
    EXPECT_DOUBLE_EQ(g.attempt().camera_x, 190.0);

    g.attempt().mask.pos = {-5000, 592};
    ASSERT_TRUE(frame_with({}));
    EXPECT_EQ(g.attempt().camera_x, 0.0);

    g.attempt().camera_x = 12719;
    g.attempt().mask.pos = {50000, 592};
    ASSERT_TRUE(frame_with({}));
    EXPECT_EQ(g.attempt().camera_x, 12720.0);
    EXPECT_EQ(g.state(), GameState::playing);
}

TEST_F(PlayingFrame, AHostWalksWithAOrDAndIsHeldBackByBlocks) {
    struct Row {
        std::string name;
        bool a, d;
        int x_before, x_after, wander_dir, idle_timer;
        GameState state;
    };
    const Row rows[] = {
        {"neither key", false, false, 2000, 2000, 1, 2, GameState::playing},
        {"both keys", true, true, 2000, 2000, 1, 2, GameState::playing},
        {"D walks right", false, true, 2000, 2004, 1, 0, GameState::playing},
        {"A walks left", true, false, 2000, 1996, -1, 0, GameState::playing},
        {"the left wall holds it", true, false, 50, 50, -1, 0, GameState::playing},
        {"a harmless desk holds it", false, true, 765, 765, 1, 0, GameState::playing},
        {"standing in a deadly computer kills", false, false, 6400, 6400, 1, 2, GameState::dead},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Game& g = play();
        const int host = g.attempt().npcs[1].id;
        possess(host, row.x_before);
        scientist(host).wander_dir = 1;
        scientist(host).idle_timer = 7;
        held_a = row.a;
        held_d = row.d;
        ASSERT_TRUE(frame_with({}));
        EXPECT_EQ(scientist(host).rect.x, row.x_after);
        EXPECT_EQ(scientist(host).wander_dir, row.wander_dir);
        EXPECT_EQ(scientist(host).idle_timer, row.idle_timer);
        EXPECT_EQ(g.state(), row.state);
        EXPECT_EQ(requests, row.state == GameState::dead ? DEATH : Requests{});
        EXPECT_EQ(g.attempt().mask.possessed_npc, host);
    }
}

TEST_F(PlayingFrame, EveryBlockIsTestedAfterTheLastPushBack) {
    // Walking left from 1100: the first block pushes the host back to where it stood, which
    // still overlaps the second, so it is pushed back once more, past where it started.
    struct Row {
        bool first_deadly, second_deadly;
        Requests requests;
    };
    const Row rows[] = {
        {false, false, {}},
        {true, false, DEATH},
        {false, true, DEATH},
        {true, true, DEATH + DEATH},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.first_deadly) + std::to_string(row.second_deadly));
        Game& g = play();
        g.attempt().obstacles.clear();
        g.attempt().obstacles.emplace_back(test::fresh_pictures(), 900, 420, 198, 200, row.first_deadly, 1, false);
        g.attempt().obstacles.emplace_back(test::fresh_pictures(), 1205, 420, 95, 200, row.second_deadly, 1, false);
        const int host = g.attempt().npcs[1].id;
        possess(host, 1100);
        held_a = true;
        ASSERT_TRUE(frame_with({}));
        EXPECT_EQ(scientist(host).rect.x, 1104);
        EXPECT_EQ(requests, row.requests);
        EXPECT_EQ(g.state(), row.requests.empty() ? GameState::playing : GameState::dead);
    }
}

TEST_F(PlayingFrame, ReachingTheTargetWinsEvenInTheFrameOfADeath) {
    struct Row {
        std::string name;
        double air_timer;
        Requests requests;
    };
    const Row rows[] = {
        {"touching the target", 100, {"stop_music", "play:win"}},
        {"dying while touching it", 1, DEATH + Requests{"stop_music", "play:win"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Game& g = play();
        g.attempt().mask.pos = {13650, 470};  // in the target, just above the deadly desk it stands in
        g.attempt().mask.air_timer = row.air_timer;
        now_ms = 4242;
        ASSERT_TRUE(frame_with({}));
        EXPECT_EQ(g.state(), GameState::won);
        EXPECT_EQ(g.attempt().win_start_time, 4242u);
        EXPECT_EQ(requests, row.requests);
        EXPECT_TRUE(g.attempt().has_played_win_sound);

        // Touched again before a restart: the music is stopped, the fanfare not repeated.
        requests.clear();
        g.set_state(GameState::playing);
        g.attempt().mask.air_timer = 100;
        g.attempt().mask.pos = {13650, 470};
        ASSERT_TRUE(frame_with({}));
        EXPECT_EQ(requests, Requests{"stop_music"});
    }
}

TEST_F(PlayingFrame, AHostWhoseTimeRanOutCanStillDieOfABlockInTheSameFrame) {
    Game& g = play();
    const int host = g.attempt().npcs[1].id;
    possess(host, 6400);  // in the deadly computer at 6475
    g.attempt().mask.possession_timer = 1;
    ASSERT_TRUE(frame_with({}));
    EXPECT_EQ(g.state(), GameState::dead);
    EXPECT_EQ(requests, DEATH + DEATH);
    EXPECT_EQ(g.attempt().mask.possessed_npc, host);
}

TEST_F(PlayingFrame, CulledScientistsLeaveTheLiveListAtOnceAndTheHostIsNeverUpdated) {
    Game& g = play();
    // Ids of their own, clear of the level's.
    int next_id = 100;
    auto at = [&next_id](int x, int sensor_timer) {
        NPC npc(test::fresh_pictures(), test::test_random(), x);
        npc.id = next_id++;
        npc.sensor_timer = sensor_timer;
        npc.idle_timer = 1000;
        return npc;
    };
    // Four in a crowd far from the mask, all due to check. The first sees three neighbours
    // and goes; after that each of the others sees only two.
    const NPC a = at(3000, 30), b = at(3050, 30), c = at(3100, 30), d = at(3150, 30);
    // A crowded host, due to check: it must not even be looked at.
    const NPC host = at(6000, 30);
    const NPC h1 = at(6010, 0), h2 = at(6020, 0), h3 = at(6030, 0);
    // The target in a crowd, due to check.
    g.attempt().target_npc()->sensor_timer = 30;
    const NPC target = *g.attempt().target_npc();
    const NPC t1 = at(13350, 0), t2 = at(13400, 0), t3 = at(13450, 0);
    g.attempt().npcs = {a, b, c, d, host, h1, h2, h3, t1, t2, t3, target};
    g.attempt().mask.last_possessed_npc = a.id;
    g.attempt().mask.cooldown_timer = 100;
    possess(host.id, 6000);

    ASSERT_TRUE(frame_with({}));
    std::vector<int> live;
    for (const NPC& npc : g.attempt().npcs) live.push_back(npc.id);
    EXPECT_EQ(live, (std::vector<int>{b.id, c.id, d.id, host.id, h1.id, h2.id, h3.id, t1.id,
                                      t2.id, t3.id, target.id}));
    EXPECT_EQ(g.attempt().npc(a.id), nullptr);
    for (const int checked : {b.id, c.id, d.id, target.id})
        EXPECT_EQ(scientist(checked).sensor_timer, 0);
    EXPECT_EQ(scientist(host.id).sensor_timer, 30);
    EXPECT_EQ(g.attempt().npcs.back().id, g.attempt().target);

    // The mask's reference outlives the cull, still naming the same scientist, though
    // nothing of it is left in the attempt.
    EXPECT_EQ(g.attempt().mask.last_possessed_npc, a.id);
    g.attempt().mask.cooldown_timer = 0;
    ASSERT_TRUE(frame_with({}));
    EXPECT_EQ(g.attempt().mask.last_possessed_npc, std::nullopt);
    EXPECT_EQ(g.state(), GameState::playing);
}

// A replay: the same seed and the same input, frame by frame, give the same game.
TEST_F(PlayingFrame, AScriptedRunIsReproducibleFrameByFrame) {
    auto describe = [](const Game& g) {
        // Its place in the live list, as the runs see it.
        auto index_of = [&](std::optional<int> id) {
            if (!id) return -1L;
            const auto& npcs = g.attempt().npcs;
            const auto it = std::find_if(npcs.begin(), npcs.end(),
                                         [&](const NPC& npc) { return npc.id == *id; });
            return static_cast<long>(it - npcs.begin());
        };
        char buffer[512];
        const Mask& m = g.attempt().mask;
        std::snprintf(buffer, sizeof buffer, "%d %a | %a %a %a %a %d %d %a %a %ld %ld %d |",
                      static_cast<int>(g.state()), g.attempt().camera_x, m.pos.x, m.pos.y, m.vel.x,
                      m.vel.y, m.can_launch, m.is_dragging, m.air_timer, m.possession_timer,
                      index_of(m.possessed_npc), index_of(m.last_possessed_npc),
                      m.cooldown_timer);
        std::string out = buffer;
        for (const NPC& npc : g.attempt().npcs) {
            std::snprintf(buffer, sizeof buffer, " %d,%d,%d,%d,%d,%d,%d", npc.rect.x,
                          npc.wander_dir, npc.idle_timer, npc.panic_timer, npc.frozen,
                          npc.sensor_timer, npc.was_used);
            out += buffer;
        }
        return out;
    };
    start();  // its own first level must not draw from the seeded source
    int hosted_frames = 0;
    int dead_frames = 0;
    auto run = [&] {
        game->seams().random.seed(2024);
        Game& g = play();
        std::vector<std::string> frames;
        for (int f = 0; f < 3000; ++f) {
            now_ms = static_cast<std::uint64_t>(f) * 16;
            held_d = (f / 150) % 3 == 0;
            held_a = (f / 110) % 4 == 1;
            // Aim from wherever the mask is, with a pull that changes from fling to fling.
            const Point pulls[] = {{-40, 100}, {-60, 80}, {-20, 120}, {30, 100},
                                   {-90, 40},  {50, 60},  {-10, 90}};
            const Point pull = pulls[(f / 60) % std::size(pulls)];
            mouse = {static_cast<int>(g.attempt().mask.pos.x - g.attempt().camera_x) + pull.x,
                     static_cast<int>(g.attempt().mask.pos.y) + pull.y};
            std::vector<Event> events;
            if (f % 60 == 5) events.push_back(press());
            if (f % 60 == 15) events.push_back(release());
            if (g.state() != GameState::playing && f % 60 == 0) events.push_back(key(Key::r));
            EXPECT_TRUE(frame_with(events));
            frames.push_back(describe(g));
            if (g.attempt().mask.possessed_npc) ++hosted_frames;
            if (g.state() == GameState::dead) ++dead_frames;
        }
        return frames;
    };
    const auto first = run();
    const Requests first_requests = requests;
    const auto second = run();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t f = 0; f < first.size(); ++f)
        ASSERT_EQ(first[f], second[f]) << "the runs part at frame " << f;
    EXPECT_EQ(first_requests, requests);
    // The script really played: the mask was flung, rode hosts and died.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "play:jump"), requests.end());
    EXPECT_GT(hosted_frames, 0);
    EXPECT_GT(dead_frames, 0);
}

}  // namespace
}  // namespace mw
