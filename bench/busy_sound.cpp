// Sound on a busy machine. A player's machine is often busy beside the game (a build, a
// browser, a video call), and what they hear is what reaches the sound server's sink: a
// gap inside a sound is a stutter, an effect late from its request a jump out of step
// with the picture. So the game plays a minute of flings in a real window, with a private
// PulseAudio, beside two processes that keep both cores busy, and the sink is recorded by
// a recorder started before the load, whose server-side buffer holds far more than the
// run, so that the recording itself loses nothing. Twice: with a soundtrack (a steady
// tone, so that any silence inside it is a gap) and with the effects alone.
//
// The game's process is a copy of this program that runs the game's own loop and writes
// down the moment of each "jump" it asks for; the effect is told in the recording by its
// pitch (660 Hz, against the soundtrack's 440 Hz).
//
// The floor beside it: a program that does nothing but open the device as the game does
// (SDL, the same buffers, the same stream buffer at the server) and fill it with the same
// steady tone, to the same server beside the same load. What the floor loses at the sink is
// the machine's and the sound server's, not the game's.

#include "busy_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_manager.h"
#include "game/game.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"

#if MURKWANE_BENCH_REAL_WINDOW
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/sound_server.h"
#include "e2e/x_session.h"
#endif

namespace mw::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int busy_sound_floor_child(double seconds) {
    play_steady_tone(seconds, 440.0);
    return 0;
}

int busy_sound_child(const std::string& dir, const std::string& requests_file) {
    fs::current_path(dir);
    {
        Game game;
        std::vector<long long> requests;
        game.sounds().on_request = [&](const std::string& request) {
            if (request == "play:jump") {
                requests.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       Clock::now().time_since_epoch()).count());
            }
        };
        while (game.step()) {
        }
        std::ofstream out(requests_file);
        for (const long long at : requests) out << at << '\n';
    }
    platform_shutdown();
    return 0;
}

#if MURKWANE_BENCH_REAL_WINDOW

namespace {

using e2e::SinkRecorder;
using e2e::SoundServer;
using e2e::XSession;

constexpr int RATE = SinkRecorder::kRate;
constexpr double JUMP_HZ = 660.0;

// Two processes that keep both cores busy, as other work on the player's machine does.
// Bound to the bench, they end with it however it ends.
class Load final {
public:
    Load() {
        for (pid_t& pid : pids_) {
            pid = e2e::fork_bound();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
        }
    }
    ~Load() {
        for (const pid_t pid : pids_) {
            if (pid <= 0) continue;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    pid_t pids_[2] = {-1, -1};
};

// The strength of `hz` over `count` frames of the left channel from `first`, Hann-windowed
// (Goertzel): about a quarter of the count times the amplitude of a tone filling them.
double tone_strength(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count,
                     double hz) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / RATE);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count));
        const double s0 = hann * samples[(first + i) * 2] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

struct Heard {
    std::vector<double> delays_ms;  // each jump asked for, from its request to the sink
    int unheard = 0;
    int gaps = 0;  // silences of 1 ms or more inside a sound
    double longest_gap_ms = 0.0;
    std::vector<double> latencies_ms;  // the stream's own, as the server reports it
};

// The jumps' onsets: where the window's centre is when the jump's pitch passes half its
// full strength, after at least 100 ms without it.
std::vector<Clock::time_point> jump_onsets(const SinkRecorder& recorder,
                                           const std::vector<std::int16_t>& samples) {
    constexpr std::size_t WINDOW = 512;
    constexpr std::size_t HOP = 32;
    // The fixture's jump is at 0.6 of full scale.
    const double half_strength = 0.5 * 0.6 * 32767.0 * WINDOW / 4.0;
    std::vector<Clock::time_point> onsets;
    const std::size_t frames = samples.size() / 2;
    std::size_t last_strong = 0;
    bool ever = false;
    for (std::size_t first = 0; first + WINDOW <= frames; first += HOP) {
        if (tone_strength(samples, first, WINDOW, JUMP_HZ) < half_strength) continue;
        if (!ever || first - last_strong >= RATE / 10) onsets.push_back(recorder.frame_time(first + WINDOW / 2));
        last_strong = first;
        ever = true;
    }
    return onsets;
}

// Silences of a millisecond or more between the first and the last sound of a stretch
// that sounds throughout (the soundtrack), or inside each effect (sounds closer than
// 400 ms counted as one).
void count_gaps(const std::vector<std::int16_t>& samples, bool throughout, Heard& heard) {
    const std::size_t frames = samples.size() / 2;
    const auto loud = [&](std::size_t f) { return std::abs(samples[f * 2]) > 64 || std::abs(samples[f * 2 + 1]) > 64; };
    std::size_t first_loud = frames;
    std::size_t last_loud = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (!loud(f)) continue;
        first_loud = std::min(first_loud, f);
        last_loud = f;
    }
    std::size_t quiet = 0;
    std::size_t sound_start = 0;
    bool in_sound = false;
    for (std::size_t f = first_loud; f <= last_loud && f < frames; ++f) {
        if (!loud(f)) {
            ++quiet;
            continue;
        }
        const bool new_sound = !throughout && (!in_sound || (quiet >= RATE / 10 && f - sound_start > RATE * 4 / 10));
        if (new_sound) {
            sound_start = f;
            in_sound = true;
        } else if (quiet >= RATE / 1000) {
            ++heard.gaps;
            heard.longest_gap_ms = std::max(heard.longest_gap_ms, 1000.0 * static_cast<double>(quiet) / RATE);
        }
        quiet = 0;
    }
}

// The game's stream's latency as the server reports it: its buffer and the sink's.
std::optional<double> stream_latency_ms(const SoundServer& server) {
    const auto listed = server.run_client({"pactl", "list", "sink-inputs"});
    if (!listed) return std::nullopt;
    double total = 0.0;
    int found = 0;
    for (const char* field : {"Buffer Latency: ", "Sink Latency: "}) {
        const std::size_t at = listed->find(field);
        if (at == std::string::npos) continue;
        total += std::atof(listed->c_str() + at + std::strlen(field)) / 1000.0;
        ++found;
    }
    if (found != 2) return std::nullopt;
    return total;
}

Heard play_busy(const SoundServer& server, bool with_soundtrack, double seconds) {
    const fs::path dir = fs::temp_directory_path() / ("murkwane-busy-sound-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(MURKWANE_TEST_DATA_DIR) / "jump.mp3", dir / "jump.mp3");
    // tests/data/steady_tone.mp3 is one second of 440 Hz, which loops without a seam: its
    // encoder's delay and padding are in its LAME tag, and the decoder leaves them out.
    //   (one second of 0.6 * sin(2 pi 440 t) as 16-bit mono at 44.1 kHz, raw)
    //   lame -r -s 44.1 --bitwidth 16 --signed --little-endian -m m -b 64 --resample 44.1
    //        --noreplaygain tone.raw steady_tone.mp3
    if (with_soundtrack) {
        fs::copy_file(fs::path(MURKWANE_TEST_DATA_DIR) / "steady_tone.mp3", dir / "game_soundtrack.mp3");
    }
    const fs::path requests_file = dir / "requests.txt";
    const fs::path launcher = dir / "game";
    {
        std::ofstream script(launcher);
        script << "#!/bin/sh\nexec '" << own_executable() << "' --busy-sound-child '" << dir.string()
               << "' '" << requests_file.string() << "'\n";
    }
    fs::permissions(launcher, fs::perms::owner_all);

    // The recorder first, then the load, then the game.
    SinkRecorder recorder(server);
    Load load;
    XSession x;
    x.launch(launcher.string(), server.environment());
    const std::string failed = x.start_play(60s);
    if (!failed.empty()) throw std::runtime_error("the game did not start to play: " + failed);
    Heard heard;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        x.key_tap(XK_r);
        x.fling_left(1.0, 0, 150ms);
        if (const auto latency = stream_latency_ms(server)) heard.latencies_ms.push_back(*latency);
        std::this_thread::sleep_for(1200ms);
    }
    recorder.wait_until_recorded(Clock::now() + 1s, 30s);
    x.close_window();
    if (x.wait_exit(30s) != 0) throw std::runtime_error("the game did not end cleanly");

    std::vector<Clock::time_point> requests;
    std::ifstream in(requests_file);
    for (long long at = 0; in >> at;) requests.push_back(Clock::time_point(std::chrono::nanoseconds(at)));
    fs::remove_all(dir);

    const std::vector<std::int16_t> samples = recorder.samples();
    const std::vector<Clock::time_point> onsets = jump_onsets(recorder, samples);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // The first onset after the request and before the next one; a window's half of
        // leeway before it, as the window's centre stands for the onset.
        const Clock::time_point from = requests[i] - 6ms;
        const Clock::time_point until = i + 1 < requests.size() ? requests[i + 1] : Clock::time_point::max();
        const auto found = std::find_if(onsets.begin(), onsets.end(),
                                        [&](Clock::time_point t) { return t >= from && t < until; });
        if (found == onsets.end()) {
            ++heard.unheard;
        } else {
            heard.delays_ms.push_back(std::chrono::duration<double, std::milli>(*found - requests[i]).count());
        }
    }
    count_gaps(samples, with_soundtrack, heard);
    return heard;
}

// The floor: the least a program can do to sound without a break, recorded as the game is.
Heard floor_busy(const SoundServer& server, double seconds) {
    SinkRecorder recorder(server);
    Load load;
    Child floor({own_executable(), "--busy-sound-floor-child", std::to_string(seconds)}, server.environment());
    const bool floor_ran = floor.finish();
    recorder.wait_until_recorded(Clock::now() + 500ms, 30s);
    if (!floor_ran) throw std::runtime_error("the floor failed");
    Heard heard;
    count_gaps(recorder.samples(), true, heard);
    return heard;
}

}  // namespace

void measure_busy_sound(bool short_run, Budgets& b) {
    if (auto missing = SoundServer::missing()) {
        std::printf("sound on a busy machine: left out, %s\n", missing->c_str());
        return;
    }
    const double seconds = short_run ? 8.0 : 60.0;
    {
        SoundServer server;
        const double load_before = load_average();
        const Heard h = floor_busy(server, seconds);
        std::printf("sound on a busy machine, the floor (a steady tone through SDL alone, the device "
                    "opened as the game opens it): %.0f s beside two busy processes (load average %.2f "
                    "to %.2f); %d gaps (longest %.1f ms)\n",
                    seconds, load_before, load_average(), h.gaps, h.longest_gap_ms);
        std::fflush(stdout);
    }
    for (const bool with_soundtrack : {true, false}) {
        const char* name = with_soundtrack ? "busy_sound_with_soundtrack" : "busy_sound_effects_only";
        SoundServer server;
        const double load_before = load_average();
        const Heard h = play_busy(server, with_soundtrack, seconds);
        const double worst = h.delays_ms.empty() ? 0.0 : *std::max_element(h.delays_ms.begin(), h.delays_ms.end());
        const double middle = h.delays_ms.empty() ? 0.0 : median(h.delays_ms);
        const double latency = h.latencies_ms.empty() ? 0.0 : median(h.latencies_ms);
        std::printf("sound on a busy machine, %s: %.0f s of flings beside two busy processes (load "
                    "average %.2f to %.2f); %zu jumps heard, %d not; from request to sink: median "
                    "%.1f ms, worst %.1f ms; %d gaps inside sounds (longest %.1f ms); the stream's "
                    "latency at the server, median %.1f ms\n",
                    with_soundtrack ? "with the soundtrack" : "effects only", seconds, load_before,
                    load_average(), h.delays_ms.size(), h.unheard, middle, worst, h.gaps,
                    h.longest_gap_ms, latency);
        std::fflush(stdout);
        b.check(std::string(name) + "_gaps", std::to_string(h.gaps) + " gaps", "0", h.gaps == 0);
        b.check(std::string(name) + "_delay",
                "median " + fixed(middle, 1) + " ms, worst " + fixed(worst, 1) + " ms, " +
                    std::to_string(h.unheard) + " unheard",
                "50 ms, every jump heard", h.unheard == 0 && !h.delays_ms.empty() && worst <= 50.0);
        b.check(std::string(name) + "_latency", fixed(latency, 1) + " ms", "30 ms", latency <= 30.0);
    }
}

#else

void measure_busy_sound(bool, Budgets&) {
    std::printf("sound on a busy machine: left out, the bench was built without the X libraries\n");
}

#endif

}  // namespace mw::bench
