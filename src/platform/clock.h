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
