#pragma once

#include <string>
#include <vector>

#include "measure.h"
#include "startup.h"

namespace mw::bench {

// One scenario's figures, from inside the game's process.
struct ScenarioFigures {
    std::string name;
    double cpu_percent = 0.0;  // process CPU time per wall time, all threads
    double seconds = 0.0;
    int frames = 0;
    double present_median_ms = 0.0;
    double present_p99_ms = 0.0;
    double resident_mb = 0.0;
    double peak_mb = 0.0;
    double cpu_budget_percent = 0.0;
    double present_budget_ms = 0.0;
};

struct WindowFigures {
    std::string skipped;  // why the section did not run; empty when it did
    std::string display;
    double load_before = 0.0;
    double load_after = 0.0;
    StartupFigures startup;
    std::vector<ScenarioFigures> scenarios;
};

// The game in a real X window, as a player meets it: on DISPLAY when that is set,
// otherwise on a private Xvfb server.
void measure_real_window(bool short_run, int startups, WindowFigures& figures);
void report_real_window(const WindowFigures& figures, Budgets& budgets);

// The game's side of a scenario: run by the bench in a process of its own.
int window_scenario_child(const std::string& name, double seconds);

}  // namespace mw::bench
