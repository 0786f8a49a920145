// The floor under the game's start-up: only what every game has to do before its first
// frame, through the same platform layer. Starts the platform, opens the game's window and
// the sound device, presents the blank window once and prints
//   floor_ms PLATFORM_AND_WINDOW AUDIO FIRST_FRAME TOTAL CPU
// in milliseconds from the start of main. The bench starts it as often as it starts the
// game, under the same drivers.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

#include "core/constants.h"
#include "platform/audio.h"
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

}  // namespace

int main() {
    try {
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
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murkwane-startup-floor: %s\n", error.what());
        return 1;
    }
    return 0;
}
