/*
 * Measures how long the program takes to start, with a new process for each sample so that nothing
 * stays warm inside the process. One function is the child's side: it starts the game once, draws
 * a frame and prints a line of figures. The other is the parent's: it runs that child and a
 * smaller floor program, reads their lines and reduces each column to a median. The two sides are
 * joined only by the order of the printed numbers, so the printf and the pointer table must change
 * together.
 */
#include "startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "game/game.h"
#include "measure.h"
#include "platform/window.h"

namespace mw::bench {

int startup_once() {
    const Clock::time_point start = Clock::now();
    const double cpu_start = process_cpu_ms();
    {
        // The inner scope destroys the game before platform_shutdown() runs, and both come after
        // the figures are taken, so teardown is not in them.
        Game game;
        const Clock::time_point constructed = Clock::now();
        game.frame();
        const double ms = ms_since(start);
        const double frame_ms = ms_since(constructed);
        const StartupSteps& s = game.startup_steps();
        std::printf("startup_ms %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", ms,
                    process_cpu_ms() - cpu_start, s.platform_and_window, s.fonts,
                    s.sound_manager, s.backdrop, s.first_reset, frame_ms);
        std::fflush(stdout);
    }
    platform_shutdown();
    return 0;
}

StartupFigures measure_startups(int count, const std::vector<std::string>& environment, const std::string& where) {
    const std::string self = own_executable();
    if (self.empty()) throw std::runtime_error("cannot find this program to start it again");
    const std::string floor =
        (std::filesystem::path(self).parent_path() / "murkwane-startup-floor").string();
    std::vector<std::vector<double>> game_runs;
    std::vector<std::vector<double>> floor_runs;
    // The two programs take turns, so a slow change in machine load falls on both alike.
    for (int i = 0; i < count; ++i) {
        game_runs.push_back(numbers_from({self, "--startup-once"}, environment, "startup_ms"));
        floor_runs.push_back(numbers_from({floor}, environment, "floor_ms"));
    }
    StartupFigures f;
    f.processes = count;
    // In the order the two programs print them.
    double* const game_fields[] = {&f.game_ms,
                                   &f.game_cpu_ms,
                                   &f.steps.platform_and_window,
                                   &f.steps.fonts,
                                   &f.steps.sound_manager,
                                   &f.steps.backdrop,
                                   &f.steps.first_reset,
                                   &f.first_frame_ms};
    // Here the total is fourth, at index 3, while the game prints its total first.
    double* const floor_fields[] = {&f.floor_window_ms, &f.floor_audio_ms, &f.floor_frame_ms,
                                    &f.floor_ms, &f.floor_cpu_ms};
    // Each column gets its own median, so the steps need not add up to the total: steps (1,5),
    // (2,2), (5,1) give medians 2 and 2, but totals 6, 4, 6 have median 6.
    for (std::size_t i = 0; i < std::size(game_fields); ++i) {
        *game_fields[i] = median_of(game_runs, i);
    }
    for (std::size_t i = 0; i < std::size(floor_fields); ++i) {
        *floor_fields[i] = median_of(floor_runs, i);
    }
    std::vector<double> totals;
    // Column 0 is the wall time up to the end of the first frame.
    for (const auto& run : game_runs) totals.push_back(run[0]);
    f.fastest_ms = quantile(totals, 0.0);
    f.slowest_ms = quantile(totals, 1.0);
    std::printf("startup, %s (%d processes): median %.2f ms (CPU %.2f ms), fastest %.2f ms, "
                "slowest %.2f ms\n"
                "  steps (medians): platform and window %.2f, fonts %.2f, sound manager %.2f, "
                "backdrop %.2f, first reset %.2f, first frame %.2f ms\n"
                "  floor, only the window and the sound device: median %.2f ms (CPU %.2f ms): "
                "platform and window %.2f, sound device %.2f, first frame %.2f ms\n",
                where.c_str(), count, f.game_ms, f.game_cpu_ms, f.fastest_ms, f.slowest_ms,
                f.steps.platform_and_window, f.steps.fonts, f.steps.sound_manager,
                f.steps.backdrop, f.steps.first_reset, f.first_frame_ms, f.floor_ms, f.floor_cpu_ms,
                f.floor_window_ms, f.floor_audio_ms, f.floor_frame_ms);
    std::fflush(stdout);
    return f;
}

}  // namespace mw::bench
