#include "platform/clock.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace mw {

namespace {

using Nanoseconds = std::chrono::nanoseconds;
constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;

std::int64_t monotonic_now() {
    return std::chrono::duration_cast<Nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::uint64_t ticks_ms() { return SDL_GetTicks64(); }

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
    // Until the deadline has come: some systems' sleeps end early (winpthread's rounds the
    // time down to whole milliseconds), and the rest is slept again.
    while (deadline_ > monotonic_now()) {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(Nanoseconds(deadline_)));
    }
}

bool TurnPacer::due(double now_ms) {
    if (!last_ms_) {
        last_ms_ = now_ms;
        owed_ms_ = 0.0;
        return true;
    }
    const double interval = std::max(0.0, now_ms - *last_ms_);
    last_ms_ = now_ms;
    // Half the interval rounds to the nearest call: a frame owed in less than half an
    // interval's time is closer to this call than to the next.
    const double half = std::min(interval, period_ms_) / 2;
    // Never more owed than a frame and a half: what a late call lost is not made up.
    owed_ms_ = std::min(owed_ms_ + interval, period_ms_ * 1.5);
    if (owed_ms_ + half < period_ms_) return false;
    owed_ms_ -= period_ms_;
    return true;
}

std::uint64_t PausableTicks::read(std::uint64_t raw) const {
    // While paused it stays at the moment of the pause.
    const std::uint64_t now = paused_at_ ? *paused_at_ : raw;
    return now - stopped_total_;
}

void PausableTicks::pause(std::uint64_t raw) {
    if (!paused_at_) paused_at_ = raw;
}

void PausableTicks::resume(std::uint64_t raw) {
    if (!paused_at_) return;
    // A raw clock that reads earlier than the pause adds no time at all.
    if (raw > *paused_at_) stopped_total_ += raw - *paused_at_;
    paused_at_.reset();
}

}  // namespace mw
