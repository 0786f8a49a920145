#pragma once

#include <string>
#include <vector>

#include "game/game.h"

namespace mw::bench {

// Medians over fresh processes, in milliseconds: the game from its constructor to the
// first presented frame, step by step, and the floor program beside it.
struct StartupFigures {
    int processes = 0;
    double game_ms = 0.0;
    double game_cpu_ms = 0.0;
    double fastest_ms = 0.0;
    double slowest_ms = 0.0;
    StartupSteps steps;  // each step's median
    double first_frame_ms = 0.0;
    double floor_ms = 0.0;
    double floor_cpu_ms = 0.0;
    double floor_window_ms = 0.0;
    double floor_audio_ms = 0.0;
    double floor_frame_ms = 0.0;
};

// Starts the game `count` times, each in a fresh copy of this program, and the floor
// program as often, alternately. `environment` ("NAME=value" entries, or none) chooses the
// drivers and the display. Prints the figures under the heading `where`.
StartupFigures measure_startups(int count, const std::vector<std::string>& environment, const std::string& where);

// The child's side: one start-up of the game, printed on stdout.
int startup_once();

}  // namespace mw::bench
