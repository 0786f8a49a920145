#pragma once

#include <string>
#include <vector>

#include "measure.h"
#include "startup.h"

namespace mw::bench {

// What one program cost the whole machine while it was measured, in % of a core: its own
// CPU time (every thread) and that of the X server and the sound server over the same
// stretch of wall time. A server that was not measured (the player's own display, no
// sound server) counts as 0 and says so.
struct MachineUsage {
    double program = 0.0;
    double x_server = 0.0;
    double sound_server = 0.0;
    bool x_measured = false;
    bool sound_measured = false;
    double total() const { return program + x_server + sound_server; }
};

// The floor program holding a window or a stream, measured the same way.
struct FloorFigures {
    std::string name;  // "present + silent stream", "present only", "silent stream only"
    int width = 0;
    int height = 0;
    MachineUsage usage;
    double seconds = 0.0;
    int frames = 0;
};

// One scenario's figures: the game's from inside its process, the servers' from outside.
struct ScenarioFigures {
    std::string name;  // of its budget lines: story, play, away, fullscreen_1920x1080, ...
    MachineUsage usage;
    double seconds = 0.0;
    int frames = 0;
    double present_median_ms = 0.0;
    double present_p99_ms = 0.0;
    double resident_mb = 0.0;
    double peak_mb = 0.0;
    double machine_budget_percent = 0.0;  // the whole machine; 0: no budget
    double floor_ratio_budget = 0.0;      // the whole machine against its floor; 0: no budget
    int floor = -1;  // in WindowFigures::floors: present + silent stream at the window's size
    // Against a floor: each pair's ratio, the whole machine's, in the order measured. The
    // figures above are the median pair's, and `floor` is its floor.
    std::vector<double> pair_ratios;
    double present_budget_ms = 0.0;
    bool counts_for_resident = true;
};

struct WindowFigures {
    std::string skipped;  // why the section did not run; empty when it did
    std::vector<std::string> left_out;  // what did not run within it, and why
    std::string display;
    double load_before = 0.0;
    double load_after = 0.0;
    StartupFigures startup;
    std::vector<FloorFigures> floors;
    std::vector<ScenarioFigures> scenarios;
};

// The game in a real X window, as a player meets it: on DISPLAY when that is set,
// otherwise on a private Xvfb server, with a private sound server beside it; fullscreen on
// private servers of several sizes under a window manager.
void measure_real_window(bool short_run, int startups, WindowFigures& figures);
void report_real_window(const WindowFigures& figures, Budgets& budgets);

// The game's side of a scenario: run by the bench in a process of its own. After the
// measured stretch it times `presents` further presents.
int window_scenario_child(const std::string& name, double seconds, int presents);

}  // namespace mw::bench
