// The game's performance budgets, measured with the shipped pack through the real Game,
// headless. Prints what it measured, then one "budget" line per budget. The figures never
// change the exit status, so a slow or busy machine cannot fail a build with them; only a
// bench that cannot run at all exits non-zero.
//
//   murkwane-bench           the full run
//   murkwane-bench --short   fewer repetitions, for CI
//   murkwane-bench --scaling only the picture scaled to screens, beside a fill of each
//
// Beside the shipped pack, the start-up and restarts among files made at every bound the
// game sets on pictures and sounds (bounded_files.cpp).
//
// Then the same game in a real X window (real_window.cpp): on DISPLAY when it is set,
// otherwise on a private Xvfb server.
//
// Times are wall-clock medians unless said otherwise. On a busy machine they grow with the
// load; the CPU times printed beside them show the work itself.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "game/game.h"
#include "bounded_files.h"
#include "busy_sound.h"
#include "measure.h"
#include "platform/files.h"
#include "platform/testing/hooks.h"
#include "real_window.h"
#include "startup.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/input.h"
#include "platform/window.h"

namespace mw::bench {
namespace {

struct Repetitions {
    int startups;  // each in a process of its own
    int fills;
    int frames_per_view;
    int resets;
    int simulated_frames;
    int paced_frames;
    int memory_resets;
};

constexpr Repetitions FULL{7, 300, 300, 200, 20000, 1200, 1000};
constexpr Repetitions SHORT{3, 50, 40, 20, 2000, 60, 50};

constexpr double FRAME_MS = 1000.0 / FPS;

// Every picture file the level's loaders look for.
constexpr const char* LEVEL_PICTURES[] = {"char1.png",    "char2.png",        "char3.png",
                                          "char4.png",    "computer.png",     "computer_bad.png",
                                          "desk.png",     "desk_bad.png"};

// Where the pointer rests while a drag is held: down and to the left of the mask.
constexpr Point AIM_POINTER{150, 650};

// How many obstacles and scientists the world pass draws with the camera at `camera_x`.
int drawn_objects(const Game& game, double camera_x) {
    int count = 0;
    for (const Obstacle& o : game.attempt().obstacles) count += o.in_view(camera_x);
    for (const NPC& npc : game.attempt().npcs) count += npc.in_view(camera_x);
    return count;
}

// The camera position, in whole pixels, at which the most is drawn (the first of equals).
double most_crowded_view(const Game& game) {
    double best_x = 0.0;
    int best = -1;
    for (int x = 0; x <= WORLD_WIDTH - SCREEN_WIDTH; ++x) {
        const int n = drawn_objects(game, x);
        if (n > best) {
            best = n;
            best_x = x;
        }
    }
    return best_x;
}

// Puts the camera at `camera_x` and the mask in the air a third of the way in, where the
// camera already looks, with its air time full: each frame then draws the same view,
// however many frames run. `dragging` adds the aiming line.
void hold_view(Game& game, double camera_x, bool dragging) {
    game.set_state(GameState::playing);
    game.attempt().camera_x = camera_x;
    Mask& mask = game.attempt().mask;
    mask.pos = Vector2{camera_x + SCREEN_WIDTH / 3, 150.0};
    mask.vel = Vector2{0.0, 0.0};
    mask.possessed_npc.reset();
    mask.air_timer = TIME_LIMIT_AIR;
    mask.is_dragging = dragging;
}

// The screens the picture is scaled to, fullscreen: the commonest first.
constexpr std::pair<int, int> SCALED_SIZES[] = {{1920, 1080}, {1366, 768}, {2560, 1440}, {3840, 2160}};

struct Scaling {
    int width = 0;
    int height = 0;
    double scale_ms = 0.0;  // CPU time, median
    double fill_ms = 0.0;   // of the same target, CPU time, median
    double read_ms = 0.0;   // of as many pixels as the picture has, CPU time, median
    // The least any scaling can cost: every source pixel read once, every target pixel
    // written once.
    double floor_ms() const { return fill_ms + read_ms; }
};

struct Figures {
    double startup_ms = 0.0;  // headless
    double fill_ms = 0.0;
    std::vector<Scaling> scaling;
    double frame_ms = 0.0;  // the worst view's median
    double reset_ms = 0.0;
    double reset_decodes = 0.0;  // pictures decoded per reset
    int level_pictures = 0;    // distinct picture files present for the level
    double simulated_us = 0.0;
    double pacing_median_ms = 0.0;
    double pacing_p99_deviation_ms = 0.0;
    // The same waits with nothing between them: how late this machine wakes a sleeper.
    double pacing_floor_p99_deviation_ms = 0.0;
    double pacing_cpu_percent = 0.0;
    double peak_mb = 0.0;
    double resident_early_mb = 0.0;
    double resident_late_mb = 0.0;
    BoundedFiles bounded;
};

void measure_fill(Game& game, const Repetitions& reps, Figures& figures) {
    std::vector<double> samples;
    for (int i = 0; i < reps.fills; ++i) {
        samples.push_back(time_ms([&] { fill(game.screen(), BG_DARK); }));
    }
    figures.fill_ms = median(samples);
    std::printf("fill %dx%d: median %.3f ms\n", game.screen().width(), game.screen().height(),
                figures.fill_ms);
}

// Reads every pixel once, as fast as the compiler can: the least a scaling spends on its
// source.
std::uint32_t read_all(const std::vector<std::uint32_t>& pixels) {
    // Sixteen pixels a step into four independent sums of wide registers, so that the loop
    // waits on memory alone.
    using Sum = std::uint32_t __attribute__((vector_size(16)));
    Sum sums[4] = {};
    const std::uint32_t* p = pixels.data();
    const std::size_t whole = pixels.size() / 16 * 16;
    for (std::size_t i = 0; i < whole; i += 16) {
        for (int k = 0; k < 4; ++k) {
            Sum v;
            std::memcpy(&v, p + i + 4 * k, sizeof v);
            sums[k] += v;
        }
    }
    const Sum all = sums[0] + sums[1] + sums[2] + sums[3];
    std::uint32_t sum = all[0] + all[1] + all[2] + all[3];
    for (std::size_t i = whole; i < pixels.size(); ++i) sum += p[i];
    return sum;
}

// The window's picture scaled onto a screen-sized picture, as fullscreen presents it, beside
// its floor: a fill of that picture, the least any drawing of the whole screen costs, and a
// read of as many pixels as the source has, which no scaling can skip and which costs more
// or less with where the machine keeps them. Thread CPU time, so that other work on the
// machine moves it less than wall time; scale, fill and read take turns, so that a change in
// the machine's state meets all three alike.
void measure_scaling(const Repetitions& reps, Figures& figures) {
    // Every pixel differs from its neighbours, as the game's picture mostly does.
    std::vector<Rgba> noise;
    std::uint32_t seed = 12345;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.push_back(Rgba{static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                             static_cast<std::uint8_t>(seed >> 8), 255});
    }
    Image picture = image_create(SCREEN_WIDTH, SCREEN_HEIGHT, false);
    blit(picture, image_from_pixels(SCREEN_WIDTH, SCREEN_HEIGHT, noise), 0, 0);
    std::vector<std::uint32_t> source_sized(noise.size());
    for (std::size_t i = 0; i < noise.size(); ++i) {
        source_sized[i] = static_cast<std::uint32_t>(noise[i].r) << 16 | noise[i].g << 8 | noise[i].b;
    }
    volatile std::uint32_t read_sink = 0;
    NearestScaler scaler;
    const int rounds = std::max(reps.fills / 2, 20);
    for (const auto& [width, height] : SCALED_SIZES) {
        Image screen = image_create(width, height, false);
        scaler.scale(picture, screen, 0, 0, width, height);  // the column map, worked out once
        std::vector<double> scales;
        std::vector<double> fills;
        std::vector<double> reads;
        for (int i = 0; i < rounds; ++i) {
            double before = thread_cpu_ms();
            scaler.scale(picture, screen, 0, 0, width, height);
            scales.push_back(thread_cpu_ms() - before);
            before = thread_cpu_ms();
            fill(screen, BG_DARK);
            fills.push_back(thread_cpu_ms() - before);
            before = thread_cpu_ms();
            read_sink = read_sink + read_all(source_sized);
            reads.push_back(thread_cpu_ms() - before);
        }
        Scaling s{width, height, median(scales), median(fills), median(reads)};
        std::printf("scale 1280x720 to %dx%d: median %.3f ms CPU, p90 %.3f ms; a fill of it %.3f ms "
                    "(%.2f x), a read of the picture's pixels %.3f ms: %.2f x the two\n",
                    width, height, s.scale_ms, quantile(scales, 0.9), s.fill_ms,
                    s.scale_ms / std::max(s.fill_ms, 1e-6), s.read_ms,
                    s.scale_ms / std::max(s.floor_ms(), 1e-6));
        figures.scaling.push_back(s);
    }
}

// One whole frame as the loop runs it in play, with a drag held: events, clear, the
// playing frame, the world pass and the present.
void measure_frames(Game& game, const Repetitions& reps, Figures& figures) {
    game.reset();
    const double crowded = most_crowded_view(game);
    const double views[] = {0.0, crowded, 6000.5, double{WORLD_WIDTH - SCREEN_WIDTH}};
    const char* names[] = {"start", "most crowded", "middle", "end"};
    std::function<Point()> real_pointer =
        std::exchange(game.seams().pointer, [] { return AIM_POINTER; });
    for (std::size_t v = 0; v < std::size(views); ++v) {
        game.reset();
        const int drawn = drawn_objects(game, views[v]);
        // The first frames after a reset fetch what is kept between frames.
        for (int i = 0; i < 3; ++i) {
            hold_view(game, views[v], true);
            game.frame();
        }
        std::vector<double> samples;
        samples.reserve(static_cast<std::size_t>(reps.frames_per_view));
        const long allocations_before = allocations();
        for (int i = 0; i < reps.frames_per_view; ++i) {
            hold_view(game, views[v], true);
            samples.push_back(time_ms([&] { game.frame(); }));
        }
        const std::string allocated =
            allocations_before < 0
                ? std::string("allocations not counted")
                : fixed(static_cast<double>(allocations() - allocations_before) /
                            reps.frames_per_view, 2) + " allocations a frame";
        const double ms = median(samples);
        figures.frame_ms = std::max(figures.frame_ms, ms);
        std::printf("frame at camera %.1f (%s, %d objects drawn): median %.3f ms, p90 %.3f ms, "
                    "%s\n",
                    views[v], names[v], drawn, ms, quantile(samples, 0.9), allocated.c_str());
    }
    game.seams().pointer = std::move(real_pointer);
}

void measure_reset(Game& game, const Repetitions& reps, Figures& figures) {
    for (const char* name : LEVEL_PICTURES) figures.level_pictures += file_exists(name) ? 1 : 0;
    std::vector<double> wall;
    std::vector<double> cpu;
    const std::uint64_t decodes_before = image_load_count();
    for (int i = 0; i < reps.resets; ++i) {
        const double cpu_before = thread_cpu_ms();
        wall.push_back(time_ms([&] { game.reset(); }));
        cpu.push_back(thread_cpu_ms() - cpu_before);
    }
    figures.reset_ms = median(wall);
    figures.reset_decodes =
        static_cast<double>(image_load_count() - decodes_before) / reps.resets;
    std::printf("reset: median %.3f ms (CPU %.3f ms), max %.3f ms; %.1f picture files decoded "
                "each time\n",
                figures.reset_ms, median(cpu), quantile(wall, 1.0), figures.reset_decodes);
}

void measure_simulation(Game& game, const Repetitions& reps, Figures& figures) {
    game.reset();
    hold_view(game, 0.0, false);
    std::vector<double> samples;
    for (int i = 0; i < reps.simulated_frames; ++i) {
        // Kept alive and in play: a dead mask would stop the simulation.
        game.attempt().mask.air_timer = TIME_LIMIT_AIR;
        samples.push_back(time_ms([&] { game.frame(false); }) * 1000.0);
        if (game.state() != GameState::playing) {
            game.reset();
            hold_view(game, 0.0, false);
        }
    }
    figures.simulated_us = median(samples);
    std::printf("simulation-only frame: median %.2f us, p99 %.2f us\n", figures.simulated_us,
                quantile(samples, 0.99));
}

// The loop's own steps, frame_wait then frame, in play, beside its floor: the same waits with
// nothing between them, so what is left there is how late this machine wakes a sleeping
// thread. The two take turns in blocks, game-floor-floor-game and so on, so that a stretch
// of noise on the machine meets both alike. The interval is measured from one wake-up to the
// next and the CPU time only inside frame_wait.
void measure_pacing(Game& game, const Repetitions& reps, Figures& figures) {
    game.reset();
    hold_view(game, 0.0, false);
    std::vector<double> intervals;
    std::vector<double> deviations;
    std::vector<double> bare_deviations;
    double waiting_cpu_ms = 0.0;
    double waiting_wall_ms = 0.0;
    FrameClock bare;
    const auto block = [&](bool with_game, int frames) {
        FrameClock& clock = with_game ? game.clock() : bare;
        Clock::time_point previous{};
        Clock::time_point first{};
        // One more than measured: the first wait only starts the clock's schedule again.
        for (int i = 0; i <= frames; ++i) {
            const double cpu_before = thread_cpu_ms();
            clock.frame_wait(FPS);
            const Clock::time_point woke = Clock::now();
            if (i == 0) {
                first = woke;
            } else {
                const double interval =
                    std::chrono::duration<double, std::milli>(woke - previous).count();
                if (with_game) {
                    waiting_cpu_ms += thread_cpu_ms() - cpu_before;
                    intervals.push_back(interval);
                    deviations.push_back(std::abs(interval - FRAME_MS));
                } else {
                    bare_deviations.push_back(std::abs(interval - FRAME_MS));
                }
            }
            previous = woke;
            if (with_game) {
                game.attempt().mask.air_timer = TIME_LIMIT_AIR;
                game.frame();
            }
        }
        if (with_game) waiting_wall_ms += std::chrono::duration<double, std::milli>(previous - first).count();
    };
    constexpr int BLOCKS = 6;  // of each
    const int frames = std::max(reps.paced_frames / BLOCKS, 1);
    for (int b = 0; b < BLOCKS; ++b) {
        const bool game_first = b % 2 == 0;
        block(game_first, frames);
        block(!game_first, frames);
    }
    figures.pacing_median_ms = median(intervals);
    figures.pacing_p99_deviation_ms = quantile(deviations, 0.99);
    figures.pacing_cpu_percent = 100.0 * waiting_cpu_ms / waiting_wall_ms;
    figures.pacing_floor_p99_deviation_ms = quantile(bare_deviations, 0.99);
    const auto over_1ms = [](const std::vector<double>& v) {
        return std::count_if(v.begin(), v.end(), [](double d) { return d > 1.0; });
    };
    std::printf("pacing over %zu frames in %d blocks: median interval %.4f ms, p99 deviation "
                "%.3f ms, max deviation %.3f ms, %td over 1 ms, CPU in frame_wait %.3f ms of "
                "%.0f ms\n",
                intervals.size(), BLOCKS, figures.pacing_median_ms,
                figures.pacing_p99_deviation_ms, quantile(deviations, 1.0), over_1ms(deviations),
                waiting_cpu_ms, waiting_wall_ms);
    std::printf("  floor, the same waits with no frame between them, in blocks between the "
                "game's: p99 deviation %.3f ms, max %.3f ms, %td over 1 ms\n",
                figures.pacing_floor_p99_deviation_ms, quantile(bare_deviations, 1.0),
                over_1ms(bare_deviations));
}

void measure_memory(Game& game, const Repetitions& reps, Figures& figures) {
    const int early = 10;
    for (int i = 1; i <= reps.memory_resets; ++i) {
        game.reset();
        if (i == early) figures.resident_early_mb = resident_mb();
    }
    figures.resident_late_mb = resident_mb();
    figures.peak_mb = peak_resident_mb();
    std::printf("resident: %.2f MB after %d resets, %.2f MB after %d; peak of the whole run "
                "%.2f MB\n",
                figures.resident_early_mb, early, figures.resident_late_mb, reps.memory_resets,
                figures.peak_mb);
}

void report_scaling(const Figures& f, Budgets& b) {
    for (const Scaling& s : f.scaling) {
        const double ratio = s.scale_ms / std::max(s.floor_ms(), 1e-6);
        b.check("scale_" + std::to_string(s.width) + "x" + std::to_string(s.height),
                fixed(ratio, 2) + " x a fill of the screen and a read of the picture (" +
                    fixed(s.scale_ms, 3) + " ms / " + fixed(s.fill_ms, 3) + " + " +
                    fixed(s.read_ms, 3) + " ms CPU)",
                "1.5 x", ratio <= 1.5);
    }
}

void report_pacing(const Figures& f, Budgets& b) {
    const double off = std::abs(f.pacing_median_ms - FRAME_MS);
    b.check("pacing_median",
            fixed(f.pacing_median_ms, 4) + " ms, " + fixed(off, 4) + " ms off 16.667",
            "0.05 ms off", off <= 0.05);
    // Held against its floor: no loop that sleeps between frames wakes sooner than the
    // machine wakes a thread with nothing else to do.
    b.check("pacing_p99_deviation",
            fixed(f.pacing_p99_deviation_ms, 3) + " ms, its floor " +
                fixed(f.pacing_floor_p99_deviation_ms, 3) + " ms",
            "0.5 ms above the floor",
            f.pacing_p99_deviation_ms <= f.pacing_floor_p99_deviation_ms + 0.5);
    b.check("pacing_cpu", fixed(f.pacing_cpu_percent, 3) + " % of a core", "2 %",
            f.pacing_cpu_percent <= 2.0);
}

void report(const Figures& f, const Repetitions& reps, const WindowFigures& window, bool short_run) {
    Budgets b;
    const double frame_ratio = f.frame_ms / f.fill_ms;
    b.check("frame",
            fixed(frame_ratio, 2) + " x the window fill (" + fixed(f.frame_ms, 3) + " ms / " +
                fixed(f.fill_ms, 3) + " ms)",
            "4 x", frame_ratio <= 4.0);
    report_scaling(f, b);
    b.check("reset", fixed(f.reset_ms, 3) + " ms", "4 ms", f.reset_ms <= 4.0);
    b.check("reset_decodes",
            fixed(f.reset_decodes, 1) + " files decoded per reset, " +
                std::to_string(f.level_pictures) + " distinct",
            std::to_string(f.level_pictures),
            f.reset_decodes <= static_cast<double>(f.level_pictures));
    b.check("startup", fixed(f.startup_ms, 1) + " ms", "150 ms", f.startup_ms <= 150.0);
    b.check("simulation_frame", fixed(f.simulated_us, 2) + " us", "20 us",
            f.simulated_us <= 20.0);
    report_pacing(f, b);
    b.check("peak_memory", fixed(f.peak_mb, 1) + " MB", "80 MB", f.peak_mb <= 80.0);
    const double growth = f.resident_late_mb - f.resident_early_mb;
    b.check("memory_over_resets",
            fixed(growth, 2) + " MB grown from 10 to " + std::to_string(reps.memory_resets) +
                " resets",
            "1 MB", growth <= 1.0);
    report_bounded_files(f.bounded, b);
    report_real_window(window, b);
    measure_busy_sound(short_run, b);
    std::printf("%d of the budgets failed\n", b.failures());
}

}  // namespace
}  // namespace mw::bench

int main(int argc, char** argv) {
    using namespace mw::bench;
    bool short_run = false;
    bool one_startup = false;
    bool scaling_only = false;
    bool pacing_only = false;
    bool busy_sound_only = false;
    std::string busy_child_dir;
    std::string busy_child_requests;
    double busy_floor_seconds = 0.0;
    std::string scenario;
    double scenario_seconds = 0.0;
    int scenario_presents = 0;
    const char* bounded_files_dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) {
            short_run = true;
        } else if (std::strcmp(argv[i], "--scaling") == 0) {
            scaling_only = true;
        } else if (std::strcmp(argv[i], "--pacing") == 0) {
            pacing_only = true;
        } else if (std::strcmp(argv[i], "--busy-sound") == 0) {
            busy_sound_only = true;
        } else if (std::strcmp(argv[i], "--busy-sound-child") == 0 && i + 2 < argc) {
            // ... or to be the game whose sound is recorded on a busy machine
            busy_child_dir = argv[i + 1];
            busy_child_requests = argv[i + 2];
            i += 2;
        } else if (std::strcmp(argv[i], "--busy-sound-floor-child") == 0 && i + 1 < argc) {
            busy_floor_seconds = std::atof(argv[++i]);  // ... or to be its floor
        } else if (std::strcmp(argv[i], "--startup-once") == 0) {
            one_startup = true;  // the bench starting itself to time a start-up
        } else if (std::strcmp(argv[i], "--bounded-files-once") == 0 && i + 1 < argc) {
            bounded_files_dir = argv[++i];  // ... or to time one among files at their bounds
        } else if (std::strcmp(argv[i], "--window-scenario") == 0 && i + 3 < argc) {
            // ... or to be the game in a real window while it plays the player
            scenario = argv[i + 1];
            scenario_seconds = std::atof(argv[i + 2]);
            scenario_presents = std::atoi(argv[i + 3]);
            i += 3;
        } else {
            std::fprintf(stderr, "usage: murkwane-bench [--short | --scaling | --pacing | --busy-sound]\n");
            return 2;
        }
    }
    // The bench itself ends on Ctrl+C or SIGTERM, and what it has started ends with it (each
    // is bound to it: e2e::fork_bound); the copies of it that are the game keep the game's
    // way of taking those signals as a quit.
    const bool is_game = one_startup || bounded_files_dir || !scenario.empty() || !busy_child_dir.empty() ||
                         busy_floor_seconds > 0.0;
    if (!is_game) mw::leave_signals_to_the_system();
    // Headless unless told otherwise, and beside the pack, as the game itself runs.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    mw::set_working_directory_to_executable();
    const Repetitions& reps = short_run ? SHORT : FULL;

    try {
        if (one_startup) return startup_once();
        if (bounded_files_dir) return bounded_files_once(bounded_files_dir);
        if (!scenario.empty()) return window_scenario_child(scenario, scenario_seconds, scenario_presents);
        if (!busy_child_dir.empty()) return busy_sound_child(busy_child_dir, busy_child_requests);
        if (busy_floor_seconds > 0.0) return busy_sound_floor_child(busy_floor_seconds);
        if (busy_sound_only) {
            Budgets b;
            measure_busy_sound(short_run, b);
            return b.failures() == 0 ? 0 : 1;
        }
        if (scaling_only) {
            mw::platform_init();
            Figures figures;
            measure_scaling(reps, figures);
            Budgets b;
            report_scaling(figures, b);
            mw::platform_shutdown();
            return 0;
        }
        if (pacing_only) {
            Figures figures;
            auto game = std::make_unique<mw::Game>();
            measure_pacing(*game, reps, figures);
            Budgets b;
            report_pacing(figures, b);
            game.reset();
            mw::platform_shutdown();
            return 0;
        }
        std::printf("murkwane-bench%s: video %s, audio %s, load average %.2f\n",
                    short_run ? " --short" : "", std::getenv("SDL_VIDEODRIVER"),
                    std::getenv("SDL_AUDIODRIVER"), load_average());
        Figures figures;
        figures.startup_ms =
            measure_startups(reps.startups, {}, std::string("video ") +
                                                    std::getenv("SDL_VIDEODRIVER"))
                .game_ms;
        figures.bounded = measure_bounded_files(reps.startups);
        auto game = std::make_unique<mw::Game>();
        measure_fill(*game, reps, figures);
        measure_scaling(reps, figures);
        measure_frames(*game, reps, figures);
        measure_reset(*game, reps, figures);
        measure_simulation(*game, reps, figures);
        measure_pacing(*game, reps, figures);
        measure_memory(*game, reps, figures);
        std::printf("load average at the end %.2f\n", load_average());
        WindowFigures window;
        measure_real_window(short_run, reps.startups, window);
        report(figures, reps, window, short_run);
        game.reset();
        mw::platform_shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murkwane-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
