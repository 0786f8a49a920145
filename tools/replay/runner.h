#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "replay/script.h"
#include "replay/snapshot.h"

namespace mw {

// The clock every scripted run sees: it starts here and advances 1000/60 ms a frame.
inline constexpr std::uint64_t REPLAY_START_TICKS_MS = 1000;
// A state hash is reported after every this many frames.
inline constexpr long long HASH_INTERVAL = 60;

struct Possession {
    int scientist = 0;  // its id: its index in the attempt's first scientist list
    long long frame = 0;
};

struct AttemptEnd {
    GameState state = GameState::dead;  // dead or won
    long long frame = 0;
};

// Runs the real Game frame by frame on scripted input, repeatably: the game's random
// source is seeded before it is made, its clock is counted in frames, and the pointer, the
// held keys and the events all come from the caller. Frames are numbered from 1.
// Runners share nothing, so several can run side by side in one process.
class ScriptRunner final {
public:
    explicit ScriptRunner(std::uint64_t seed);
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Hands the game the frame's input and runs one frame; false when a quit event ended it.
    bool step(const FrameInput& input, bool draw = false);

    Game& game() { return *game_; }
    const Game& game() const { return *game_; }
    long long frames_run() const { return frame_; }
    const std::vector<Possession>& possessions() const { return possessions_; }
    const std::vector<AttemptEnd>& ends() const { return ends_; }
    std::uint64_t hash() const { return state_hash(*game_); }

    struct Snapshot {
        GameSnapshot game;
        long long frame = 0;
        std::vector<Possession> possessions;
        std::vector<AttemptEnd> ends;
    };
    Snapshot save() const;
    void restore(const Snapshot& snapshot);

private:
    std::unique_ptr<Game> game_;
    long long frame_ = 0;
    FrameInput input_;
    std::vector<Possession> possessions_;
    std::vector<AttemptEnd> ends_;
};

struct RunOptions {
    bool draw = false;
    // When set, every frame is drawn and saved there as frame-NNNNN.png.
    std::string frames_dir;
    // When set, hashes, possessions and ends are written there as they happen.
    std::ostream* log = nullptr;
};

struct RunReport {
    long long frames = 0;
    bool quit = false;
    std::optional<GameState> final_state;
    std::vector<Possession> possessions;
    std::vector<AttemptEnd> ends;
    // (frame, hash) after every HASH_INTERVAL-th frame and after the last one.
    std::vector<std::pair<long long, std::uint64_t>> hashes;
};

RunReport run_script(const InputScript& script, const RunOptions& options = {});

std::string state_name(std::optional<GameState> state);
std::string hash_text(std::uint64_t hash);

}  // namespace mw
