#include "platform/clock.h"

#include <SDL.h>

#include <cerrno>
#include <ctime>

namespace mw {

namespace {

// The game's own time: it stands still while nobody sees the game.
PausableTicks game_ticks;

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
    return game_ticks.read(SDL_GetTicks64());
}

void ticks_pause() { game_ticks.pause(SDL_GetTicks64()); }

void ticks_resume() { game_ticks.resume(SDL_GetTicks64()); }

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
