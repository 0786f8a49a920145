#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/random.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace mw {

// Everything a Game reads from outside itself that may differ from one run to the next:
// the clock, the held keys, the gamepad's aim, the pointer, the events and the random
// source. By default each is the real platform's; a test or a tool replaces what it wants
// to drive, for that one game only, so that several games can run side by side in one
// process.
struct GameSeams {
    // Whole milliseconds; never decreases. The game stops its own clock over it while it
    // is paused or away, so this one never needs to.
    std::function<std::uint64_t()> ticks = ticks_ms;
    std::function<bool(Key)> key_held = mw::key_held;
    std::function<std::optional<Vector2>()> pad_aim = mw::pad_aim;
    // In the game's picture. Left empty, the game reads the real pointer through its own
    // window, which alone knows how its picture is shown.
    std::function<Point()> pointer;
    // Every event pending for this game, in order, into its argument (cleared first).
    std::function<void(std::vector<Event>&)> events = events_poll;
    RandomEngine random{nondeterministic_seed()};
};

}  // namespace mw
