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

// Calls at a display's rate, each at k / hz seconds plus that call's own jitter (never
// adding up, as a display's frame times do not); returns which calls ran a frame.
std::vector<bool> pace(double hz, double seconds, double jitter_ms = 0.0) {
    TurnPacer pacer(60);
    std::vector<bool> ran;
    const int calls = static_cast<int>(seconds * hz);
    for (int k = 0; k < calls; ++k) {
        // A fixed spread of early and late calls, the same every run.
        const double jitter = jitter_ms * (((k * 7919) % 201) - 100) / 100.0;
        ran.push_back(pacer.due(1000.0 * k / hz + jitter));
    }
    return ran;
}

TEST(TurnPacer, KeepsSixtyFramesASecondOnEveryDisplayThatCanShowThem) {
    struct Case {
        const char* name;
        double hz, jitter_ms, frames_per_second;
    };
    const Case cases[] = {
        {"60 Hz", 60.0, 0.0, 60.0},
        {"60 Hz with 2 ms of jitter", 60.0, 2.0, 60.0},
        {"120 Hz", 120.0, 0.0, 60.0},
        {"120 Hz with 1 ms of jitter", 120.0, 1.0, 60.0},
        {"144 Hz", 144.0, 0.0, 60.0},
        {"144 Hz with 1 ms of jitter", 144.0, 1.0, 60.0},
        {"75 Hz", 75.0, 0.0, 60.0},
        {"240 Hz", 240.0, 0.5, 60.0},
        // Slower displays cannot show more frames than they have: the game slows.
        {"59.94 Hz", 59.94, 0.0, 59.94},
        {"50 Hz", 50.0, 0.0, 50.0},
        {"30 Hz", 30.0, 0.0, 30.0},
    };
    for (const Case& c : cases) {
        const double seconds = 20.0;
        const auto ran = pace(c.hz, seconds, c.jitter_ms);
        const auto frames = std::count(ran.begin(), ran.end(), true);
        EXPECT_NEAR(static_cast<double>(frames), c.frames_per_second * seconds, 1.0) << c.name;
        // Evenly spread: every second holds its share, not a burst then a gap.
        const auto per_second = static_cast<std::ptrdiff_t>(c.hz);
        for (std::size_t start = 0; start + per_second <= ran.size(); start += per_second) {
            const auto in_second = std::count(ran.begin() + start,
                                              ran.begin() + start + per_second, true);
            EXPECT_NEAR(static_cast<double>(in_second), std::min(c.hz, 60.0), 1.5)
                << c.name << ", second from call " << start;
        }
    }
}

TEST(TurnPacer, AtSixtyHertzEveryCallRunsAFrameEvenWhenCallsComeUnevenly) {
    for (const double jitter : {0.0, 1.0, 3.0, 6.0}) {
        const auto ran = pace(60.0, 60.0, jitter);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), false), 0) << jitter << " ms of jitter";
    }
}

TEST(TurnPacer, ALongGapRunsOneFrameAndNoBurstAfterIt) {
    TurnPacer pacer(60);
    double now = 0.0;
    for (int k = 0; k < 10; ++k, now += 1000.0 / 60) EXPECT_TRUE(pacer.due(now));
    // Five seconds with no call (a hidden page), then calls at 144 Hz again.
    now += 5000.0;
    EXPECT_TRUE(pacer.due(now));
    int frames = 0;
    for (int k = 1; k <= 144; ++k) frames += pacer.due(now + 1000.0 * k / 144) ? 1 : 0;
    EXPECT_NEAR(frames, 60, 1);
    // Asked afresh, the first call runs at once; a clock read twice runs nothing twice.
    pacer.restart();
    EXPECT_TRUE(pacer.due(now + 2000.0));
    EXPECT_FALSE(pacer.due(now + 2000.0));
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
