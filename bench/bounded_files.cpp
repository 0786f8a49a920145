#include "bounded_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "game/game.h"
#include "hostile/bombs.h"
#include "platform/audio.h"
#include "platform/image.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"

namespace mw::bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* PICTURES[] = {"mask science lab wall.png", "mask science lab floor.png",
                                    "computer.png", "computer_bad.png", "desk.png",
                                    "desk_bad.png", "char1.png", "char2.png", "char3.png",
                                    "char4.png", "mask_tentacles.png"};
constexpr int RESTARTS = 5;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG of the most pixels the game takes, half of them noise so that the decoder has work,
// made exactly as large as the game takes by a private chunk before its end.
std::string picture_at_bound(const fs::path& scratch) {
    const int side = 2048;
    static_assert(std::uint64_t{2048} * 2048 == PICTURE_MAX_PIXELS);
    std::mt19937 random(15);
    std::vector<Rgba> pixels(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto x = static_cast<std::uint8_t>(i % side);
        pixels[i] = Rgba{x, static_cast<std::uint8_t>(i / side), i % 2 ? static_cast<std::uint8_t>(random()) : x,
                         static_cast<std::uint8_t>(128 + x / 2)};
    }
    image_save_png(image_from_pixels(side, side, pixels), scratch.string());
    std::string png = read_file(scratch);
    fs::remove(scratch);
    const std::size_t end = png.size() - 12;  // IEND: empty, twelve bytes
    if (png.size() + 12 > PICTURE_MAX_FILE_BYTES) throw std::runtime_error("the picture came out too large");
    const std::string pad = bombs::png_chunk("zzZz", std::string(PICTURE_MAX_FILE_BYTES - png.size() - 12, 'z'));
    return png.substr(0, end) + pad + png.substr(end);
}

// A tag of `size` bytes in all, as MP3 files start with.
std::string id3_tag(std::size_t size) {
    const std::size_t body = size - 10;
    std::string tag("ID3\x04\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((body >> shift) & 0x7F);
    return tag + std::string(body, '\0');
}

// Every file the game reads, each at its bound: the largest picture it decodes, an
// effect as long and as large as it takes, one too long by far, and an hour-long
// soundtrack in a 100 GB file.
void make_files(const fs::path& dir) {
    const std::string picture = picture_at_bound(dir / "scratch.png");
    for (const char* name : PICTURES) write_file(dir / name, picture);
    const std::string sound = bombs::mp3_silence(EFFECT_MAX_SECONDS - 0.1);
    const std::string effect = id3_tag(EFFECT_MAX_FILE_BYTES - sound.size()) + sound;
    write_file(dir / "jump.mp3", effect);
    write_file(dir / "game_over.mp3", effect);
    write_file(dir / "win.mp3", bombs::mp3_silence(EFFECT_MAX_FILE_BYTES / 72 * 0.072));
    bombs::write_sparse((dir / "game_soundtrack.mp3").string(), bombs::mp3_silence(3600.0),
                        std::uint64_t{100} << 30);
}

// The slowest of a few restarts: the reset R asks for and the frame that shows it.
double slowest_restart(Game& game) {
    double slowest = 0.0;
    for (int i = 0; i < RESTARTS; ++i) {
        slowest = std::max(slowest, time_ms([&] {
                               game.reset();
                               game.frame();
                           }));
    }
    return slowest;
}

}  // namespace

int bounded_files_once(const char* directory) {
    if (chdir(directory) != 0) return 1;
    const Clock::time_point start = Clock::now();
    const double cpu_start = process_cpu_ms();
    {
        Game game;
        game.frame();
        const double ms = ms_since(start);
        const double cpu = process_cpu_ms() - cpu_start;
        const double peak = peak_resident_mb();
        const double restart = slowest_restart(game);
        // A player presses R seconds after start-up; by then the files have settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        const double settled = slowest_restart(game);
        const StartupSteps& s = game.startup_steps();
        std::printf("bounded_ms %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", ms, cpu, s.sound_manager,
                    s.backdrop, s.first_reset, peak, restart, settled);
        std::fflush(stdout);
    }
    platform_shutdown();
    return 0;
}

BoundedFiles measure_bounded_files(int count) {
    const std::string self = own_executable();
    if (self.empty()) throw std::runtime_error("cannot find this program to start it again");
    std::string pattern = (fs::temp_directory_path() / "murkwane-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory for the files");
    const fs::path dir = pattern;
    std::vector<std::vector<double>> runs;
    try {
        // Made in a child of its own, so that the pictures it builds in memory leave no mark
        // on this process's peak.
        const pid_t maker = e2e::fork_bound();
        if (maker == 0) {
            try {
                make_files(dir);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "murkwane-bench: %s\n", error.what());
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        if (waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("cannot make the files at their bounds");
        }
        for (int i = 0; i < count; ++i) {
            runs.push_back(numbers_from({self, "--bounded-files-once", dir.string()}, {}, "bounded_ms"));
        }
    } catch (...) {
        fs::remove_all(dir);
        throw;
    }
    fs::remove_all(dir);
    BoundedFiles f;
    f.processes = count;
    double* const fields[] = {&f.startup_ms, &f.startup_cpu_ms, &f.sound_manager_ms, &f.backdrop_ms,
                              &f.first_reset_ms, &f.peak_mb, &f.restart_ms, &f.settled_restart_ms};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = median_of(runs, i);
    std::printf("every file at its bound (%d processes): start-up median %.1f ms (CPU %.1f ms; "
                "sound manager %.1f, backdrop %.1f, first reset %.1f ms), peak resident %.1f MB; "
                "slowest restart %.2f ms just after start-up, %.3f ms once the files settled\n",
                count, f.startup_ms, f.startup_cpu_ms, f.sound_manager_ms, f.backdrop_ms,
                f.first_reset_ms, f.peak_mb, f.restart_ms, f.settled_restart_ms);
    std::fflush(stdout);
    return f;
}

void report_bounded_files(const BoundedFiles& f, Budgets& b) {
    b.check("bounded_files_startup", fixed(f.startup_ms, 1) + " ms to the first frame", "3000 ms",
            f.startup_ms <= 3000.0);
    b.check("bounded_files_memory", fixed(f.peak_mb, 1) + " MB resident", "300 MB", f.peak_mb <= 300.0);
    b.check("bounded_files_restart", fixed(std::max(f.restart_ms, f.settled_restart_ms), 2) + " ms",
            "100 ms", std::max(f.restart_ms, f.settled_restart_ms) <= 100.0);
}

}  // namespace mw::bench
