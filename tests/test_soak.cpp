// Long play: the real game, headless, driven by seeded random input for half a million
// frames, with the game's invariants checked after every single frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/constants.h"
#include "platform/testing/hooks.h"
#include "support/fixtures.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::GameTest;

#if defined(__SANITIZE_ADDRESS__)
// Sanitized code runs several times slower; the run is shortened, never skipped.
constexpr long long DEFAULT_FRAMES = 60'000;
constexpr bool SANITIZED = true;
#else
constexpr long long DEFAULT_FRAMES = 500'000;
constexpr bool SANITIZED = false;
#endif
// Every this many frames one is drawn; the rest run the simulation alone.
constexpr long long DRAW_EVERY = 200;
// Resident memory is sampled every this many resets, from the first sample on (by then
// the allocator has settled); the first and the last few samples are averaged, so the
// allocator's ups and downs of a megabyte or two do not count as growth.
constexpr int RESETS_PER_SAMPLE = 100;
constexpr std::size_t SAMPLES_AVERAGED = 4;
constexpr int REQUIRED_RESETS = 1000;
constexpr long MEMORY_GROWTH_LIMIT_KB = 6 * 1024;

// MURKWANE_SOAK_FRAMES lets a developer run longer (or shorter) soaks.
long long frames_to_run() {
    if (const char* text = std::getenv("MURKWANE_SOAK_FRAMES")) {
        const long long frames = std::atoll(text);
        if (frames > 0) return frames;
    }
    return DEFAULT_FRAMES;
}

double average(std::vector<long>::const_iterator first, std::vector<long>::const_iterator last) {
    double sum = 0.0;
    for (auto it = first; it != last; ++it) sum += static_cast<double>(*it);
    return sum / static_cast<double>(last - first);
}

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The first broken invariant of the current frame, or empty.
std::string broken_invariant(const Game& g, std::size_t npcs_at_attempt_start) {
    const Mask& m = g.attempt().mask;
    if (!finite(m.pos) || !finite(m.vel) || !std::isfinite(m.air_timer) ||
        !std::isfinite(m.possession_timer) || !std::isfinite(g.attempt().camera_x)) {
        return "a value is not a number";
    }
    if (!(g.attempt().camera_x >= 0.0 && g.attempt().camera_x <= WORLD_WIDTH - SCREEN_WIDTH)) return "camera out of range";
    if (!(m.air_timer >= 0.0 && m.air_timer <= TIME_LIMIT_AIR)) return "air timer out of range";
    if (!(m.possession_timer >= 0.0 && m.possession_timer <= TIME_LIMIT_POSSESSION)) {
        return "possession timer out of range";
    }
    if (m.cooldown_timer < 0 || m.cooldown_timer > 40) return "cooldown out of range";
    if (!(m.pos.x >= 0.0 && m.pos.x <= WORLD_WIDTH)) return "the mask left the laboratory";
    if (m.pos.y > FLOOR_Y - MASK_RADIUS) return "the mask is under the floor";

    if (g.attempt().npcs.size() > npcs_at_attempt_start) return "the scientist list grew";
    if (!g.attempt().target_npc()) return "the target is gone";
    for (const NPC& npc : g.attempt().npcs) {
        if (!std::isfinite(npc.frame_index)) return "a frame index is not a number";
        if (npc.wander_dir != 1 && npc.wander_dir != -1) return "a scientist faces nowhere";
        if (npc.panic_timer < 0 || npc.panic_timer > 120) return "panic timer out of range";
        if (npc.idle_timer < 0 || npc.idle_timer > 60) return "idle timer out of range";
        if (npc.sensor_timer < 0 || npc.sensor_timer > 30) return "sensor timer out of range";
        if (npc.rect.x < 0 || npc.rect.right() > WORLD_WIDTH) return "a scientist left the laboratory";
        if (npc.rect.y != FLOOR_Y - NPC_HEIGHT) return "a scientist left the floor";
    }

    if (m.possessed_npc) {
        if (m.vel.x != 0.0 || m.vel.y != 0.0) return "a possessed mask is moving on its own";
        const NPC* const host = g.attempt().npc(m.possessed_npc);
        if (!host) return "the host is not in the scientist list";
        if (host->was_used || host->is_target) return "the host is used or the target";
        // The mask sits on the head; the host may have been steered one step since.
        if (m.pos.y != host->rect.y + 10.0 || std::abs(m.pos.x - host->rect.centerx()) > 4.0) {
            return "the mask is not on its host's head";
        }
    }
    return {};
}

class Soak : public GameTest {};

TEST_F(Soak, RandomPlayKeepsEveryInvariantFrameAfterFrame) {
    // Tiny pictures and the sound fixtures under every name: each reset loads and drops
    // the lot, so a leak in any of them shows in the memory.
    for (const char* name : {"mask science lab wall.png", "mask science lab floor.png", "computer.png",
                             "computer_bad.png", "desk.png", "desk_bad.png", "char1.png", "char2.png",
                             "char3.png", "char4.png", "mask_tentacles.png"}) {
        test::write_png(name, 8, 8, Rgba{120, 90, 200, 255});
    }
    for (const char* name : {"jump.mp3", "win.mp3", "game_over.mp3", "game_soundtrack.mp3"}) {
        fs::copy_file(fs::path(MURKWANE_TEST_DATA_DIR) / name, name);
    }
    seed = 20240611;
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();

    std::mt19937_64 rng(734);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    const long long frames = frames_to_run();
    std::uint64_t attempts_seen = game->attempts_begun();
    std::size_t npcs_at_start = game->attempt().npcs.size();
    int resets = 0;
    std::vector<long> resident_samples;
    long long possessions = 0;
    long long deaths = 0;
    std::optional<int> host_seen;
    std::vector<Event> events;

    for (long long frame = 1; frame <= frames; ++frame) {
        events.clear();
        const GameState state = game->state();
        const Mask& m = game->attempt().mask;
        const Point mask_on_screen{static_cast<int>(m.pos.x - game->attempt().camera_x), static_cast<int>(m.pos.y)};
        if (state == GameState::story) {
            if (chance(0.05)) events.push_back(key(Key::space));
        } else if (state != GameState::playing) {
            if (chance(0.05)) events.push_back(key(Key::r));
        } else {
            // Aim somewhere around the mask, mostly from below and behind, and let go soon.
            if (!m.is_dragging && m.can_launch && chance(0.08)) {
                mouse = mask_on_screen;
                events.push_back(press());
            } else if (m.is_dragging && chance(0.3)) {
                mouse = Point{mask_on_screen.x + between(-160, 60), mask_on_screen.y + between(-40, 140)};
                events.push_back(release());
            }
            if (chance(0.03)) held_a = !held_a;
            if (chance(0.03)) held_d = !held_d;
            if (chance(0.0005)) events.push_back(key(Key::r));
            // Now and then a button goes down while no fling is possible.
            if (chance(0.002)) events.push_back(press());
        }

        for (const Event& e : events) push_event(e);
        ASSERT_TRUE(game->frame(frame % DRAW_EVERY == 0));
        now_ms += 1000 / FPS;

        if (game->attempts_begun() != attempts_seen) {
            attempts_seen = game->attempts_begun();
            npcs_at_start = game->attempt().npcs.size();
            host_seen.reset();
            ++resets;
            if (resets % RESETS_PER_SAMPLE == 0) resident_samples.push_back(resident_kb());
        }
        if (game->attempt().mask.possessed_npc != host_seen) {
            host_seen = game->attempt().mask.possessed_npc;
            possessions += host_seen.has_value();
        }
        deaths += state == GameState::playing && game->state() == GameState::dead;

        const std::string broken = broken_invariant(*game, npcs_at_start);
        ASSERT_EQ(broken, "") << "after frame " << frame << " (" << resets << " resets)";
    }

    RecordProperty("resets", resets);
    RecordProperty("possessions", static_cast<int>(possessions));
    RecordProperty("deaths", static_cast<int>(deaths));
    EXPECT_GT(possessions, 0);
    EXPECT_GT(deaths, 0);
    if (frames >= DEFAULT_FRAMES && !SANITIZED) {
        ASSERT_GE(resets, REQUIRED_RESETS);
        const auto& s = resident_samples;
        const long growth = static_cast<long>(average(s.end() - SAMPLES_AVERAGED, s.end()) -
                                              average(s.begin(), s.begin() + SAMPLES_AVERAGED));
        RecordProperty("memory_growth_kb", static_cast<int>(growth));
        EXPECT_LT(growth, MEMORY_GROWTH_LIMIT_KB)
            << "resident memory grew by " << growth << " KB over " << resets << " resets";
    }
}

}  // namespace
}  // namespace mw
