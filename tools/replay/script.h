#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input.h"

namespace mw {

// What the player does in one frame: the events handed to it, the keys held during
// it and where the pointer stands (window pixels).
struct FrameInput {
    Point pointer;
    bool held_a = false;
    bool held_d = false;
    std::vector<Event> events;

    friend bool operator==(const FrameInput& a, const FrameInput& b);
};

// `count` identical frames in a row.
struct ScriptRun {
    long long count = 1;
    FrameInput input;
};

// A seed and the input of every frame, stored as runs so that long waits stay small.
struct InputScript {
    std::uint64_t seed = 0;
    std::vector<ScriptRun> runs;

    // Appends frames, merging them into the last run when they are identical to it.
    void append(const FrameInput& input, long long count = 1);
    long long frame_count() const;
};

// A script that cannot be read, with the line at fault in its message.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most frames one script may ask for: about 46 hours of play.
inline constexpr long long MAX_SCRIPT_FRAMES = 10'000'000;
// The most lines one script may have: room for a comment beside every one of the most
// runs a script can hold. Past it, a stream of blank lines is refused rather than read for ever.
inline constexpr std::uint64_t MAX_SCRIPT_LINES = 20'000'000;
// The most events one frame may hold: as many as SDL's event queue takes, and so the most
// that the game, which reads its events from that queue, is ever handed in one frame.
inline constexpr std::size_t MAX_FRAME_EVENTS = 65'535;

InputScript parse_script(std::istream& in);
InputScript load_script(const std::string& path);
void write_script(std::ostream& out, const InputScript& script);
void save_script(const std::string& path, const InputScript& script);

}  // namespace mw
