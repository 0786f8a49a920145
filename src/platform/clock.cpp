#include "platform/clock.h"

#include <SDL.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <utility>

#include "platform/seams.h"

namespace mw {

namespace {

std::function<std::uint64_t()> ticks_override;

constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;

std::int64_t monotonic_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * NANOS_PER_SECOND + ts.tv_nsec;
}

void sleep_until(std::int64_t deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / NANOS_PER_SECOND);
    ts.tv_nsec = static_cast<long>(deadline % NANOS_PER_SECOND);
    // An absolute deadline survives an interrupted sleep unchanged: just sleep again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace

std::uint64_t ticks_ms() {
    if (ticks_override) return ticks_override();
    return SDL_GetTicks64();
}

void set_ticks_override(std::function<std::uint64_t()> ticks) { ticks_override = std::move(ticks); }

std::int64_t next_frame_deadline(std::int64_t previous_deadline, std::int64_t now,
                                 std::int64_t period) {
    const std::int64_t due = previous_deadline + period;
    // On time, the schedule stays on its own grid, so sleeping never adds up drift.
    // Late, the frame runs at once and the grid restarts from now: the next one is
    // due a whole period later and nothing missed is made up.
    return due > now ? due : now;
}

void FrameClock::frame_wait(int fps) {
    const std::int64_t now = monotonic_now();
    if (fps <= 0 || deadline_ == 0) {
        deadline_ = now;
        return;
    }
    // Rounded up, so the loop never runs even a hair faster than `fps`.
    const std::int64_t period = (NANOS_PER_SECOND + fps - 1) / fps;
    deadline_ = next_frame_deadline(deadline_, now, period);
    if (deadline_ > now) sleep_until(deadline_);
}

}  // namespace mw
