// The game in a real X window. The headless figures leave out what only a window costs:
// handing each frame to the X server, the driver SDL loads for it, and the events of a
// real pointer and keyboard. Each scenario starts a copy of this program as the game, in
// a window on the display, and plays it from here as a player would: keys and pointer go
// through the X server by XTest, so they reach the game by the same way as a real
// mouse's. The game's process runs the same Game and the same loop as the executable
// (Game::step: a wait while the window is away, frame_wait, then frame) and measures
// itself: its CPU time over the wall time, the time of window_present and its resident size.
//
// A player pays for more than the game's process: the X server draws what it presents and
// the sound server mixes what it plays, silence included. So the game plays on a private
// PulseAudio with a null sink, and the bench reads the X server's and the sound server's
// CPU time as the game starts and stops measuring. The floor program (startup_floor.cpp)
// is measured the same way in the same run: presenting a plain window 60 times a second,
// keeping a silent stream open, or both, the least a game that shows and sounds pays.
//
// A scenario is one row of SCENARIOS: when the game's process starts measuring (a state
// the player's input brings it to), and one round of that input, repeated for as long as
// the game runs. Fullscreen rows run on private screens of each of FULLSCREEN_SIZES,
// managed by openbox.

#include "real_window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

#include "e2e/sound_server.h"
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
    double machine_budget_percent;  // the whole machine: game, X server, sound server; 0: none
    double floor_ratio_budget;      // the whole machine against its floor
    double present_budget_ms;
    bool fullscreen;  // played on screens of their own sizes, under a window manager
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

// What a player's machine pays: a still screen should cost next to nothing once nothing on
// it moves or sounds, and play no more than a little over the least any game pays for
// presenting 60 frames a second and keeping a stream open.
const Scenario SCENARIOS[] = {
    {"story", "the story screen, untouched", 1.0, 0.0, 1.5, false,
     [](const Game& game) { return game.state() == GameState::story; }, nap},
    {"play", "play: flings and restarts", 0.0, 1.4, 1.5, false,
     [](const Game& game) { return game.state() == GameState::playing; }, flings_and_restarts},
    // Nothing to do but wait for the window to come back.
    {"away", "the story screen's window unmapped, as minimised", 0.3, 0.0, 0.0, false,
     [](const Game& game) { return game.away(); }, unmapped},
    // Scaling the picture to the screen and presenting it: 4 ms of the frame's 16.7 on the
    // commonest screen; larger ones are printed beside it.
    {"fullscreen", "play fullscreen, the picture scaled to the screen: flings and restarts",
     0.0, 1.4, 4.0, true,
     [](const Game& game) {
         return game.state() == GameState::playing && window_is_fullscreen(game.window()) &&
                game.window().view().width != SCREEN_WIDTH;
     },
     fullscreen_flings},
};

// The screens fullscreen play is measured on, each a private Xvfb with openbox.
struct ScreenSize {
    int width;
    int height;
};
constexpr ScreenSize FULLSCREEN_SIZES[] = {{1920, 1080}, {2560, 1440}, {3840, 2160}};

// "game 3.71, X server 2.10, sound server 4.64": where a whole machine's figure comes from.
std::string parts_text(const MachineUsage& u, const char* program) {
    return std::string(program) + " " + fixed(u.program, 2) + ", X server " +
           (u.x_measured ? fixed(u.x_server, 2) : "not measured") + ", sound server " +
           (u.sound_measured ? fixed(u.sound_server, 2) : "none");
}

[[maybe_unused]] std::string usage_text(const MachineUsage& u, const char* program) {
    return "whole machine " + fixed(u.total(), 2) + " % of a core: " + parts_text(u, program);
}

const Scenario* find_scenario(const std::string& name) {
    for (const Scenario& s : SCENARIOS) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

}  // namespace

int window_scenario_child(const std::string& name, double seconds, int timed_presents) {
    const Scenario* scenario = find_scenario(name);
    if (!scenario) {
        std::fprintf(stderr, "murkwane-bench: no scenario %s\n", name.c_str());
        return 2;
    }
    // The frames whose present is timed follow the measured ones, so that timing adds
    // nothing to the CPU time.
    {
        Game game;
        // The player's first input brings the game where the scenario measures.
        const Clock::time_point give_up = Clock::now() + 20s;
        while (!scenario->ready(game)) {
            if (Clock::now() > give_up) {
                std::fprintf(stderr, "murkwane-bench: scenario %s never began\n", name.c_str());
                return 1;
            }
            game.clock().frame_wait(FPS);
            if (!game.frame()) return 1;
        }
        // Half a second to settle, as a player's eyes would.
        for (int i = 0; i < FPS / 2; ++i) {
            game.clock().frame_wait(FPS);
            if (!game.frame()) return 1;
        }
        // The bench reads the servers' CPU time when these lines come.
        std::printf("measuring\n");
        std::fflush(stdout);
        const double cpu_start = process_cpu_ms();
        const Clock::time_point start = Clock::now();
        // The stretch ends on time, read by a stopwatch of its own: a game away sleeps in
        // its wait until the window is back, and the work of coming back (the window
        // mapped and exposed, a frame presented) belongs to no stretch of being away.
        double wall_ms = 0.0;
        double cpu_ms = 0.0;
        std::atomic<bool> measured{false};
        std::thread stopwatch([&] {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
            cpu_ms = process_cpu_ms() - cpu_start;
            wall_ms = ms_since(start);
            std::printf("measured\n");
            std::fflush(stdout);
            measured = true;
        });
        int frames = 0;
        bool quit = false;
        // The game's own turn of the loop, which waits while the window is away.
        while (!measured && !quit) {
            quit = !game.step();
            ++frames;
        }
        stopwatch.join();
        if (quit) return 1;
        const double resident = resident_mb();

        std::vector<double> presents;
        for (int i = 0; i < timed_presents; ++i) {
            game.clock().frame_wait(FPS);
            if (!game.frame()) return 1;
            presents.push_back(time_ms([&] { window_present(game.window()); }));
        }
        if (presents.empty()) presents.push_back(0.0);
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

using e2e::SoundServer;

// The servers that work for the program measured; their CPU time counts as its.
struct Servers {
    pid_t x = -1;      // -1: a display of the player's, whose server is not ours to read
    pid_t sound = -1;  // -1: no sound server
};

// A program measured in the real window, the game's side of a scenario or the floor, its
// output read on a thread of its own while this one plays. The servers' CPU time is read
// as the program says it starts and stops measuring, so that all three cover the same
// stretch of time.
class MeasuredProcess final {
public:
    // A program that has not finished `limit` seconds after its start has hung (a window
    // never shown, a server gone) and is ended, which fails its measurement.
    MeasuredProcess(const std::vector<std::string>& command, const std::vector<std::string>& env, double limit,
                    const std::string& tag, Servers servers)
        : tag_(tag + " "), servers_(servers), child_(command, env, limit) {
        reader_ = std::thread([this] {
            for (std::string line; child_.read_line(line);) {
                if (line == "measuring") {
                    start_ = sample();
                } else if (line == "measured") {
                    end_ = sample();
                } else if (line.starts_with(tag_)) {
                    result_ = line.substr(tag_.size());
                }
            }
            done_ = true;
        });
    }
    ~MeasuredProcess() { finish(); }
    MeasuredProcess(const MeasuredProcess&) = delete;
    MeasuredProcess& operator=(const MeasuredProcess&) = delete;

    bool running() const { return !done_; }
    // Waits for the process to end; its result line, or empty when it failed.
    std::string finish() {
        if (reader_.joinable()) reader_.join();
        if (!is_finished_) {
            if (!child_.finish()) result_.clear();
            is_finished_ = true;
        }
        if (!start_.taken || !end_.taken) result_.clear();
        return result_;
    }
    // The servers' part over the measured stretch, in % of a core; call after finish().
    MachineUsage servers_usage() const {
        const double wall = std::chrono::duration<double>(end_.at - start_.at).count();
        MachineUsage usage;
        usage.x_measured = servers_.x > 0;
        usage.sound_measured = servers_.sound > 0;
        if (wall > 0.0) {
            usage.x_server = 100.0 * (end_.x - start_.x) / wall;
            usage.sound_server = 100.0 * (end_.sound - start_.sound) / wall;
        }
        return usage;
    }

private:
    struct Sample {
        Clock::time_point at;
        double x = 0.0;
        double sound = 0.0;
        bool taken = false;
    };
    Sample sample() const {
        return {Clock::now(), e2e::threads_cpu_seconds(servers_.x),
                e2e::threads_cpu_seconds(servers_.sound), true};
    }

    std::string tag_;
    Servers servers_;
    Child child_;
    bool is_finished_ = false;
    std::thread reader_;
    std::atomic<bool> done_{false};
    std::string result_;
    Sample start_;
    Sample end_;
};

// Where a scenario or a floor runs: its X server, the sound server, and the environment
// that puts a program on both.
struct Stage {
    XSession& x;
    Servers servers;
    std::vector<std::string> environment;  // "NAME=value" entries
};

FloorFigures run_floor(const Stage& stage, const std::string& name, int width, int height,
                       bool fullscreen, bool present, bool stream, double seconds) {
    const std::string floor =
        (std::filesystem::path(own_executable()).parent_path() / "murkwane-startup-floor").string();
    std::vector<std::string> command = {floor, "--hold", fixed(seconds, 1), "--size", std::to_string(width),
                                        std::to_string(height)};
    if (fullscreen) command.push_back("--fullscreen");
    if (present) command.push_back("--present");
    if (stream) command.push_back("--stream");
    MeasuredProcess program(command, stage.environment, seconds + 60.0, "floor_hold", stage.servers);
    const std::string result = program.finish();
    FloorFigures f;
    f.name = name;
    f.width = width;
    f.height = height;
    f.usage = program.servers_usage();
    if (std::sscanf(result.c_str(), "%lf %lf %d", &f.usage.program, &f.seconds, &f.frames) != 3) {
        throw std::runtime_error("the floor program failed: " + name);
    }
    std::printf("floor, %s, %d x %d%s: %s; %d turns in %.1f s\n", name.c_str(), width, height,
                fullscreen ? " fullscreen" : "", usage_text(f.usage, "floor").c_str(), f.frames,
                f.seconds);
    std::fflush(stdout);
    return f;
}

ScenarioFigures run_scenario(const Stage& stage, const Scenario& scenario, const std::string& name,
                             double seconds, int presents) {
    const std::vector<std::string> command = {own_executable(), "--window-scenario", scenario.name,
                                              fixed(seconds, 1), std::to_string(presents)};
    MeasuredProcess game(command, stage.environment, seconds + 90.0, "scenario", stage.servers);
    if (!stage.x.wait_for_window(20s)) {
        throw std::runtime_error("no window for the scenario " + name);
    }
    while (game.running()) scenario.play(stage.x, seconds);
    const std::string result = game.finish();
    ScenarioFigures f;
    f.name = name;
    f.usage = game.servers_usage();
    f.machine_budget_percent = scenario.machine_budget_percent;
    f.floor_ratio_budget = scenario.floor_ratio_budget;
    f.present_budget_ms = scenario.present_budget_ms;
    if (std::sscanf(result.c_str(), "%lf %lf %d %lf %lf %lf %lf", &f.usage.program, &f.seconds,
                    &f.frames, &f.present_median_ms, &f.present_p99_ms, &f.resident_mb,
                    &f.peak_mb) != 7) {
        throw std::runtime_error("the scenario " + name + " failed");
    }
    // A starved process draws fewer frames and so spends less: the CPU time of one frame,
    // and what 60 of them a second would cost, show the work whatever the load.
    // A game whose window is away draws nothing, and has no frames to share it out among.
    const double cpu_frame_ms = f.usage.program * 10.0 * f.seconds / std::max(f.frames, 1);
    char frames[160] = "";
    if (f.frames > 1) {
        std::snprintf(frames, sizeof frames, " (%.1f a second, %.3f ms CPU each: %.2f %% at 60 a second)",
                      f.frames / f.seconds, cpu_frame_ms, cpu_frame_ms * FPS / 10.0);
    }
    std::printf("window, %s (%s): %s; the game over %.1f s, %d frames%s; window_present median "
                "%.3f ms, p99 %.3f ms; resident %.1f MB, peak %.1f MB\n",
                scenario.what, name.c_str(), usage_text(f.usage, "game").c_str(), f.seconds,
                f.frames, frames, f.present_median_ms, f.present_p99_ms, f.resident_mb, f.peak_mb);
    std::fflush(stdout);
    return f;
}

// A scenario held against its floor ("present + silent stream" in a window of that size):
// stretches of the floor and of the game taken in turn, `pairs` times over, and compared
// pair by pair. Measured one after the other, each once, the ratio moved with whatever the
// machine did in between: other work starting or ending, the sound server settling on
// another latency for its streams; a run's floor once came out a third lower than the
// run before's, and the same play 1.5 times it. Within a pair both meet the machine in much
// the same state, the order alternates (floor first, then game first) so that a steady
// drift favours neither, and the median pair's ratio is the figure. The median pair's
// floor joins `figures.floors`; its game's figures, with the presents timed after the first
// game stretch, are returned.
ScenarioFigures run_against_floor(const Stage& stage, const Scenario& scenario, const std::string& name,
                                  int width, int height, bool fullscreen, int pairs, double seconds,
                                  int presents, WindowFigures& figures) {
    struct Pair {
        FloorFigures floor;
        ScenarioFigures game;
        double ratio = 0.0;
    };
    std::vector<Pair> measured;
    const auto floor = [&] {
        return run_floor(stage, "present + silent stream", width, height, fullscreen, true, true, seconds);
    };
    for (int i = 0; i < pairs; ++i) {
        Pair pair;
        const int timed = i == 0 ? presents : 0;
        if (i % 2 == 0) {
            pair.floor = floor();
            pair.game = run_scenario(stage, scenario, name, seconds, timed);
        } else {
            pair.game = run_scenario(stage, scenario, name, seconds, timed);
            pair.floor = floor();
        }
        pair.ratio = pair.game.usage.total() / std::max(pair.floor.usage.total(), 0.01);
        std::printf("  pair %d of %d, %s against its floor: %.2f x\n", i + 1, pairs, name.c_str(), pair.ratio);
        std::fflush(stdout);
        measured.push_back(pair);
    }
    std::vector<double> ratios;
    for (const Pair& pair : measured) ratios.push_back(pair.ratio);
    const double middle = median(ratios);
    const Pair* chosen = &measured.front();
    for (const Pair& pair : measured) {
        if (pair.ratio == middle) chosen = &pair;
    }
    ScenarioFigures f = chosen->game;
    const ScenarioFigures& first = measured.front().game;
    f.present_median_ms = first.present_median_ms;
    f.present_p99_ms = first.present_p99_ms;
    for (const Pair& pair : measured) f.peak_mb = std::max(f.peak_mb, pair.game.peak_mb);
    f.pair_ratios = ratios;
    figures.floors.push_back(chosen->floor);
    f.floor = static_cast<int>(figures.floors.size()) - 1;
    return f;
}

void leave_out(WindowFigures& figures, const std::string& what) {
    figures.left_out.push_back(what);
    std::printf("real window: not measured: %s\n", what.c_str());
    std::fflush(stdout);
}

}  // namespace

void measure_real_window(bool short_run, int startups, WindowFigures& figures) {
    const double seconds = short_run ? 1.5 : 12.0;
    // Play against its floor: pairs of shorter stretches.
    const int pairs = short_run ? 1 : 3;
    const double paired_seconds = short_run ? 1.5 : 8.0;
    // The frames whose present is timed, after a scenario's (first) measured stretch.
    const int presents = short_run ? 30 : 300;
    // A player's desktop runs a sound server, and an open stream keeps it working.
    std::unique_ptr<SoundServer> sound;
    if (auto what = SoundServer::missing()) {
        leave_out(figures, "the sound server: " + *what + "; the game plays on SDL's dummy sound driver");
    } else {
        try {
            sound = std::make_unique<SoundServer>();
        } catch (const std::exception& error) {
            leave_out(figures, std::string("the sound server: ") + error.what() +
                                   "; the game plays on SDL's dummy sound driver");
        }
    }

    // The player's own display when there is one; a private server otherwise.
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<XSession> x;
    try {
        if (display && *display) {
            x = std::make_unique<XSession>(std::string(display));
        } else {
            x = std::make_unique<XSession>(1920, 1080);
        }
    } catch (const std::exception& error) {
        figures.skipped = error.what();
        std::printf("real window: not measured: %s\n", error.what());
        return;
    }
    figures.display = x->display_name();
    figures.load_before = load_average();
    const char* accelerate = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
    std::printf("real window on %s%s%s%s, sound %s, load average %.2f\n", figures.display.c_str(),
                display && *display ? "" : " (a private Xvfb)",
                accelerate ? ", SDL_FRAMEBUFFER_ACCELERATION=" : "", accelerate ? accelerate : "",
                sound ? "on a private PulseAudio (a null sink)" : "on SDL's dummy driver",
                figures.load_before);
    std::fflush(stdout);
    std::vector<std::string> environment = {"DISPLAY=" + figures.display, "SDL_VIDEODRIVER=x11"};
    if (sound) {
        environment.insert(environment.end(), sound->environment().begin(), sound->environment().end());
    } else {
        environment.push_back("SDL_AUDIODRIVER=dummy");
    }
    figures.startup = measure_startups(startups, environment,
                                       sound ? "video x11, audio pulseaudio" : "video x11, audio dummy");

    // The floors alone first (each once: in the full run only), then the game, in the same
    // session and the same minutes; play is held against its floor in pairs.
    const Stage stage{*x, {x->server_pid(), sound ? sound->pid() : -1}, environment};
    struct FloorKind {
        const char* name;
        bool present;
        bool stream;
    };
    constexpr FloorKind FLOORS[] = {{"present + silent stream", true, true},
                                    {"present only", true, false},
                                    {"silent stream only", false, true}};
    for (const FloorKind& kind : FLOORS) {
        // The one the budgets need is measured beside play, pair by pair.
        if (short_run) break;
        figures.floors.push_back(run_floor(stage, kind.name, SCREEN_WIDTH, SCREEN_HEIGHT, false,
                                           kind.present, kind.stream, seconds));
    }
    for (const Scenario& scenario : SCENARIOS) {
        if (scenario.fullscreen) continue;
        if (scenario.floor_ratio_budget > 0.0) {
            figures.scenarios.push_back(run_against_floor(stage, scenario, scenario.name, SCREEN_WIDTH,
                                                          SCREEN_HEIGHT, false, pairs, paired_seconds,
                                                          presents, figures));
        } else {
            figures.scenarios.push_back(run_scenario(stage, scenario, scenario.name, seconds, presents));
        }
    }

    // Fullscreen on screens of their own, each managed by openbox as a desktop's would be.
    if (auto what = XSession::window_manager_missing()) {
        leave_out(figures, "fullscreen play: " + *what);
    } else {
        for (const ScreenSize& size : FULLSCREEN_SIZES) {
            const std::string name =
                "fullscreen_" + std::to_string(size.width) + "x" + std::to_string(size.height);
            try {
                XSession screen(size.width, size.height);
                screen.start_window_manager();
                // The same environment on this screen's display.
                std::vector<std::string> on_display = environment;
                on_display.front() = "DISPLAY=" + screen.display_name();
                const Stage on_screen{screen, {screen.server_pid(), stage.servers.sound}, on_display};
                for (const Scenario& scenario : SCENARIOS) {
                    if (!scenario.fullscreen) continue;
                    ScenarioFigures f = run_against_floor(on_screen, scenario, name, size.width, size.height,
                                                          true, pairs, paired_seconds, presents, figures);
                    // The budgets of the present and the resident size are the commonest
                    // screen's; a larger screen needs a larger picture.
                    const bool commonest = &size == &FULLSCREEN_SIZES[0];
                    if (!commonest) f.present_budget_ms = 0.0;
                    f.counts_for_resident = commonest;
                    figures.scenarios.push_back(f);
                }
            } catch (const std::exception& error) {
                leave_out(figures, name + ": " + error.what());
            }
            if (short_run) break;
        }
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
    // The run's figures side by side, the floors first: compare within a run, since a
    // shared machine moves them all from one run to the next.
    std::printf("whole machine, %% of a core (load average %.2f to %.2f):\n"
                "  %-44s %7s %9s %13s %7s\n",
                figures.load_before, figures.load_after, "", "program", "X server", "sound server",
                "total");
    const auto row = [](const std::string& name, const MachineUsage& u) {
        std::printf("  %-44s %7.2f %9s %13s %7.2f\n", name.c_str(), u.program,
                    u.x_measured ? fixed(u.x_server, 2).c_str() : "-",
                    u.sound_measured ? fixed(u.sound_server, 2).c_str() : "-", u.total());
    };
    for (const FloorFigures& f : figures.floors) {
        row("floor: " + f.name + ", " + std::to_string(f.width) + "x" + std::to_string(f.height), f.usage);
    }
    for (const ScenarioFigures& s : figures.scenarios) row(s.name, s.usage);
    double peak = 0.0;
    for (const ScenarioFigures& s : figures.scenarios) {
        const std::string parts = " (" + parts_text(s.usage, "game") + ")";
        if (s.machine_budget_percent > 0.0) {
            b.check("window_" + s.name + "_machine_cpu", fixed(s.usage.total(), 2) + " % of a core" + parts,
                    fixed(s.machine_budget_percent, 1) + " %", s.usage.total() <= s.machine_budget_percent);
        }
        if (s.floor_ratio_budget > 0.0 && s.floor >= 0) {
            const FloorFigures& floor = figures.floors[static_cast<std::size_t>(s.floor)];
            const double ratio = s.usage.total() / std::max(floor.usage.total(), 0.01);
            // The sound server's part is much the same for both while a stream is open; what
            // the picture costs shows best without it.
            const double picture_ratio = (s.usage.program + s.usage.x_server) /
                                         std::max(floor.usage.program + floor.usage.x_server, 0.01);
            std::string pairs;
            if (s.pair_ratios.size() > 1) {
                for (const double r : s.pair_ratios) pairs += (pairs.empty() ? "" : ", ") + fixed(r, 2);
                pairs = "; the median of " + std::to_string(s.pair_ratios.size()) + " pairs, " + pairs;
            }
            b.check("window_" + s.name + "_machine_cpu",
                    fixed(ratio, 2) + " x its floor: " + fixed(s.usage.total(), 2) + " % of a core" + parts +
                        " against " + fixed(floor.usage.total(), 2) + " %; the game and the X server " +
                        fixed(picture_ratio, 2) + " x the floor's" + pairs,
                    fixed(s.floor_ratio_budget, 1) + " x", ratio <= s.floor_ratio_budget);
        }
        if (s.present_budget_ms > 0.0) {
            b.check("window_" + s.name + "_present_median", fixed(s.present_median_ms, 3) + " ms",
                    fixed(s.present_budget_ms, 1) + " ms",
                    s.present_median_ms <= s.present_budget_ms);
        }
        if (s.counts_for_resident) peak = std::max(peak, s.peak_mb);
    }
    b.check("window_resident", fixed(peak, 1) + " MB at the most", "60 MB", peak <= 60.0);
}

}  // namespace mw::bench
