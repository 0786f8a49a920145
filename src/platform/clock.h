#pragma once

#include <cstdint>

namespace mw {

// Whole milliseconds since start; never decreases.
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

}  // namespace mw
