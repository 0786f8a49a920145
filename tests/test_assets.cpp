/*
 * Checks the game's pictures and sounds at four stages: as raw files in the pack, as decoded
 * pixels, through the game's own loaders, and after an install into a scratch prefix. Two name
 * lists drive the raw-file, copying and install checks, so a name added to them is covered in all
 * three. The pixel tests read straight from the pack and need an open window, while the in-game
 * tests first copy the pack into the current directory, where the bare names resolve. The install
 * test runs the build's install step, inspects the resulting tree and then starts the installed
 * game through its link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "actors/mask.h"
#include "actors/npc.h"
#include "core/constants.h"
#include "game/game.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "support/fixtures.h"
#include "world/obstacle.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

// The pack as it is committed, beside the sources.
const fs::path PACK = MURKWANE_ASSET_DIR;

const std::vector<std::string> PICTURES = {
    "mask science lab wall.png", "mask science lab floor.png", "computer.png", "computer_bad.png",
    "desk.png", "desk_bad.png", "char1.png", "char2.png", "char3.png", "char4.png",
    "mask_tentacles.png"};
const std::vector<std::string> SOUNDS = {"jump.mp3", "win.mp3", "game_over.mp3",
                                         "game_soundtrack.mp3"};

// Call this once per test, before anything loads: fs::copy_file throws when the target already
// exists, and also when a listed name is missing from the pack.
void copy_pack_here() {
    for (const auto& name : PICTURES) fs::copy_file(PACK / name, fs::current_path() / name);
    for (const auto& name : SOUNDS) fs::copy_file(PACK / name, fs::current_path() / name);
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty text gives none. This
// lets a whole captured output be compared with a plain list.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sums the differences in red, green and blue and ignores alpha: (10, 20, 30) against (13, 18, 30)
// gives 3 + 2 + 0 = 5.
int channel_distance(Rgba a, Rgba b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Opaque pixels from the first to the last on one row.
int opaque_span(const Image& image, int y) {
    // -1 marks a row with no opaque pixel yet, which ends as a span of 0. Gaps count towards the
    // span: opaque pixels at x = 10 and x = 14 alone give 14 - 10 + 1 = 5.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y).a > 128) {
            if (first < 0) first = x;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

// The share of visible pixels in alarm colours: red, or the yellow of hazard stripes.
double alarm_share(const Image& image) {
    int visible = 0, alarm = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgba p = image.pixel(x, y);
            if (p.a < 128) continue;
            ++visible;
            // Red must lead both other channels by more than 80, so (200, 100, 90) counts. Yellow
            // such as (230, 190, 40) fails here, since 230 is not above 270, and is caught by the
            // hazard test instead.
            const bool red = p.r > p.g + 80 && p.r > p.b + 80;
            const bool hazard = p.r > 180 && p.g > 130 && p.b < 90;
            if (red || hazard) ++alarm;
        }
    // A picture with no visible pixel yields 0.0 instead of dividing by zero.
    return visible ? double(alarm) / visible : 0.0;
}

// ---- The files themselves --------------------------------------------------------------

TEST(AssetPack, HoldsEveryFileTheGameReadsInUnderThreeMegabytes) {
    std::uintmax_t total = 0;
    for (const auto& name : PICTURES) {
        // A missing file must end the test here, because fs::file_size throws on it.
        ASSERT_TRUE(fs::is_regular_file(PACK / name)) << name;
        total += fs::file_size(PACK / name);
    }
    for (const auto& name : SOUNDS) {
        ASSERT_TRUE(fs::is_regular_file(PACK / name)) << name;
        std::ifstream in(PACK / name, std::ios::binary);
        // This holds the whole file, not just its start, which is why its size can be added to the
        // total below.
        const std::vector<unsigned char> head(std::istreambuf_iterator<char>(in), {});
        // The length is asserted before the first three bytes are indexed.
        ASSERT_GT(head.size(), 1000u) << name;
        // An MPEG audio frame starts with eleven set bits (or an ID3 tag comes first).
        const bool frame_sync = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
        const bool id3 = head[0] == 'I' && head[1] == 'D' && head[2] == '3';
        EXPECT_TRUE(frame_sync || id3) << name << " is not an MP3 file";
        total += head.size();
    }
    EXPECT_LT(total, 3'000'000u);
}

// Pictures are converted to the window's pixel format, so these tests open the window.
class PackPictures : public test::TempDirTest {
protected:
    // The order matters: the platform is started before the window is opened, and TearDown undoes
    // the steps in reverse.
    void SetUp() override {
        TempDirTest::SetUp();
        platform_init();
        window = window_open(SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    void TearDown() override {
        // Assigning an empty Window lets go of the open one while the platform is still up. Left
        // to the member's destructor, that would happen only after platform_shutdown.
        window = Window();
        platform_shutdown();
        TempDirTest::TearDown();
    }
    static Image load(const std::string& name) { return image_load((PACK / name).string(), true); }

    Window window;
};

TEST_F(PackPictures, SpritesAreDrawnAtTheSizeShownWithClearSurroundings) {
    struct Row {
        const char* file;
        int width, height;
    };
    const Row rows[] = {
        {"computer.png", 120, 280}, {"computer_bad.png", 120, 280}, {"desk.png", 224, 112},
        {"desk_bad.png", 224, 112}, {"char1.png", NPC_WIDTH, NPC_HEIGHT},
        {"char2.png", NPC_WIDTH, NPC_HEIGHT}, {"char3.png", NPC_WIDTH, NPC_HEIGHT},
        {"char4.png", NPC_WIDTH, NPC_HEIGHT}, {"mask_tentacles.png", 2 * MASK_RADIUS, 2 * MASK_RADIUS},
    };
    for (const Row& row : rows) {
        const Image image = load(row.file);
        EXPECT_EQ(image.width(), row.width) << row.file;
        EXPECT_EQ(image.height(), row.height) << row.file;
        EXPECT_TRUE(image.has_alpha()) << row.file;
        EXPECT_EQ(image.pixel(0, 0).a, 0) << row.file << ": the corner should be see-through";
    }
}

TEST_F(PackPictures, WallAndFloorAreOpaqueAndTileWithoutASeam) {
    for (const char* file : {"mask science lab wall.png", "mask science lab floor.png"}) {
        const Image image = load(file);
        const int w = image.width();
        // Sums over all rows compare the wrap-around step, last column to first, with an ordinary
        // step at the middle of the picture. The allowance of image.height() amounts to one unit
        // of channel distance per row.
        int worst_seam = 0, seam_total = 0, inner_total = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < w; ++x) ASSERT_EQ(image.pixel(x, y).a, 255) << file << " at " << x << "," << y;
            const int seam = channel_distance(image.pixel(w - 1, y), image.pixel(0, y));
            worst_seam = std::max(worst_seam, seam);
            seam_total += seam;
            // The step between two neighbouring columns inside the picture, for scale.
            inner_total += channel_distance(image.pixel(w / 2 - 1, y), image.pixel(w / 2, y));
        }
        // Across the seam, the picture changes no more than between any two columns.
        EXPECT_LE(seam_total, inner_total + image.height()) << file;
        // A sum can hide one bad row among many good ones, so each row has its own limit too: 60
        // is, for example, a step of 20 in each channel.
        EXPECT_LE(worst_seam, 60) << file;
    }
}

TEST_F(PackPictures, TheHeadLineFallsAtTheScientistsNeck) {
    const int head_line = HEAD_ZONE_HEIGHT;
    for (const char* file : {"char1.png", "char2.png", "char3.png", "char4.png"}) {
        const Image frame = load(file);
        const int neck = opaque_span(frame, head_line);
        // Without this check an empty row would pass the two comparisons below, as twice zero is
        // less than any visible span. A neck 20 pixels wide needs at least 41 both above and
        // below.
        EXPECT_GT(neck, 0) << file;
        EXPECT_LT(neck * 2, opaque_span(frame, head_line - 26)) << file << ": head above";
        EXPECT_LT(neck * 2, opaque_span(frame, head_line + 30)) << file << ": shoulders below";
        // Feet on the bottom row, so a scientist stands on the floor.
        EXPECT_GT(opaque_span(frame, NPC_HEIGHT - 3), 0) << file;
    }
}

TEST_F(PackPictures, DeadlyMachinesShowAlarmAndHarmlessOnesStayCalm) {
    for (const auto& [calm, deadly] : {std::pair{"computer.png", "computer_bad.png"},
                                       std::pair{"desk.png", "desk_bad.png"}}) {
        EXPECT_LT(alarm_share(load(calm)), 0.01) << calm;
        EXPECT_GT(alarm_share(load(deadly)), 0.15) << deadly;
    }
}

// ---- Through the game's own loaders -----------------------------------------------------

class PackInGame : public test::GameTest {};

TEST_F(PackInGame, EveryPictureAndSoundLoadsWithoutAFallback) {
    copy_pack_here();
    // Capturing has to begin before start(), since the loaders report while the game is being set
    // up.
    testing::internal::CaptureStdout();
    Game& g = start();
    // The whole output is compared, so an extra line fails as surely as a missing one. The
    // soundtrack is not in this list and is checked through music_loaded instead.
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStdout()),
              (std::vector<std::string>{"Loaded: jump.mp3", "Loaded: win.mp3", "Loaded: game_over.mp3"}));
    EXPECT_TRUE(g.sounds().music_loaded);

    EXPECT_TRUE(g.has_graphics());
    EXPECT_EQ(g.bg_img().height(), SCREEN_HEIGHT);
    EXPECT_EQ(g.floor_img().height(), SCREEN_HEIGHT - FLOOR_Y);

    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(g.attempt().npcs.empty());
    for (const auto& npc : g.attempt().npcs) {
        EXPECT_TRUE(npc.has_images);
        EXPECT_EQ(npc.frames.size(), 4u);
    }
    for (int type : {1, 2})
        for (bool deadly : {false, true})
            EXPECT_TRUE(Obstacle(test::fresh_pictures(), 0, 0, 120, 280, deadly, type).has_image)
                << "type " << type << (deadly ? ", deadly" : "");
}

TEST_F(PackInGame, TheMaskIsDrawnFromItsSprite) {
    copy_pack_here();
    Game& g = start();
    Mask mask(300.0, 300.0, &g.sounds(), test::fresh_pictures());
    // Both canvases start from the same black, so partly transparent edge pixels blend to the same
    // values in each.
    fill(g.screen(), Color{0, 0, 0});
    mask.draw(g.screen(), 0.0, 0);

    Image expected = image_create(SCREEN_WIDTH, SCREEN_HEIGHT, false);
    fill(expected, Color{0, 0, 0});
    // The mask's position is its centre, so the sprite's top left corner lies one radius up and to
    // the left of (300, 300).
    blit(expected, image_load("mask_tentacles.png", true), 300 - MASK_RADIUS, 300 - MASK_RADIUS);
    // Equality alone would also hold for two blank canvases, so these counts show that the sprite
    // left something on the screen. No pixel counts twice, as a face needs green above 200 and a
    // tentacle needs it below 150.
    int face = 0, tentacle = 0;
    for (int y = 300 - MASK_RADIUS; y < 300 + MASK_RADIUS; ++y)
        for (int x = 300 - MASK_RADIUS; x < 300 + MASK_RADIUS; ++x) {
            const Rgba p = g.screen().pixel(x, y);
            ASSERT_EQ(p, expected.pixel(x, y)) << "at " << x << "," << y;
            if (p.r > 200 && p.g > 200 && p.b > 190) ++face;
            if (p.r > 200 && p.g < 150 && p.b < 150) ++tentacle;
        }
    // The same design as the drawn mask: a pale face over red tentacles.
    EXPECT_GT(face, 300);
    EXPECT_GT(tentacle, 60);
}

// ---- Installed ------------------------------------------------------------------------

std::string slurp(const fs::path& path) {
    // A file that cannot be opened gives an empty string, so the searches made in it fail without
    // an exception.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only standard output is collected, and the exit status is dropped, which suits a command that is
// killed on purpose. Lines longer than the buffer arrive in pieces and are joined again; if the
// pipe cannot be opened, the result is empty.
std::string run_and_capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

class Install : public test::TempDirTest {};

TEST_F(Install, LinksThePackBesideTheGameAndTheGameIntoGames) {
    const fs::path prefix = dir / "usr";
    // The single quotes keep each path one shell word even when it contains spaces.
    const std::string install = std::string("'") + MURKWANE_CMAKE_COMMAND + "' --install '" +
                                MURKWANE_BUILD_DIR + "' --prefix '" + prefix.string() + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;

    // The pack lives under share/, and the game, which looks beside its executable, finds
    // it there through relative links.
    const fs::path home = prefix / "lib/games/murkwane";
    const fs::path data = prefix / "share/games/murkwane";
    // symlink_status does not follow links, so this accepts a real file only and would reject a
    // link to one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home / "murkwane")));
    std::vector<std::string> pack = PICTURES;
    pack.insert(pack.end(), SOUNDS.begin(), SOUNDS.end());
    for (const auto& name : pack) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / name))) << name;
        // This is an assertion because read_symlink, used next, throws on anything but a link.
        ASSERT_TRUE(fs::is_symlink(home / name)) << name;
        EXPECT_TRUE(fs::read_symlink(home / name).is_relative()) << name;
        EXPECT_EQ(fs::canonical(home / name), fs::canonical(data / name)) << name;
    }
    const fs::path launcher = prefix / "games/murkwane";
    ASSERT_TRUE(fs::is_symlink(launcher));
    EXPECT_EQ(fs::canonical(launcher), fs::canonical(home / "murkwane"));

    const std::string entry = slurp(prefix / "share/applications/com.oskellan.murkwane.desktop");
    // The newline in the searched text makes the path end the line, so a longer path or added
    // arguments would not match.
    EXPECT_NE(entry.find("Exec=" + launcher.string() + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Categories=Game;ArcadeGame;\n"), std::string::npos) << entry;
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/metainfo/com.oskellan.murkwane.metainfo.xml"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/256x256/apps/murkwane.png"));

    // Started through the link from elsewhere, the game still finds its sounds. It runs
    // until stopped, so it is stopped once it has had time to report.
    const std::string output =
        run_and_capture("cd / && timeout -s KILL 3 '" + launcher.string() + "' 2>/dev/null");
    // Output to a pipe is normally buffered, and a KILL signal leaves no chance to flush, so these
    // lines arrive only if the game flushes them before the three seconds are up.
    EXPECT_EQ(lines_of(output),
              (std::vector<std::string>{"Loaded: jump.mp3", "Loaded: win.mp3", "Loaded: game_over.mp3"}));
}

}  // namespace
}  // namespace mw
