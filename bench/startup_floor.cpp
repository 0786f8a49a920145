// The floor under the game: the least any game has to do, through the same platform layer.
//
// Without arguments, the floor under the start-up: starts the platform, opens the game's
// window and the sound device, presents the blank window once and prints
//   floor_ms PLATFORM_AND_WINDOW AUDIO FIRST_FRAME TOTAL CPU
// in milliseconds from the start of main. The bench starts it as often as it starts the
// game, under the same drivers.
//
// With --hold SECONDS, the floor under a game that is running, for the bench's real window:
// for that long it presents a window filled with one colour 60 times a second (--present),
// keeps the sound device open and so a stream of silence flowing (--stream), or both;
// --size WIDTH HEIGHT gives the window another size and --fullscreen makes it cover the
// screen, as a game does that draws at the screen's own size. Without --present it opens
// no window. Half a second to settle first, then it prints "measuring", holds, prints
// "measured" and
//   floor_hold CPU_PERCENT SECONDS TURNS
// as the game's side of a bench scenario marks its own measuring, so the bench reads the
// servers' CPU time over the same stretch for both.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int startup_floor() {
    const double start = now_ms();
    const double cpu_start = process_cpu_ms();
    {
        mw::platform_init();
        mw::Window window = mw::window_open(mw::SCREEN_WIDTH, mw::SCREEN_HEIGHT);
        const double window_ms = now_ms();
        mw::AudioDevice audio = mw::audio_open();
        const double audio_ms = now_ms();
        mw::window_present(window);
        const double frame_ms = now_ms();
        std::printf("floor_ms %.3f %.3f %.3f %.3f %.3f\n", window_ms - start,
                    audio_ms - window_ms, frame_ms - audio_ms, frame_ms - start,
                    process_cpu_ms() - cpu_start);
        std::fflush(stdout);
    }
    mw::platform_shutdown();
    return 0;
}

struct Hold {
    double seconds = 0.0;
    int width = mw::SCREEN_WIDTH;
    int height = mw::SCREEN_HEIGHT;
    bool fullscreen = false;
    bool present = false;
    bool stream = false;
};

int hold(const Hold& h) {
    {
        mw::platform_init();
        // Only a program that presents needs a window; one that keeps a stream open needs
        // nothing but the device.
        std::optional<mw::Window> window;
        if (h.present) {
            window = mw::window_open(h.width, h.height);
            if (h.fullscreen) mw::window_toggle_fullscreen(*window);
        }
        std::optional<mw::AudioDevice> audio;
        if (h.stream) {
            // The game's sound layer closes a silent stream a moment after its last sound;
            // the floor's stream must stay open, silence and all, as a device that is
            // simply left open does, and as the game's is in play.
            audio = mw::audio_open();
            mw::audio_keep_open(true);
        }
        mw::FrameClock clock;
        std::vector<mw::Event> events;
        int turns = 0;
        // One turn: the events a window is sent must be taken, or they pile up in the
        // server and the client; then a fill and a present.
        const auto turn = [&] {
            if (!window) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } else {
                clock.frame_wait(mw::FPS);
                events.clear();
                mw::events_poll(events);
                mw::window_sync(*window);
                mw::fill(window->surface(), mw::Color{40, 40, 48});
                mw::window_present(*window);
            }
            ++turns;
        };
        const double settle_until = now_ms() + 500.0;
        while (now_ms() < settle_until) turn();
        std::printf("measuring\n");
        std::fflush(stdout);
        const double cpu_start = process_cpu_ms();
        const double start = now_ms();
        turns = 0;
        while (now_ms() - start < h.seconds * 1000.0) turn();
        const double wall_ms = now_ms() - start;
        const double cpu_ms = process_cpu_ms() - cpu_start;
        std::printf("measured\nfloor_hold %.4f %.3f %d\n", 100.0 * cpu_ms / wall_ms, wall_ms / 1000.0,
                    turns);
        std::fflush(stdout);
    }
    mw::platform_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 1) return startup_floor();
        Hold h;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
                h.seconds = std::atof(argv[++i]);
            } else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
                h.width = std::atoi(argv[++i]);
                h.height = std::atoi(argv[++i]);
            } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
                h.fullscreen = true;
            } else if (std::strcmp(argv[i], "--present") == 0) {
                h.present = true;
            } else if (std::strcmp(argv[i], "--stream") == 0) {
                h.stream = true;
            } else {
                h.seconds = 0.0;
                break;
            }
        }
        if (!(h.seconds > 0.0) || h.width <= 0 || h.height <= 0) {
            std::fprintf(stderr, "usage: murkwane-startup-floor [--hold SECONDS [--size WIDTH HEIGHT] "
                                 "[--fullscreen] [--present] [--stream]]\n");
            return 2;
        }
        return hold(h);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murkwane-startup-floor: %s\n", error.what());
        return 1;
    }
}
