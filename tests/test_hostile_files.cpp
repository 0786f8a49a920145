// Hostile asset files: every picture and sound name the game reads, filled with broken,
// strange or enormous files, while the real game plays through its states headless.
// Nothing may crash, hang or swell; pictures fall back quietly, and the console carries
// the sound manager's lines and nothing else.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "hostile/bombs.h"
#include "platform/audio.h"
#include "platform/error.h"
#include "platform/image.h"
#include "platform/testing/hooks.h"
#include "support/fixtures.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::GameTest;

// PngSuite and the malformed MP3 streams, kept in the repository under tests/corpus/.
const fs::path CORPUS_DIR = MURKWANE_CORPUS_DIR;
const fs::path DATA_DIR = MURKWANE_TEST_DATA_DIR;

constexpr long PEAK_RSS_LIMIT_KB = 200L * 1024;

const std::vector<std::string> PICTURE_NAMES = {
    "mask science lab wall.png", "mask science lab floor.png", "computer.png",
    "computer_bad.png",          "desk.png",                   "desk_bad.png",
    "char1.png",                 "char2.png",                  "char3.png",
    "char4.png",                 "mask_tentacles.png"};
const std::vector<std::string> EFFECT_FILES = {"jump.mp3", "win.mp3", "game_over.mp3"};
constexpr const char* SOUNDTRACK = "game_soundtrack.mp3";

// ---- Making the hostile files ------------------------------------------------------------

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using bombs::be32;
using bombs::png_chunk;

// A well-formed PNG, every CRC right, whose header claims 100,000 x 100,000 RGBA pixels:
// only a size check before decoding keeps the decoder from asking for 40 GB.
std::string huge_header_png() {
    std::string ihdr = be32(100000) + be32(100000);
    ihdr += std::string{8, 6, 0, 0, 0};
    // An empty zlib stream (one stored block): valid, just far too short.
    const std::string idat{'\x78', '\x01', '\x01', '\x00', '\x00', '\xff', '\xff',
                           '\x00', '\x00', '\x00', '\x01'};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

// A whole, valid PNG of one-bit pixels, all black: rows that compress to almost nothing.
std::string one_bit_png(std::uint32_t width, std::uint32_t height) {
    const std::size_t row = 1 + (width + 7) / 8;
    const std::string raw(row * height, '\0');
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);
    std::string ihdr = be32(width) + be32(height);
    ihdr += std::string{1, 0, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", packed) + png_chunk("IEND", "");
}

// 16,000 x 16,000: 32 MB of rows that compress to some 30 KB, and would unpack into
// gigabytes once decoded.
const std::string& huge_valid_png() {
    static const std::string png = one_bit_png(16000, 16000);
    return png;
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    // Never the start of an MPEG frame, a tag or a PNG: plain noise.
    bytes[0] = 'q';
    return bytes;
}

// A second of 16-bit stereo silence in a RIFF/WAVE container.
std::string wav_bytes() {
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto le16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    const std::uint32_t rate = 44100;
    const std::string samples(rate * 4, '\0');
    const std::string fmt = le16(1) + le16(2) + le32(rate) + le32(rate * 4) + le16(4) + le16(16);
    const std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" +
                             le32(static_cast<std::uint32_t>(samples.size())) + samples;
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// What to put under an asset name. For pictures: whether the game is to show it, and
// where the test finds it to decode it itself for comparison (empty: a copy of what was
// placed).
struct Hostile {
    std::string label;
    std::function<void(const std::string& name)> place;
    bool usable = false;
    fs::path picture;
};

void PrintTo(const Hostile& hostile, std::ostream* out) { *out << hostile.label; }

void write_bytes(const std::string& name, const std::string& bytes) { test::write_file(name, bytes); }

std::function<void(const std::string&)> copy_of(const fs::path& source) {
    return [source](const std::string& name) {
        fs::copy_file(source, name, fs::copy_options::overwrite_existing);
    };
}

std::function<void(const std::string&)> bytes_of(std::function<std::string()> make) {
    return [make](const std::string& name) { write_bytes(name, make()); };
}

std::string test_name_of(const std::string& label) {
    std::string out;
    for (char c : label) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

std::vector<fs::path> corpus_files(const std::string& group) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CORPUS_DIR / group, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Stands in for a corpus that is not there, so the run says so instead of passing quietly.
Hostile corpus_missing(const std::string& group) {
    return {"corpus_" + group + "_missing", {}, false, {}};
}

// Small pictures that the game writes itself, used as the base of the broken ones.
void write_plain_png(const std::string& name) { test::write_png(name, 48, 32, Rgba{30, 140, 90, 255}); }

std::vector<Hostile> picture_cases() {
    std::vector<Hostile> cases;
    const std::vector<fs::path> suite = corpus_files("pngsuite");
    if (suite.empty()) cases.push_back(corpus_missing("pngsuite"));
    for (const fs::path& file : suite) {
        // The x files are PngSuite's corrupt ones; its licence and readme are plain text.
        const std::string stem = file.filename().string();
        const bool usable = file.extension() == ".png" && stem[0] != 'x';
        cases.push_back({"pngsuite_" + stem, copy_of(file), usable, usable ? file : fs::path()});
    }
    cases.push_back({"zero_bytes", bytes_of([] { return std::string(); }), false, {}});
    cases.push_back({"random_bytes", bytes_of([] { return random_bytes(4096, 7); }), false, {}});
    cases.push_back({"truncated_png",
                     [](const std::string& name) {
                         write_plain_png(name);
                         const std::string whole = read_bytes(name);
                         write_bytes(name, whole.substr(0, whole.size() / 2));
                     },
                     false,
                     {}});
    cases.push_back({"one_pixel_png",
                     [](const std::string& name) { test::write_png(name, 1, 1, Rgba{200, 100, 50, 255}); },
                     true,
                     {}});
    cases.push_back({"huge_header_png", bytes_of(huge_header_png), false, {}});
    cases.push_back({"huge_valid_png", bytes_of(huge_valid_png), false, {}});
    // Fine for every picture scaled to a fixed size; far too wide for the backdrop.
    cases.push_back({"wide_strip_png",
                     [](const std::string& name) { test::write_png(name, 4000, 2, Rgba{90, 90, 200, 255}); },
                     true,
                     {}});
    // At the pixel bound, and just over it; 4096 x 4096 was once taken, at 64 MB a picture.
    cases.push_back({"at_the_pixel_bound", bytes_of([] { return one_bit_png(2048, 2048); }), true, {}});
    cases.push_back({"over_the_pixel_bound", bytes_of([] { return one_bit_png(2049, 2048); }), false, {}});
    cases.push_back({"4096_square", bytes_of([] { return one_bit_png(4096, 4096); }), false, {}});
    // A good picture with nothing after its end but a hole up to one byte past the bound;
    // one whose ancillary chunk claims 2 GiB, 2 GiB long and a few kilobytes on disk.
    cases.push_back({"over_the_file_bound",
                     [](const std::string& name) {
                         write_plain_png(name);
                         bombs::write_sparse(name, read_bytes(name), PICTURE_MAX_FILE_BYTES + 1);
                     },
                     false,
                     {}});
    cases.push_back({"chunk_of_2_gib",
                     [](const std::string& name) {
                         bombs::write_sparse(name, bombs::png_with_long_chunk(64, 64, 0x7FFFFFFF),
                                             std::uint64_t{1} << 31);
                     },
                     false,
                     {}});
    // The same claim in a file of a few dozen bytes, under the file bound: it once cost
    // 2 GB for each picture name.
    cases.push_back({"chunk_claiming_2_gib_in_a_small_file",
                     bytes_of([] { return bombs::png_with_long_chunk(64, 64, 0x7FFFFFFF); }), false, {}});
    cases.push_back({"directory", [](const std::string& name) { fs::create_directory(name); }, false, {}});
    cases.push_back({"link_to_proc_pagemap",
                     [](const std::string& name) { fs::create_symlink("/proc/self/pagemap", name); },
                     false,
                     {}});
    cases.push_back({"dangling_link",
                     [](const std::string& name) { fs::create_symlink("nothing here.png", name); },
                     false,
                     {}});
    return cases;
}

std::vector<Hostile> sound_cases() {
    std::vector<Hostile> cases;
    const std::vector<fs::path> corpus = corpus_files("mp3");
    if (corpus.empty()) cases.push_back(corpus_missing("mp3"));
    for (const fs::path& file : corpus) {
        cases.push_back({"mp3_" + file.filename().string(), copy_of(file), false, {}});
    }
    cases.push_back({"zero_bytes", bytes_of([] { return std::string(); }), false, {}});
    cases.push_back({"random_bytes", bytes_of([] { return random_bytes(64 * 1024, 11); }), false, {}});
    cases.push_back({"png_renamed",
                     [](const std::string& name) {
                         write_plain_png("plain.png");
                         fs::rename("plain.png", name);
                     },
                     false,
                     {}});
    cases.push_back({"wav_renamed", bytes_of(wav_bytes), false, {}});
    // The bombs: each small on disk, each once cost the game gigabytes, minutes or its life.
    const std::uint64_t GB = std::uint64_t{1} << 30;
    cases.push_back({"hour_of_silence", bytes_of([] { return bombs::mp3_silence(3600.0); }), false, {}});
    cases.push_back({"midi_eight_hour_note", bytes_of([] { return bombs::midi_long_note(8); }), false, {}});
    cases.push_back({"wav_at_one_hertz", bytes_of([] { return bombs::wav(1, 1000); }), false, {}});
    cases.push_back({"sparse_4_gb", [GB](const std::string& name) { bombs::write_sparse(name, "", 4 * GB); },
                     false, {}});
    cases.push_back({"sparse_100_gb_of_frames",
                     [GB](const std::string& name) {
                         bombs::write_sparse(name, bombs::mp3_silence(1.0), 100 * GB);
                     },
                     false,
                     {}});
    cases.push_back({"link_to_proc_pagemap",
                     [](const std::string& name) { fs::create_symlink("/proc/self/pagemap", name); },
                     false,
                     {}});
    return cases;
}

// ---- Watching the run --------------------------------------------------------------------

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool same_colour(Rgba p, Color c) { return p.r == c.r && p.g == c.g && p.b == c.b; }
bool same_colour(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::string describe(Rgba p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
           ", " + std::to_string(p.a) + ")";
}

// Faults found while the console is captured; reported once it is given back, so that
// no message of the test itself lands in what it inspects.
struct Faults {
    std::vector<std::string> list;
    void check(bool ok, const std::string& what) {
        if (!ok && list.size() < 40) list.push_back(what);
    }
};

// A few points spread over an image, edges included.
std::vector<std::pair<int, int>> sample_points(int width, int height) {
    std::vector<std::pair<int, int>> points;
    const int steps = 7;
    for (int j = 0; j <= steps; ++j) {
        for (int i = 0; i <= steps; ++i) {
            points.emplace_back((width - 1) * i / steps, (height - 1) * j / steps);
        }
    }
    return points;
}

// `actual` holds exactly the pixels of `expected` (sampled).
void check_same_pixels(Faults& faults, const Image& actual, const Image& expected,
                       const std::string& what) {
    faults.check(actual.width() == expected.width() && actual.height() == expected.height(),
                 what + ": " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
                     " instead of " + std::to_string(expected.width()) + "x" +
                     std::to_string(expected.height()));
    if (actual.width() != expected.width() || actual.height() != expected.height()) return;
    for (auto [x, y] : sample_points(expected.width(), expected.height())) {
        const Rgba a = actual.pixel(x, y);
        const Rgba e = expected.pixel(x, y);
        faults.check(a == e, what + " at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                                 describe(a) + " instead of " + describe(e));
    }
}

// ---- The run -----------------------------------------------------------------------------

class HostileRun : public GameTest {
protected:
    void step(const std::vector<Event>& events = {}, bool draw = true) {
        for (const Event& e : events) push_event(e);
        game->frame(draw);
        now_ms += 16;
    }

    // Draws every `draw_every`-th frame: the drawing is what shows the pictures, the
    // frames between keep the run short.
    void steps(int count, int draw_every = 2) {
        for (int i = 0; i < count; ++i) step({}, i % draw_every == 0);
    }

    // Pull from the mask's lower left and let go: a fling up and to the right.
    void fling() {
        const Point at{static_cast<int>(game->attempt().mask.pos.x - game->attempt().camera_x),
                       static_cast<int>(game->attempt().mask.pos.y)};
        mouse = at;
        step({press()});
        mouse = Point{at.x - 90, at.y + 60};
        step();
        step({release()});
    }

    // Story, the first attempt with flings and a walk, a death, a restart, a win, and
    // another restart: every screen and every picture drawn, every sound asked for.
    // `first_play` runs after the first drawn playing frame.
    void play_through(const std::function<void()>& first_play) {
        step();
        step();
        step({key(Key::space)});
        first_play();
        fling();
        steps(40);
        held_d = true;
        steps(20);
        held_d = false;
        fling();
        steps(30);

        // A death, by whichever timer runs now.
        if (game->attempt().mask.possessed_npc) {
            game->attempt().mask.possession_timer = 1.0;
        } else {
            game->attempt().mask.air_timer = 1.0;
        }
        step();
        deaths_seen += game->state() == GameState::dead;
        steps(3, 1);

        step({key(Key::r)});
        held_a = true;
        steps(10);
        held_a = false;
        fling();
        steps(20);

        // Carried to the target: the win, both phases of its screen, then one more attempt.
        game->attempt().mask.possessed_npc.reset();
        const Rect& target = game->attempt().target_npc()->rect;
        game->attempt().mask.pos =
            Vector2{static_cast<double>(target.centerx()), static_cast<double>(target.y + 50)};
        step();
        wins_seen += game->state() == GameState::won;
        steps(2, 1);
        now_ms += 3000;
        steps(2, 1);
        step({key(Key::r)});
        fling();
        steps(20);
        step({quit()});
    }

    int deaths_seen = 0;
    int wins_seen = 0;
};

// ---- Pictures ----------------------------------------------------------------------------

class HostilePicture : public HostileRun, public testing::WithParamInterface<Hostile> {};

// Checks every picture consumer on the first drawn playing frame: camera at 0, the wall,
// one scientist, the mask and the first desk in view, nothing yet moved far.
void check_pictures_shown(Faults& faults, Game& g, const Hostile& hostile) {
    faults.check(g.state() == GameState::playing && g.attempt().camera_x == 0.0,
                 "the first playing frame did not start at the left end");
    const Image& screen = g.screen();

    // Reference pictures, decoded and resized exactly as the game is meant to.
    Image opaque;
    Image alpha;
    if (hostile.usable) {
        opaque = image_load(hostile.picture.string(), false);
        alpha = image_load(hostile.picture.string(), true);
    }

    // Backdrop: wall and floor, scaled to 720 and 100 px high, proportions kept, if that
    // leaves a floor tile at least a pixel wide and a wall tile at most 16,384.
    const bool backdrop_usable = hostile.usable &&
                                 static_cast<int>(opaque.width() * (100.0 / opaque.height())) >= 1 &&
                                 static_cast<int>(opaque.width() * (720.0 / opaque.height())) <= 16384;
    faults.check(g.has_graphics() == backdrop_usable,
                 std::string("backdrop ") + (g.has_graphics() ? "used" : "not used"));
    if (g.has_graphics() && backdrop_usable) {
        const int bg_w = static_cast<int>(opaque.width() * (720.0 / opaque.height()));
        const int floor_w = static_cast<int>(opaque.width() * (100.0 / opaque.height()));
        check_same_pixels(faults, g.bg_img(), image_scale(opaque, bg_w, 720), "backdrop");
        check_same_pixels(faults, g.floor_img(), image_scale(opaque, floor_w, 100), "floor");
    }
    // Above the machines and right of the left wall only the backdrop is drawn, and only
    // the floor below y 620.
    for (int x = 60; x < SCREEN_WIDTH; x += 97) {
        for (int y : {0, 150, 299, 625, 719}) {
            const bool floor = y >= FLOOR_Y;
            const Rgba shown = screen.pixel(x, y);
            if (g.has_graphics()) {
                const Image& tile = floor ? g.floor_img() : g.bg_img();
                const Rgba want = tile.pixel(x % tile.width(), floor ? y - FLOOR_Y : y);
                faults.check(same_colour(shown, want), "backdrop not shown at " + std::to_string(x) +
                                                           "," + std::to_string(y));
            } else {
                faults.check(same_colour(shown, floor ? FLOOR_COLOR : BG_DARK),
                             "no plain backdrop at " + std::to_string(x) + "," + std::to_string(y) +
                                 ": " + describe(shown));
            }
        }
    }

    // Obstacles: each stretched to its block; the walls never take a picture.
    const Obstacle* desk = nullptr;
    for (const Obstacle& o : g.attempt().obstacles) {
        const bool wall = o.rect.width == 50;
        const std::string what = "obstacle at x " + std::to_string(o.rect.x);
        faults.check(o.has_image == (hostile.usable && !wall),
                     what + (o.has_image ? " has a picture" : " has no picture"));
        if (o.has_image && hostile.usable) {
            check_same_pixels(faults, *o.image, image_scale(alpha, o.rect.width, o.rect.height), what);
        }
        if (!wall && !desk) desk = &o;
    }
    if (desk) {
        // The first desk stands in the open, clear of the scientist and the mask.
        for (auto [x, y] : sample_points(desk->rect.width, desk->rect.height)) {
            const Rgba shown = screen.pixel(desk->rect.x + x, desk->rect.y + y);
            const std::string at = "desk at " + std::to_string(x) + "," + std::to_string(y);
            if (desk->has_image) {
                const Rgba own = desk->image->pixel(x, y);
                if (own.a == 255) faults.check(same_colour(shown, own), at + ": picture not shown");
            } else {
                const bool edge = x < 2 || y < 2 || x >= desk->rect.width - 2 || y >= desk->rect.height - 2;
                faults.check(same_colour(shown, edge ? Color{0, 0, 0} : desk->color),
                             at + ": " + describe(shown));
            }
        }
    }

    // Scientists: four frames of 110 x 200 each, or none at all.
    for (const NPC& npc : g.attempt().npcs) {
        faults.check(npc.has_images == hostile.usable,
                     std::string("scientist ") + (npc.has_images ? "has frames" : "has no frames"));
        if (!npc.has_images) {
            faults.check(npc.frames.empty() || !hostile.usable, "frames kept after a failure");
            continue;
        }
        faults.check(npc.frames.size() == 4, "scientist frames: " + std::to_string(npc.frames.size()));
        if (hostile.usable && &npc == &g.attempt().npcs.front()) {
            const Image want = image_smooth_scale(alpha, NPC_WIDTH, NPC_HEIGHT);
            for (const auto& frame : npc.frames) check_same_pixels(faults, *frame, want, "scientist frame");
        }
    }

    // The mask: its sprite at 56 x 56 around its centre, or the drawn face there.
    const int sx = static_cast<int>(g.attempt().mask.pos.x - g.attempt().camera_x);
    const int sy = static_cast<int>(g.attempt().mask.pos.y);
    if (hostile.usable) {
        const Image sprite = image_scale(alpha, 2 * MASK_RADIUS, 2 * MASK_RADIUS);
        for (auto [x, y] : sample_points(sprite.width(), sprite.height())) {
            const Rgba own = sprite.pixel(x, y);
            if (own.a != 255) continue;
            const Rgba shown = screen.pixel(sx - MASK_RADIUS + x, sy - MASK_RADIUS + y);
            faults.check(same_colour(shown, own), "mask sprite not shown at " + std::to_string(x) +
                                                      "," + std::to_string(y) + ": " + describe(shown));
        }
    } else {
        faults.check(same_colour(screen.pixel(sx, sy), Color{230, 230, 220}),
                     "no drawn mask face: " + describe(screen.pixel(sx, sy)));
    }
}

TEST_P(HostilePicture, FallsBackQuietlyOrIsShownAsTheGameSays) {
    const Hostile& hostile = GetParam();
    if (!hostile.place) GTEST_SKIP() << "no picture corpus at " << CORPUS_DIR;
    for (const std::string& name : PICTURE_NAMES) hostile.place(name);
    // The test decodes the picture itself too, for comparison: from the corpus, or a copy
    // of what it wrote.
    Hostile reference = hostile;
    if (hostile.usable && hostile.picture.empty()) {
        reference.picture = dir / "reference.png";
        fs::copy_file(PICTURE_NAMES[0], reference.picture);
    }

    Faults faults;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    start();
    play_through([&] { check_pictures_shown(faults, *game, reference); });
    game.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(faults.list, std::vector<std::string>{});
    EXPECT_EQ(deaths_seen, 1);
    EXPECT_EQ(wins_seen, 1);
    // No sound files: the manager's three warnings, and not a word about the pictures.
    EXPECT_EQ(lines_of(out), (std::vector<std::string>{"Warning: jump.mp3 missing.",
                                                        "Warning: win.mp3 missing.",
                                                        "Warning: game_over.mp3 missing."}));
    EXPECT_EQ(err, "");
    if (!sanitized_build()) {
        EXPECT_LT(peak_rss_kb(), PEAK_RSS_LIMIT_KB);
    }
}

// A 1 x 1 picture of one colour shows that colour wherever any picture goes.
TEST_F(HostileRun, OnePixelPictureFillsEveryPlaceAPictureGoes) {
    for (const std::string& name : PICTURE_NAMES) test::write_png(name, 1, 1, Rgba{200, 100, 50, 255});
    testing::internal::CaptureStdout();
    start();
    testing::internal::GetCapturedStdout();
    step({key(Key::space)});
    const Image& screen = game->screen();
    const Rgba orange{200, 100, 50, 255};
    EXPECT_EQ(game->bg_img().width(), 720);
    EXPECT_EQ(game->floor_img().width(), 100);
    EXPECT_EQ(screen.pixel(640, 10), orange);
    EXPECT_EQ(screen.pixel(640, 700), orange);
    const Obstacle& desk = game->attempt().obstacles[1];
    EXPECT_EQ(screen.pixel(desk.rect.x + desk.rect.width / 2, desk.rect.y + desk.rect.height / 2), orange);
    EXPECT_EQ(screen.pixel(static_cast<int>(game->attempt().mask.pos.x), static_cast<int>(game->attempt().mask.pos.y)),
              orange);
    // Drawn untinted, a scientist's frame is the picture's colour too.
    const NPC& first = game->attempt().npcs.front();
    ASSERT_TRUE(first.has_images);
    EXPECT_EQ(first.frames[0]->pixel(55, 100), orange);
}

INSTANTIATE_TEST_SUITE_P(Pictures, HostilePicture, testing::ValuesIn(picture_cases()),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             return test_name_of(info.param.label);
                         });

// Damaged pictures whose checksums still hold, so that every check before the decoder
// must look inside the chunks: seeded one- to three-byte changes in chunks of pictures of
// every colour type, depth and interlacing. Each is decoded or refused, and never a word
// is printed.
struct Chunk {
    std::string type;
    std::string data;
};

std::vector<Chunk> chunks_of(const std::string& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

TEST_F(HostileRun, PicturesDamagedBehindGoodChecksumsFailQuietly) {
    std::vector<std::string> bases;
    for (const char* name : {"basn0g01.png", "basi0g16.png", "basn2c16.png", "basi3p02.png", "basn3p08.png",
                             "tbbn3p08.png", "basi4a08.png", "basn6a16.png", "tp1n3p08.png", "z09n2c08.png"}) {
        if (fs::exists(CORPUS_DIR / "pngsuite" / name)) bases.push_back(read_bytes(CORPUS_DIR / "pngsuite" / name));
    }
    if (bases.empty()) GTEST_SKIP() << "no picture corpus at " << CORPUS_DIR;
    test::write_png("plain.png", 37, 23, Rgba{10, 200, 30, 128});
    bases.push_back(read_bytes("plain.png"));

    std::mt19937 rng(4242);
    int loaded = 0;
    int refused = 0;
    std::vector<std::string> escaped;
    testing::internal::CaptureStderr();
    for (int round = 0; round < 1500; ++round) {
        std::vector<Chunk> chunks = chunks_of(bases[rng() % bases.size()]);
        // Mostly the pixels, else any chunk with contents.
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (!chunks[i].data.empty() && (chunks[i].type == "IDAT" || rng() % 3 == 0)) candidates.push_back(i);
        }
        if (candidates.empty()) continue;
        Chunk& victim = chunks[candidates[rng() % candidates.size()]];
        for (unsigned n = 1 + rng() % 3; n > 0; --n) victim.data[rng() % victim.data.size()] = static_cast<char>(rng());
        std::string png("\x89PNG\r\n\x1a\n", 8);
        for (const Chunk& c : chunks) png += png_chunk(c.type, c.data);
        write_bytes("damaged.png", png);
        try {
            const Image image = image_load("damaged.png", round % 2 == 0);
            loaded += !image.empty();
        } catch (const PlatformError&) {
            ++refused;
        } catch (const std::exception& e) {
            escaped.push_back(e.what());
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "");
    EXPECT_EQ(escaped, std::vector<std::string>{});
    // Both outcomes happen: changes in colour data decode, changes in structure do not.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
}

// ---- Sounds ------------------------------------------------------------------------------

class HostileSound : public HostileRun, public testing::WithParamInterface<Hostile> {};

// The manager's own lines, and its state agreeing with them.
void check_sound_report(const std::vector<std::string>& lines, const SoundManager& sounds,
                        bool must_fail) {
    if (lines.size() < 3 || lines.size() > 4) {
        ADD_FAILURE() << "expected three or four lines, got " << lines.size();
        return;
    }
    int loaded = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& file = EFFECT_FILES[i];
        const std::string error_prefix = "Error loading " + file + ": ";
        if (lines[i] == "Loaded: " + file) {
            ++loaded;
        } else {
            EXPECT_TRUE(lines[i].starts_with(error_prefix)) << lines[i];
            EXPECT_GT(lines[i].size(), error_prefix.size()) << "no message in " << lines[i];
        }
    }
    // One file under three names: the same verdict each time.
    EXPECT_TRUE(loaded == 0 || loaded == 3) << loaded << " of 3 effects loaded";
    EXPECT_EQ(static_cast<int>(sounds.sounds.size()), loaded);
    if (lines.size() == 4) {
        EXPECT_TRUE(lines[3].starts_with("Music Error: ")) << lines[3];
        EXPECT_GT(lines[3].size(), std::string("Music Error: ").size());
    }
    EXPECT_EQ(sounds.music_loaded, lines.size() == 3);
    if (must_fail) {
        EXPECT_EQ(loaded, 0);
        EXPECT_FALSE(sounds.music_loaded);
    }
}

TEST_P(HostileSound, TheConsoleCarriesOnlyTheSoundManagersLines) {
    const Hostile& hostile = GetParam();
    if (!hostile.place) GTEST_SKIP() << "no MP3 corpus at " << CORPUS_DIR;
    for (const std::string& name : EFFECT_FILES) hostile.place(name);
    hostile.place(SOUNDTRACK);
    // Plain noise, nothing and a picture are no sound at all; an effect must be MP3, of at
    // most 2 MB and five seconds. The soundtrack may be anything the stream decoder takes.
    const std::vector<std::string> no_sound = {"zero_bytes", "random_bytes", "png_renamed",
                                               "midi_eight_hour_note", "sparse_4_gb",
                                               "link_to_proc_pagemap"};
    const std::vector<std::string> no_effect = {"wav_renamed", "wav_at_one_hertz", "hour_of_silence",
                                                "sparse_100_gb_of_frames"};
    const bool must_fail = std::ranges::find(no_sound, hostile.label) != no_sound.end();
    const bool effects_refused = must_fail || std::ranges::find(no_effect, hostile.label) != no_effect.end();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    start();
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
    testing::internal::CaptureStdout();
    play_through([] {});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    check_sound_report(lines, game->sounds(), must_fail);
    if (effects_refused) {
        EXPECT_TRUE(game->sounds().sounds.empty());
    }
    EXPECT_EQ(deaths_seen, 1);
    EXPECT_EQ(wins_seen, 1);
    EXPECT_EQ(out, "") << "the sound manager reports at start-up only";
    EXPECT_EQ(err, "");
    EXPECT_GE(std::count(requests.begin(), requests.end(), "play:jump"), 3);
    if (!sanitized_build()) {
        EXPECT_LT(peak_rss_kb(), PEAK_RSS_LIMIT_KB);
    }
}

INSTANTIATE_TEST_SUITE_P(Sounds, HostileSound, testing::ValuesIn(sound_cases()),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             return test_name_of(info.param.label);
                         });

// An hour of soundtrack is streamed as it plays: opening it neither decodes it nor holds
// it in memory (decoded whole it would take some 600 MB).
TEST_F(HostileRun, AnHourLongSoundtrackIsStreamed) {
    // MP3 frames stand alone, and the fixture's first frame draws on no earlier one, so the
    // half-second fixture repeated 7,200 times is one valid hour of music.
    const std::string half_second = read_bytes(DATA_DIR / SOUNDTRACK);
    ASSERT_FALSE(half_second.empty());
    {
        std::ofstream out(SOUNDTRACK, std::ios::binary);
        for (int i = 0; i < 7200; ++i) out << half_second;
    }
    ASSERT_GT(fs::file_size(SOUNDTRACK), 15'000'000u);
    for (const std::string& name : EFFECT_FILES) fs::copy_file(DATA_DIR / name, name);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    start();
    ASSERT_TRUE(game->sounds().music_loaded);
    step();
    step({key(Key::space)});
    const bool busy_in_play = music_busy();
    play_through([] {});
    game.reset();
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(busy_in_play);
    EXPECT_EQ(lines, (std::vector<std::string>{"Loaded: jump.mp3", "Loaded: win.mp3",
                                               "Loaded: game_over.mp3"}));
    EXPECT_EQ(err, "");
    if (!sanitized_build()) {
        EXPECT_LT(peak_rss_kb(), PEAK_RSS_LIMIT_KB);
    }
}

}  // namespace
}  // namespace mw
