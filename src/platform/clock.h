#pragma once

#include <cstdint>
#include <optional>

namespace mw {

// Whole milliseconds since the platform started; never decreases. Each game keeps its own
// pausable clock over it (PausableTicks below).
std::uint64_t ticks_ms();

// Deadline arithmetic of the frame clock, in nanoseconds of a monotonic clock. The next
// deadline is one period after the previous one; a frame that is already late starts
// afresh from now, so a slow frame slows the game instead of being caught up.
std::int64_t next_frame_deadline(std::int64_t previous_deadline, std::int64_t now,
                                 std::int64_t period);

// Paces the main loop against absolute deadlines, sleeping rather than spinning.
class FrameClock final {
public:
    // Waits until the next frame is due: at most `fps` frames a second.
    void frame_wait(int fps);

private:
    std::int64_t deadline_ = 0;
};

// Where something else owns the loop and calls once per display frame (a browser's
// animation frames), decides which of those calls run a frame of the game, so that the game
// keeps `fps` frames a second whatever the display's rate. Time is added up across calls and
// a frame runs when one is owed: never two in one call, so a fast display shows each frame
// of play for one or more of its own, never a frame twice over. A frame runs when at least
// half a call's interval of it is owed, so calls that come on time at the game's own rate
// each run one even with their jitter, and one that comes late owes no burst of catch-up
// frames: as on the desktop, a slow display slows the game.
class TurnPacer final {
public:
    explicit TurnPacer(int fps) : period_ms_(1000.0 / fps) {}
    // True when the call at `now_ms` (a clock that never decreases) should run a frame.
    // The first call after construction or restart() always does.
    bool due(double now_ms);
    // Forgets the time owed: after the game was away, it starts afresh.
    void restart() { last_ms_.reset(); }

private:
    double period_ms_;
    double owed_ms_ = 0.0;
    std::optional<double> last_ms_;
};

// A millisecond clock that can be stopped: it reads the raw clock it is given, less every
// stretch between a pause and its resume, so time spent away is never seen as passing.
class PausableTicks final {
public:
    std::uint64_t read(std::uint64_t raw) const;
    // A second pause, or a resume without a pause, changes nothing.
    void pause(std::uint64_t raw);
    void resume(std::uint64_t raw);

private:
    std::uint64_t stopped_total_ = 0;
    std::optional<std::uint64_t> paused_at_;
};

}  // namespace mw
