// Draws and synthesises the game's asset pack.
//
//   murkwane_assetgen ASSET_DIR ICON_PNG
//   murkwane_assetgen --preview DIR
//
// The first writes every picture and sound the game looks for into ASSET_DIR and the
// package's icon to ICON_PNG; sounds are encoded with the `lame` command. The second
// writes a mock playing screen and sheets of the pictures into DIR, for looking at.

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assetgen/art.h"
#include "assetgen/sounds.h"
#include "platform/error.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"

namespace fs = std::filesystem;
using namespace mw;

namespace {

// Under −1 dBFS after decoding, with a little room for what the encoder adds.
constexpr double PEAK_CEILING_DB = -1.0;
constexpr double PEAK_TARGET_DB = -1.6;
// Every sound is levelled to the same loudness so none jumps out of the mix.
constexpr double LOUDNESS_DB = -15.0;

void save(const art::Canvas& canvas, const fs::path& path, bool opaque) {
    std::vector<Rgba> pixels = canvas.to_pixels();
    if (opaque)
        for (Rgba& p : pixels) p.a = 255;
    image_save_png(image_from_pixels(canvas.width(), canvas.height(), pixels), path.string());
    std::printf("  %s (%dx%d)\n", path.filename().c_str(), canvas.width(), canvas.height());
}

std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (char ch : path.string()) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

struct SoundJob {
    std::string name;
    std::function<synth::Buffer()> make;
    std::string lame_options;
    bool loops = false;
};

// Levels, writes, encodes and then decodes the sound again to check what the game will
// actually hear: quieter and re-encoded for as long as the decoded peak is too high.
void make_sound(const SoundJob& job, const fs::path& temp, const fs::path& out_dir) {
    synth::Buffer audio = job.make();
    synth::highpass(audio, 25.0, job.loops);
    synth::level(audio, LOUDNESS_DB, PEAK_TARGET_DB);
    const fs::path wav = temp / (job.name + ".wav");
    const fs::path mp3 = out_dir / (job.name + ".mp3");
    const fs::path back = temp / (job.name + "-decoded.wav");
    for (int attempt = 0;; ++attempt) {
        synth::write_wav(wav.string(), audio);
        run("lame --quiet --noreplaygain -m m " + job.lame_options + " " + quoted(wav) + " " + quoted(mp3));
        run("lame --quiet --decode " + quoted(mp3) + " " + quoted(back));
        const synth::Buffer decoded = synth::read_wav(back.string());
        const double peak_db = synth::to_db(synth::peak(decoded));
        if (synth::peak(decoded) < 0.01f) throw std::runtime_error(job.name + " decodes to silence");
        if (peak_db < PEAK_CEILING_DB) {
            std::printf("  %s.mp3: %.2f s, loudness %.1f dB, decoded peak %.2f dBFS, %ju bytes\n",
                        job.name.c_str(), double(audio.size()) / synth::RATE,
                        synth::to_db(synth::loudness(audio)), peak_db, std::uintmax_t(fs::file_size(mp3)));
            if (job.loops) {
                // The step across the loop point should look like any other step.
                std::vector<float> steps;
                for (std::size_t i = 1; i < decoded.size(); ++i) steps.push_back(std::abs(decoded[i] - decoded[i - 1]));
                std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
                const float seam = std::abs(decoded.front() - decoded.back());
                std::printf("    %zu samples decoded of %zu; loop seam step %.4f (99.9%% of steps below %.4f)\n",
                            decoded.size(), audio.size(), double(seam), double(steps[steps.size() * 999 / 1000]));
            }
            return;
        }
        if (attempt == 5) throw std::runtime_error(job.name + " still peaks at " + std::to_string(peak_db) + " dBFS");
        for (float& v : audio) v *= 0.94f;  // half a decibel down, and again
    }
}

void write_previews(const fs::path& dir) {
    fs::create_directories(dir);
    // A mock playing screen with the wall's seam in view at x 700.
    art::Canvas scene(1280, 720);
    const art::Canvas wall = art::draw_wall(), floor = art::draw_floor();
    for (int x = 700 - art::WALL_WIDTH; x < 1280; x += art::WALL_WIDTH) scene.paste(wall, x, 0);
    for (int x = 700 - art::FLOOR_WIDTH * 2; x < 1280; x += art::FLOOR_WIDTH) scene.paste(floor, x, 620);
    scene.paste(art::draw_computer(false), 60, 340);
    scene.paste(art::draw_desk(false), 220, 508);
    scene.paste(art::draw_computer(true), 480, 340);
    scene.paste(art::draw_desk(true), 640, 508);
    for (int f = 0; f < 4; ++f) scene.paste(art::draw_scientist(f), 880 + 100 * f, 420);
    scene.paste(art::draw_mask(), 400, 250);
    save(scene, dir / "scene.png", true);

    art::Canvas sheet(1000, 620);
    sheet.wash(art::solid(art::rgb(96, 96, 104)));
    sheet.paste(art::draw_computer(false), 10, 10);
    sheet.paste(art::draw_computer(true), 140, 10);
    sheet.paste(art::draw_desk(false), 270, 10);
    sheet.paste(art::draw_desk(true), 270, 130);
    for (int f = 0; f < 4; ++f) sheet.paste(art::draw_scientist(f), 10 + 115 * f, 300);
    sheet.paste(art::draw_mask(), 510, 10);
    sheet.paste(art::draw_icon(), 510, 80);
    sheet.paste(art::draw_floor(), 470, 400);
    save(sheet, dir / "parts.png", true);

    // The scientists four times over, with the game's head line, and the mask likewise.
    constexpr int zoom = 4;
    art::Canvas close(4 * 110 * zoom, 200 * zoom + 60 * zoom);
    close.wash(art::solid(art::rgb(24, 25, 38)));
    auto enlarge = [&](const art::Canvas& source, int ox, int oy) {
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                close.fill(art::rect(float(ox + x * zoom), float(oy + y * zoom), float(ox + (x + 1) * zoom),
                                     float(oy + (y + 1) * zoom)),
                           source.at(x, y));
    };
    for (int f = 0; f < 4; ++f) {
        enlarge(art::draw_scientist(f), f * 110 * zoom, 0);
        close.fill(art::rect(float(f * 110 * zoom), 65.f * zoom, float((f + 1) * 110 * zoom), 67.f * zoom),
                   art::rgb(255, 0, 0));
    }
    enlarge(art::draw_mask(), 0, 200 * zoom);
    save(close, dir / "close.png", true);
}

}  // namespace

int main(int argc, char** argv) {
    const bool preview = argc == 3 && std::string(argv[1]) == "--preview";
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ASSET_DIR ICON_PNG\n       %s --preview DIR\n", argv[0], argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    try {
        platform_init();
        if (preview) {
            write_previews(argv[2]);
            platform_shutdown();
            return 0;
        }
        const fs::path out_dir = argv[1], icon = argv[2];
        fs::create_directories(out_dir);
        std::printf("Pictures:\n");
        save(art::draw_wall(), out_dir / "mask science lab wall.png", true);
        save(art::draw_floor(), out_dir / "mask science lab floor.png", true);
        save(art::draw_computer(false), out_dir / "computer.png", false);
        save(art::draw_computer(true), out_dir / "computer_bad.png", false);
        save(art::draw_desk(false), out_dir / "desk.png", false);
        save(art::draw_desk(true), out_dir / "desk_bad.png", false);
        for (int f = 0; f < 4; ++f)
            save(art::draw_scientist(f), out_dir / ("char" + std::to_string(f + 1) + ".png"), false);
        save(art::draw_mask(), out_dir / "mask_tentacles.png", false);
        fs::create_directories(icon.parent_path());
        save(art::draw_icon(), icon, false);

        std::printf("Sounds:\n");
        std::string pattern = (fs::temp_directory_path() / "murkwane-sounds-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        const fs::path temp = pattern;
        const std::vector<SoundJob> jobs = {
            {"jump", synth::make_jump, "-b 96"},
            {"win", synth::make_win, "-b 96"},
            {"game_over", synth::make_game_over, "-b 96"},
            {"game_soundtrack", synth::make_soundtrack, "-V 5", true},
        };
        try {
            for (const SoundJob& job : jobs) make_sound(job, temp, out_dir);
        } catch (...) {
            fs::remove_all(temp);
            throw;
        }
        fs::remove_all(temp);
        platform_shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murkwane_assetgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
