#pragma once

#include "measure.h"

namespace mw::bench {

// The game started and restarted with every picture and sound file at its bound, made by
// the bench in a directory of its own: medians over fresh processes, in milliseconds and
// megabytes.
struct BoundedFiles {
    int processes = 0;
    double startup_ms = 0.0;  // to the first frame
    double startup_cpu_ms = 0.0;
    double sound_manager_ms = 0.0;
    double backdrop_ms = 0.0;
    double first_reset_ms = 0.0;
    double peak_mb = 0.0;     // resident, at the first frame
    double restart_ms = 0.0;  // the slowest restart (reset and frame) just after start-up
    double settled_restart_ms = 0.0;  // the slowest once the files are seconds old
};

// Makes the files, starts the game `count` times in them and prints the figures.
BoundedFiles measure_bounded_files(int count);
void report_bounded_files(const BoundedFiles& figures, Budgets& budgets);

// The child's side: one start-up in `directory`, printed on stdout.
int bounded_files_once(const char* directory);

}  // namespace mw::bench
