// The game in a real X window. The headless figures leave out what only a window costs:
// handing each frame to the X server, the driver SDL loads for it, and the events of a
// real pointer and keyboard. Each scenario starts a copy of this program as the game, in
// a window on the display, and plays it from here as a player would: keys and pointer go
// through the X server by XTest, so they reach the game by the same way as a real
// mouse's. The game's process runs the same Game and the same loop as the executable
// (Game::step: a wait while the window is away, frame_wait, then frame) and measures
// itself: its CPU time over the wall time, the time of window_present and its resident size.
//
// A scenario is one row of SCENARIOS: when the game's process starts measuring (a state
// the player's input brings it to), and one round of that input, repeated for as long as
// the game runs.

#include "real_window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "game/game.h"
#include "platform/window.h"

#if MURKWANE_BENCH_REAL_WINDOW
#include <X11/keysym.h>

#include "e2e/x_session.h"
#endif

namespace mw::bench {
namespace {

using namespace std::chrono_literals;

#if MURKWANE_BENCH_REAL_WINDOW
using e2e::XSession;
#else
struct XSession {};
#endif

struct Scenario {
    const char* name;
    const char* what;
    double cpu_budget_percent;  // 0: measured without a budget
    double present_budget_ms;   // 0: likewise
    // In the game's process: measuring starts once this holds.
    bool (*ready)(const Game& game);
    // In the bench: one round of the player's input, for a scenario measured this long.
    void (*play)(XSession& x, double seconds);
};

void nap(XSession&, double) { std::this_thread::sleep_for(100ms); }

#if MURKWANE_BENCH_REAL_WINDOW
// SPACE leaves the story (and does nothing in play), R starts a new attempt with the mask
// at (200, 570) on the floor; it is pulled down and left and flies up and right, over the
// first scientists, the camera following; a second pull once it has landed or found a host.
//
// The pointer goes where the game's picture shows those points: the picture fills a window
// of its own size, and is scaled into a fullscreen one.
void flings_and_restarts(XSession& x, double) {
    const auto [width, height] = x.window_size();
    const Letterbox view = letterbox_fit(SCREEN_WIDTH, SCREEN_HEIGHT, width, height);
    const auto move = [&](int gx, int gy) {
        x.mouse_move(view.x + gx * view.width / SCREEN_WIDTH, view.y + gy * view.height / SCREEN_HEIGHT);
    };
    x.key_tap(XK_space);
    x.key_tap(XK_r);
    move(200, 590);
    x.mouse_button(true);
    move(60, 690);
    x.mouse_button(false);
    std::this_thread::sleep_for(1500ms);
    move(400, 500);
    x.mouse_button(true);
    move(250, 650);
    x.mouse_button(false);
    std::this_thread::sleep_for(1000ms);
}

// F11 once the story is up, then play as in the window.
void fullscreen_flings(XSession& x, double seconds) {
    if (x.window_size().first == SCREEN_WIDTH) {
        x.key_tap(XK_F11);
        std::this_thread::sleep_for(500ms);
    }
    flings_and_restarts(x, seconds);
}

// The window taken off the screen, as minimising does, for longer than the game measures
// after it notices; then back, and time for the game to finish.
void unmapped(XSession& x, double seconds) {
    x.unmap_window();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 1.5));
    x.map_window();
    std::this_thread::sleep_for(seconds >= 10.0 ? 6s : 1500ms);
}
#else
void flings_and_restarts(XSession&, double) {}
void fullscreen_flings(XSession&, double) {}
void unmapped(XSession&, double) {}
#endif

// Later scenarios (another window size, ...) are rows of their own.
const Scenario SCENARIOS[] = {
    {"story", "the story screen, untouched", 5.0, 1.5,
     [](const Game& game) { return game.state == GameState::story; }, nap},
    {"play", "play: flings and restarts", 6.0, 1.5,
     [](const Game& game) { return game.state == GameState::playing; }, flings_and_restarts},
    // Scaling the picture to the screen and presenting it: 4 ms of the frame's 16.7.
    {"fullscreen", "play fullscreen, the picture scaled to the screen: flings and restarts", 0.0, 4.0,
     [](const Game& game) {
         return game.state == GameState::playing && window_is_fullscreen(game.window) &&
                game.window.view().width != SCREEN_WIDTH;
     },
     fullscreen_flings},
    // Nothing to do but wait for the window to come back.
    {"away", "the story screen's window unmapped, as minimised", 1.0, 0.0,
     [](const Game& game) { return game.away(); }, unmapped},
};

const Scenario* find_scenario(const std::string& name) {
    for (const Scenario& s : SCENARIOS) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

}  // namespace

int window_scenario_child(const std::string& name, double seconds) {
    const Scenario* scenario = find_scenario(name);
    if (!scenario) {
        std::fprintf(stderr, "murkwane-bench: no scenario %s\n", name.c_str());
        return 2;
    }
    // The frames whose present is timed follow the measured ones, so that timing adds
    // nothing to the CPU time.
    const int timed_presents = seconds >= 10.0 ? 300 : 30;
    {
        Game game;
        // The player's first input brings the game where the scenario measures.
        const Clock::time_point give_up = Clock::now() + 20s;
        while (!scenario->ready(game)) {
            if (Clock::now() > give_up) {
                std::fprintf(stderr, "murkwane-bench: scenario %s never began\n", name.c_str());
                return 1;
            }
            game.clock.frame_wait(FPS);
            if (!game.frame()) return 1;
        }
        // Half a second to settle, as a player's eyes would.
        for (int i = 0; i < FPS / 2; ++i) {
            game.clock.frame_wait(FPS);
            if (!game.frame()) return 1;
        }
        const double cpu_start = process_cpu_ms();
        const Clock::time_point start = Clock::now();
        int frames = 0;
        // The game's own turn of the loop, which waits while the window is away.
        while (ms_since(start) < seconds * 1000.0) {
            if (!game.step()) return 1;
            ++frames;
        }
        const double wall_ms = ms_since(start);
        const double cpu_ms = process_cpu_ms() - cpu_start;
        const double resident = resident_mb();

        std::vector<double> presents;
        for (int i = 0; i < timed_presents; ++i) {
            game.clock.frame_wait(FPS);
            if (!game.frame()) return 1;
            presents.push_back(time_ms([&] { window_present(game.window); }));
        }
        std::printf("scenario %.4f %.3f %d %.4f %.4f %.2f %.2f\n", 100.0 * cpu_ms / wall_ms,
                    wall_ms / 1000.0, frames, median(presents), quantile(presents, 0.99),
                    resident, peak_resident_mb());
        std::fflush(stdout);
    }
    platform_shutdown();
    return 0;
}

#if MURKWANE_BENCH_REAL_WINDOW

namespace {

// The game's process for one scenario, its output read on a thread of its own while this
// one plays.
class GameProcess final {
public:
    explicit GameProcess(const std::string& command) {
        pipe_ = popen((command + " 2>/dev/null").c_str(), "r");
        if (!pipe_) throw std::runtime_error("cannot run " + command);
        reader_ = std::thread([this] {
            char line[512];
            while (std::fgets(line, sizeof line, pipe_)) {
                if (std::strncmp(line, "scenario ", 9) == 0) result_ = line + 9;
            }
            done_ = true;
        });
    }
    ~GameProcess() { finish(); }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool running() const { return !done_; }
    // Waits for the process to end; its result line, or empty when it failed.
    std::string finish() {
        if (reader_.joinable()) reader_.join();
        if (pipe_) {
            if (pclose(pipe_) != 0) result_.clear();
            pipe_ = nullptr;
        }
        return result_;
    }

private:
    FILE* pipe_ = nullptr;
    std::thread reader_;
    std::atomic<bool> done_{false};
    std::string result_;
};

ScenarioFigures run_scenario(XSession& x, const Scenario& scenario, double seconds) {
    const std::string command = "env DISPLAY=" + x.display_name() + " SDL_VIDEODRIVER=x11 '" +
                                own_executable() + "' --window-scenario " + scenario.name +
                                " " + fixed(seconds, 1);
    GameProcess game(command);
    if (!x.wait_for_window(10s)) {
        throw std::runtime_error(std::string("no window for the scenario ") + scenario.name);
    }
    while (game.running()) scenario.play(x, seconds);
    const std::string result = game.finish();
    ScenarioFigures f;
    f.name = scenario.name;
    f.cpu_budget_percent = scenario.cpu_budget_percent;
    f.present_budget_ms = scenario.present_budget_ms;
    if (std::sscanf(result.c_str(), "%lf %lf %d %lf %lf %lf %lf", &f.cpu_percent, &f.seconds,
                    &f.frames, &f.present_median_ms, &f.present_p99_ms, &f.resident_mb,
                    &f.peak_mb) != 7) {
        throw std::runtime_error(std::string("the scenario ") + scenario.name + " failed");
    }
    // A starved process draws fewer frames and so spends less: the CPU time of one frame,
    // and what 60 of them a second would cost, show the work whatever the load.
    const double cpu_frame_ms = f.cpu_percent * 10.0 * f.seconds / std::max(f.frames, 1);
    std::printf("window, %s: %.2f %% of a core over %.1f s, %d frames (%.1f a second, %.3f ms "
                "CPU each: %.2f %% at 60 a second); window_present median %.3f ms, p99 %.3f ms; "
                "resident %.1f MB, peak %.1f MB\n",
                scenario.what, f.cpu_percent, f.seconds, f.frames, f.frames / f.seconds,
                cpu_frame_ms, cpu_frame_ms * FPS / 10.0, f.present_median_ms, f.present_p99_ms,
                f.resident_mb, f.peak_mb);
    std::fflush(stdout);
    return f;
}

}  // namespace

void measure_real_window(bool short_run, int startups, WindowFigures& figures) {
    // The player's own display when there is one; a private server otherwise.
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<XSession> x;
    try {
        if (display && *display) {
            x = std::make_unique<XSession>(std::string(display));
        } else {
            // A common screen, for the fullscreen frame; Xvfb has no window manager to
            // make a window fullscreen, so the session does that part.
            x = std::make_unique<XSession>(1920, 1080);
            x->serve_fullscreen_requests();
        }
    } catch (const std::exception& error) {
        figures.skipped = error.what();
        std::printf("real window: not measured: %s\n", error.what());
        return;
    }
    figures.display = x->display_name();
    figures.load_before = load_average();
    const char* accelerate = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
    std::printf("real window on %s%s%s%s, load average %.2f\n", figures.display.c_str(),
                display && *display ? "" : " (a private Xvfb)",
                accelerate ? ", SDL_FRAMEBUFFER_ACCELERATION=" : "", accelerate ? accelerate : "",
                figures.load_before);
    std::fflush(stdout);
    figures.startup = measure_startups(
        startups, "DISPLAY=" + figures.display + " SDL_VIDEODRIVER=x11", "video x11");
    const double seconds = short_run ? 1.5 : 12.0;
    for (const Scenario& scenario : SCENARIOS) {
        figures.scenarios.push_back(run_scenario(*x, scenario, seconds));
    }
    figures.load_after = load_average();
    std::printf("real window: load average at the end %.2f\n", figures.load_after);
}

#else

void measure_real_window(bool, int, WindowFigures& figures) {
    figures.skipped = "not built in: the X libraries were missing (libx11-dev, libxtst-dev)";
    std::printf("real window: %s\n", figures.skipped.c_str());
}

#endif

void report_real_window(const WindowFigures& figures, Budgets& b) {
    if (!figures.skipped.empty()) return;
    double peak = 0.0;
    for (const ScenarioFigures& s : figures.scenarios) {
        if (s.cpu_budget_percent > 0.0) {
            b.check("window_" + s.name + "_cpu", fixed(s.cpu_percent, 2) + " % of a core",
                    fixed(s.cpu_budget_percent, 0) + " %", s.cpu_percent <= s.cpu_budget_percent);
        }
        if (s.present_budget_ms > 0.0) {
            b.check("window_" + s.name + "_present_median", fixed(s.present_median_ms, 3) + " ms",
                    fixed(s.present_budget_ms, 1) + " ms",
                    s.present_median_ms <= s.present_budget_ms);
        }
        peak = std::max(peak, s.peak_mb);
    }
    b.check("window_resident", fixed(peak, 1) + " MB at the most", "60 MB", peak <= 60.0);
}

}  // namespace mw::bench
