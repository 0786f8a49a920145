#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "replay/script.h"

namespace mw {

// The longest search the autoplayer takes on: a week of seconds.
inline constexpr double MAX_AUTOPLAY_BUDGET_SECONDS = 7 * 24 * 3600.0;

// True for a budget the search can keep to: a number of seconds above 0 and at most the
// longest (not infinite, not a NaN).
bool autoplay_budget_allowed(double seconds);

// Finds a winning run for one seed by trying flings and walks through the real simulation,
// going back to saved frames when a line of play leads nowhere. It plays through a
// ScriptRunner, so no other runner may exist beside it.
class Autoplayer final {
public:
    // Gives up once `budget_seconds` of wall time have gone into the search. Throws
    // std::invalid_argument for a budget autoplay_budget_allowed refuses.
    Autoplayer(std::uint64_t seed, double budget_seconds);
    ~Autoplayer();
    Autoplayer(const Autoplayer&) = delete;
    Autoplayer& operator=(const Autoplayer&) = delete;

    // Lets `intro_frames` frames of the opening screen pass, starts play and searches.
    // True when a run won: its frames, from the first, are then in `frames()`.
    bool solve(int intro_frames);
    const std::vector<FrameInput>& frames() const;
    // The winning frames as a script for the seed, followed by `tail` frames in which
    // nothing is done, so that a replay shows the end.
    InputScript script(long long tail) const;
    long long frames_simulated() const;

private:
    class Search;
    std::uint64_t seed_;
    std::unique_ptr<Search> search_;
};

}  // namespace mw
