#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace mw {
namespace {

constexpr std::int64_t PERIOD = 16'666'667;  // one frame at 60 fps, in nanoseconds

TEST(FrameDeadline, OnTimeKeepsTheGridAndLateStartsAfreshFromNow) {
    struct Case {
        const char* name;
        std::int64_t previous, now, expected;
    };
    const Case cases[] = {
        {"early in the frame", 1'000'000'000, 1'000'000'010, 1'000'000'000 + PERIOD},
        {"just before the deadline", 1'000'000'000, 1'000'000'000 + PERIOD - 1,
         1'000'000'000 + PERIOD},
        {"exactly at the deadline", 1'000'000'000, 1'000'000'000 + PERIOD, 1'000'000'000 + PERIOD},
        {"one nanosecond late", 1'000'000'000, 1'000'000'000 + PERIOD + 1,
         1'000'000'000 + PERIOD + 1},
        {"five frames late", 1'000'000'000, 1'000'000'000 + 5 * PERIOD + 7,
         1'000'000'000 + 5 * PERIOD + 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_frame_deadline(c.previous, c.now, PERIOD), c.expected) << c.name;
    }
}

// Runs a simulated loop: each frame's work takes work_ns[i]; returns the deadlines.
std::vector<std::int64_t> simulate(std::int64_t start, const std::vector<std::int64_t>& work_ns) {
    std::vector<std::int64_t> deadlines;
    std::int64_t deadline = start;
    std::int64_t now = start;
    for (std::int64_t work : work_ns) {
        now += work;
        deadline = next_frame_deadline(deadline, now, PERIOD);
        now = std::max(now, deadline);  // sleeps until the deadline
        deadlines.push_back(deadline);
    }
    return deadlines;
}

TEST(FrameDeadline, AnOnTimeLoopNeverDrifts) {
    // Uneven but always short frames: deadline k is exactly start + k periods.
    std::vector<std::int64_t> work;
    for (int i = 0; i < 6000; ++i) work.push_back((i * 7919) % (PERIOD - 1) + 1);
    const std::int64_t start = 5'000'000'000;
    const auto deadlines = simulate(start, work);
    for (std::size_t k = 0; k < deadlines.size(); ++k) {
        ASSERT_EQ(deadlines[k], start + static_cast<std::int64_t>(k + 1) * PERIOD) << k;
    }
}

TEST(FrameDeadline, ASlowFrameIsNotCaughtUp) {
    const std::int64_t start = 0;
    // Frame 3 takes three and a half periods; the rest are quick.
    const std::vector<std::int64_t> work = {1000, 1000, 7 * PERIOD / 2, 1000, 1000, 1000};
    const auto d = simulate(start, work);
    const std::int64_t late = 2 * PERIOD + 7 * PERIOD / 2;
    EXPECT_EQ(d[1], 2 * PERIOD);
    // The late frame runs at once, then the grid restarts from it: one period apart,
    // never a burst of quick frames to make up the lost time.
    EXPECT_EQ(d[2], late);
    EXPECT_EQ(d[3], late + PERIOD);
    EXPECT_EQ(d[4], late + 2 * PERIOD);
    EXPECT_EQ(d[5], late + 3 * PERIOD);
}

TEST(FrameClock, SleepsAPeriodBetweenFrames) {
    FrameClock clock;
    clock.frame_wait(100);
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) clock.frame_wait(100);
    const auto t2 = std::chrono::steady_clock::now();
    // Only lower bounds: a busy machine may make it slower, never faster.
    EXPECT_GE(t2 - t1, std::chrono::milliseconds(30) - std::chrono::microseconds(100));
}

// The game's clock stops while the game is away and goes on from the same reading.
TEST(PausableTicks, StandsStillWhilePausedAndNeverJumps) {
    PausableTicks ticks;
    EXPECT_EQ(ticks.read(1000), 1000u);
    ticks.pause(1000);
    EXPECT_EQ(ticks.read(9000), 1000u);
    ticks.pause(5000);  // a second pause changes nothing
    ticks.resume(9000);
    EXPECT_EQ(ticks.read(9000), 1000u);
    EXPECT_EQ(ticks.read(9250), 1250u);
    ticks.resume(9500);  // nor does a resume without a pause
    EXPECT_EQ(ticks.read(9500), 1500u);
    // Two stretches away add up.
    ticks.pause(10000);
    ticks.resume(13000);
    EXPECT_EQ(ticks.read(13000), 2000u);
    // A raw clock reading earlier than the pause adds nothing.
    ticks.pause(20000);
    ticks.resume(19000);
    EXPECT_EQ(ticks.read(20000), 9000u);
}

}  // namespace
}  // namespace mw
