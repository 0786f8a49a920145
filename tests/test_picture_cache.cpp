#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "actors/mask.h"
#include "actors/npc.h"
#include "core/constants.h"
#include "game/game.h"
#include "platform/draw.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"
#include "world/picture_cache.h"
#include "support/fixtures.h"
#include "world/level.h"
#include "world/obstacle.h"

namespace mw {
namespace {

using test::TempDirTest;
using test::write_file;
using test::write_png;

// Every pixel, channel by channel.
bool same_pixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.has_alpha() != b.has_alpha())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// A picture with a soft, uneven edge, so that smooth and plain resizing both have work to do
// and any slip in the pixels shows.
void write_sprite(const std::string& name, int w, int h, std::uint8_t shade) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto a = static_cast<std::uint8_t>(x == 0 ? 0 : (x * 255) / w);
            pixels.push_back(Rgba{shade, static_cast<std::uint8_t>(y * 9), static_cast<std::uint8_t>(x * 17), a});
        }
    }
    image_save_png(image_from_pixels(w, h, pixels), name);
}

void write_full_pack() {
    write_sprite("char1.png", 11, 20, 10);
    write_sprite("char2.png", 23, 41, 60);
    write_sprite("char3.png", 110, 200, 110);
    write_sprite("char4.png", 7, 9, 160);
    write_sprite("computer.png", 13, 17, 30);
    write_sprite("computer_bad.png", 120, 280, 80);
    write_sprite("desk.png", 31, 12, 130);
    write_sprite("desk_bad.png", 5, 5, 180);
}

// A picture as an object that loaded the file itself, now, would hold it: decoded with
// alpha and resized (smoothly when asked, plainly when that fails). Throws as loading would.
Image own_copy(const std::string& name, int width, int height, bool smooth) {
    const Image loaded = image_load(name, true);
    if (smooth) {
        try {
            return image_smooth_scale(loaded, width, height);
        } catch (const PlatformError&) {
        }
    }
    return image_scale(loaded, width, height);
}

// An obstacle's own picture: none for a wall, a missing file or a broken one.
std::optional<Image> own_obstacle_picture(const Obstacle& o) {
    if (o.rect.height == 720) return std::nullopt;
    const std::string kind = o.rect.width == 120 ? "computer" : "desk";
    const std::string name = kind + (o.is_deadly ? "_bad" : "") + ".png";
    if (!file_exists(name)) return std::nullopt;
    try {
        return own_copy(name, o.rect.width, o.rect.height, false);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

// A scientist's own frames: those whose files exist, in name order, or none at all once
// one of them fails.
std::vector<Image> own_frames() {
    std::vector<Image> frames;
    try {
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "char" + std::to_string(n) + ".png";
            if (file_exists(name)) frames.push_back(own_copy(name, 110, 200, true));
        }
    } catch (const PlatformError&) {
        frames.clear();
    }
    return frames;
}

// Every object shows exactly what it would show had it loaded its own pictures from the
// files as they are now, fallbacks included.
void expect_as_loaded_from_disk(const std::vector<Obstacle>& obstacles,
                                const std::vector<NPC>& npcs) {
    for (const Obstacle& o : obstacles) {
        const std::optional<Image> own = own_obstacle_picture(o);
        ASSERT_EQ(o.has_image, own.has_value()) << o.rect.x;
        if (own) {
            EXPECT_TRUE(same_pixels(*o.image, *own)) << o.rect.x;
        }
    }
    const std::vector<Image> own = own_frames();
    for (const auto& npc : npcs) {
        ASSERT_EQ(npc.has_images, !own.empty());
        ASSERT_EQ(npc.frames.size(), own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            EXPECT_TRUE(same_pixels(*npc.frames[i], own[i])) << "frame " << i;
        }
    }
}

// Objects that show the same file at the same size share one picture, and no two others
// do: a level's worth of objects holds one picture per file and size, whatever their number.
void expect_shared_pictures(const std::vector<Obstacle>& obstacles,
                            const std::vector<NPC>& npcs) {
    std::map<std::tuple<int, int, int>, std::set<const void*>> by_kind;
    std::set<const void*> surfaces;
    for (const Obstacle& o : obstacles) {
        if (!o.has_image) continue;
        by_kind[{o.rect.width, o.rect.height, o.is_deadly ? 1 : 0}].insert(o.image->surface());
        surfaces.insert(o.image->surface());
    }
    for (const auto& npc : npcs) {
        for (std::size_t i = 0; i < npc.frames.size(); ++i) {
            by_kind[{-1, static_cast<int>(i), 0}].insert(npc.frames[i]->surface());
            surfaces.insert(npc.frames[i]->surface());
        }
    }
    for (const auto& [kind, held] : by_kind) EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(surfaces.size(), by_kind.size());
}

class LevelPictures : public TempDirTest {};

TEST_F(LevelPictures, EachFileIsReadOncePerLevelAndSharedByTheObjectsThatShowIt) {
    write_full_pack();
    const std::uint64_t before = image_load_count();
    const Level level = generate_level(test::fresh_pictures(), test::test_random());
    EXPECT_EQ(image_load_count() - before, 8u);

    std::size_t pictures = 0;
    for (const Obstacle& o : level.obstacles) pictures += o.has_image ? 1 : 0;
    for (const auto& npc : level.npcs) {
        ASSERT_TRUE(npc.has_images);
        ASSERT_EQ(npc.frames.size(), 4u);
        pictures += npc.frames.size();
    }
    EXPECT_EQ(pictures, 17u + 18u * 4u);
    expect_shared_pictures(level.obstacles, level.npcs);

    // The next level reads the files again, and sees a picture that changed in between.
    write_png("desk.png", 3, 3, Rgba{1, 2, 3, 255});
    const Level next = generate_level(test::fresh_pictures(), test::test_random());
    EXPECT_EQ(image_load_count() - before, 16u);
    for (const Obstacle& o : next.obstacles) {
        if (o.rect.width == 224 && !o.is_deadly) {
            EXPECT_EQ(o.image->pixel(100, 50), (Rgba{1, 2, 3, 255}));
        }
    }
}

// Each object of a level shows exactly what it would have shown had it loaded its own
// pictures, fallbacks included, whatever state the pack is in.
TEST_F(LevelPictures, ObjectsShowWhatTheyWouldHaveLoadedThemselves) {
    struct Case {
        const char* label;
        std::vector<std::string> broken;   // files that exist but are not pictures
        std::vector<std::string> missing;  // files removed from the full pack
        std::uint64_t reads;               // image_load calls for the whole level
    };
    const Case cases[] = {
        {"the whole pack", {}, {}, 8},
        // The first frame fails: no scientist has frames and the later ones are not read.
        {"a broken first frame", {"char1.png"}, {}, 1 + 4},
        {"a broken third frame", {"char3.png"}, {}, 3 + 4},
        {"only some frames", {}, {"char1.png", "char4.png"}, 2 + 4},
        {"a broken computer", {"computer.png"}, {}, 8},
        {"no deadly pictures", {}, {"computer_bad.png", "desk_bad.png"}, 6},
        {"nothing at all", {}, {"char1.png", "char2.png", "char3.png", "char4.png", "computer.png",
                               "computer_bad.png", "desk.png", "desk_bad.png"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_full_pack();
        for (const std::string& name : c.broken) write_file(name, "not a picture at all");
        for (const std::string& name : c.missing) std::filesystem::remove(name);

        const std::uint64_t before = image_load_count();
        const Level level = generate_level(test::fresh_pictures(), test::test_random());
        EXPECT_EQ(image_load_count() - before, c.reads);

        expect_as_loaded_from_disk(level.obstacles, level.npcs);
    }
}

TEST_F(LevelPictures, TheCacheRepeatsAFailureAndSharesEachPicture) {
    write_file("bad.png", "garbage");
    write_sprite("good.png", 11, 20, 90);
    PictureCache cache;
    using Filter = PictureCache::Filter;
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(cache.picture("bad.png", true, 5, 5, Filter::plain), PlatformError);
        EXPECT_THROW(cache.picture("absent.png", true, 5, 5, Filter::smooth), PlatformError);
    }
    // A resize that cannot be made fails every time too, yet the file was decoded once.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(cache.picture("good.png", true, 0, 5, Filter::plain), PlatformError);
    }

    const auto first = cache.picture("good.png", true, 110, 200, Filter::smooth);
    const auto second = cache.picture("good.png", true, 110, 200, Filter::smooth);
    const auto plain = cache.picture("good.png", true, 110, 200, Filter::plain);
    const auto opaque = cache.picture("good.png", false, 110, 200, Filter::plain);
    EXPECT_EQ(cache.decoded(), 4);  // bad, absent, good with alpha, good without

    // One picture for each way of asking, the next level's callers too.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, plain);
    cache.end_level();
    cache.begin_level();
    EXPECT_EQ(cache.picture("good.png", true, 110, 200, Filter::smooth), first);
    EXPECT_TRUE(same_pixels(*first, image_smooth_scale(image_load("good.png", true), 110, 200)));
    EXPECT_TRUE(same_pixels(*plain, image_scale(image_load("good.png", true), 110, 200)));
    EXPECT_FALSE(opaque->has_alpha());
}


// The game keeps its level pictures from one reset to the next, but only while each file on
// disk stays byte for byte what they were decoded from.
class ResetPictures : public test::GameTest {};

TEST_F(ResetPictures, AResetWithUnchangedFilesDecodesNothingAndKeepsBrokenFilesBroken) {
    write_full_pack();
    write_file("char3.png", "not a picture at all");
    write_file("desk_bad.png", "");
    Game& g = start();
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t before = image_load_count();
        g.reset();
        EXPECT_EQ(image_load_count() - before, 0u) << "reset " << i;
    }
    for (const auto& npc : g.attempt().npcs) EXPECT_FALSE(npc.has_images);
    expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);
    expect_shared_pictures(g.attempt().obstacles, g.attempt().npcs);

    // The broken frame mended: now every scientist walks. The frame after it was never
    // asked for while the cycle broke off before it.
    write_sprite("char3.png", 110, 200, 110);
    const std::uint64_t before = image_load_count();
    g.reset();
    EXPECT_EQ(image_load_count() - before, 2u);
    for (const auto& npc : g.attempt().npcs) EXPECT_EQ(npc.frames.size(), 4u);
    expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);
    expect_shared_pictures(g.attempt().obstacles, g.attempt().npcs);
}

TEST_F(ResetPictures, AFileChangedBetweenResetsIsWhatTheNextResetShows) {
    struct Case {
        const char* label;
        std::function<void()> before;  // the pack as the first reset finds it
        std::function<void()> change;  // what happens to it before the second
        std::uint64_t decodes;         // pictures decoded by the second reset
    };
    const Case cases[] = {
        {"a picture redrawn at the same size", [] {},
         [] { write_sprite("desk.png", 31, 12, 250); }, 1},
        {"a frame redrawn", [] {}, [] { write_sprite("char2.png", 23, 41, 200); }, 1},
        {"a picture removed", [] {}, [] { std::filesystem::remove("computer.png"); }, 0},
        {"a picture that appears", [] { std::filesystem::remove("desk_bad.png"); },
         [] { write_sprite("desk_bad.png", 6, 6, 40); }, 1},
        {"a frame that breaks", [] {}, [] { write_file("char1.png", "garbage"); }, 1},
        {"a picture cut short", [] {},
         [] { std::filesystem::resize_file("computer_bad.png", 100); }, 1},
        {"a picture become a directory", [] {},
         [] {
             std::filesystem::remove("desk.png");
             std::filesystem::create_directory("desk.png");
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            std::filesystem::remove_all(entry.path());
        }
        write_full_pack();
        c.before();
        game.reset();
        Game& g = start();
        g.reset();
        expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);

        c.change();
        const std::uint64_t before = image_load_count();
        g.reset();
        EXPECT_EQ(image_load_count() - before, c.decodes);
        expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);
        expect_shared_pictures(g.attempt().obstacles, g.attempt().npcs);
    }
}

TEST_F(ResetPictures, ARedrawnPictureShowsItsNewPixels) {
    write_png("desk.png", 4, 4, Rgba{10, 20, 30, 255});
    Game& g = start();
    auto desk_pixel = [&g] {
        for (const Obstacle& o : g.attempt().obstacles) {
            if (o.rect.width == 224 && !o.is_deadly) return o.image->pixel(100, 50);
        }
        return Rgba{};
    };
    EXPECT_EQ(desk_pixel(), (Rgba{10, 20, 30, 255}));
    write_png("desk.png", 4, 4, Rgba{200, 100, 50, 255});
    g.reset();
    EXPECT_EQ(desk_pixel(), (Rgba{200, 100, 50, 255}));
}

// Bytes this process has read from files so far (the kernel's count, /proc/self/io).
std::uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Files that last changed a while ago are told unchanged by their stamps, without being
// read; a file rewritten in place, at the same size, still shows at the next reset, and
// so does one replaced by another of the same size, the mask's picture as the others.
TEST_F(ResetPictures, SettledFilesAreNotReadAgainYetEveryRewriteShows) {
    write_full_pack();
    write_sprite("mask_tentacles.png", 56, 56, 90);
    Game& g = start();
    // Stamps are trusted only for files that had not changed for a while when read.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    g.reset();
    const std::uint64_t decoded_before = image_load_count();
    const std::uint64_t read_before = bytes_read();
    for (int i = 0; i < 3; ++i) g.reset();
    EXPECT_EQ(image_load_count() - decoded_before, 0u);
    EXPECT_LT(bytes_read() - read_before, 1000u) << "settled files were read again";

    const auto size = std::filesystem::file_size("desk.png");
    write_sprite("desk.png", 31, 12, 250);  // the same size, other pixels
    ASSERT_EQ(std::filesystem::file_size("desk.png"), size);
    write_sprite("replacement.png", 56, 56, 200);
    std::filesystem::rename("replacement.png", "mask_tentacles.png");
    g.reset();
    EXPECT_EQ(image_load_count() - decoded_before, 2u);
    expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);
    // The mask as drawn, against its new picture drawn where the mask is.
    Image shown = image_create(SCREEN_WIDTH, SCREEN_HEIGHT, false);
    g.attempt().mask.pos = Vector2{100.0, 300.0};
    g.attempt().mask.draw(shown, 0.0, 0);
    Image want = image_create(SCREEN_WIDTH, SCREEN_HEIGHT, false);
    blit(want, image_scale(image_load("mask_tentacles.png", true), 56, 56), 100 - 28, 300 - 28);
    for (const int x : {80, 100, 120}) EXPECT_EQ(shown.pixel(x, 300), want.pixel(x, 300)) << x;
}

// A good picture with a chunk after its header whose length claims far more than the file
// holds; the rest of the picture follows it whole. The decoder used to set aside and clear
// as much memory as the claim before finding the data missing: 1.9 GB for a picture of a
// kilobyte, at every start of the game.
std::string picture_with_chunk_claiming(std::uint32_t claimed, const std::string& type) {
    write_sprite("claiming.png", 13, 17, 30);
    std::ifstream in("claiming.png", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    const std::size_t after_header = 8 + 12 + 13;
    const std::string claim{static_cast<char>(claimed >> 24), static_cast<char>(claimed >> 16),
                            static_cast<char>(claimed >> 8), static_cast<char>(claimed)};
    return good.substr(0, after_header) + claim + type + "Comment" + std::string(1, '\0') +
           std::string(200, 'x') + good.substr(after_header);
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Refused before decoding, as any damaged picture is, whatever chunk makes the claim; and
// refused once: resets do not try the unchanged file again.
TEST_F(ResetPictures, AChunkClaimingMoreThanItsFileIsRefusedUnallocatedAndOnce) {
    write_full_pack();
    write_file("computer.png", picture_with_chunk_claiming(0x70000000u, "iTXt"));
    const long game_peak_before = peak_rss_kb();
    Game& g = start();
    for (const Obstacle& o : g.attempt().obstacles) EXPECT_FALSE(o.rect.width == 120 && !o.is_deadly && o.has_image);
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t before = image_load_count();
        g.reset();
        EXPECT_EQ(image_load_count() - before, 0u) << "reset " << i;
    }
    expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);
    EXPECT_LT(peak_rss_kb() - game_peak_before, 512L * 1024);

    for (const auto& [claimed, type] : {std::pair{0x70000000u, "iTXt"}, std::pair{0x7FFFFFFFu, "zTXt"},
                                        std::pair{1000u, "tEXt"}, std::pair{0x40000000u, "IDAT"}}) {
        const std::string bomb = picture_with_chunk_claiming(claimed, type);
        const std::string label = std::string(type) + " of " + std::to_string(claimed);
        const long peak_before = peak_rss_kb();
        try {
            image_load_from_bytes(std::span(reinterpret_cast<const unsigned char*>(bomb.data()), bomb.size()),
                                  true, "bomb.png");
            ADD_FAILURE() << label << " decoded";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("runs past the end of the file"), std::string::npos)
                << label << ": " << error.what();
        }
        // Believed, the large claims cost hundreds of megabytes or more.
        EXPECT_LT(peak_rss_kb() - peak_before, 64L * 1024) << label;
    }
}

// A file over the bound is refused unread, as loading it would refuse it, and not tried
// again while it stays as it is; brought within the bound, it shows at the next reset.
TEST_F(ResetPictures, AFileOverTheBoundIsRefusedAndNotTriedAgainWhileUnchanged) {
    write_full_pack();
    auto pad = [](const std::string& name) {
        std::ofstream out(name, std::ios::binary | std::ios::app);
        out << std::string(PictureCache::KEPT_FILE_LIMIT, 'x');  // after the end of the PNG
    };
    pad("computer.png");
    Game& g = start();
    auto computers_shown = [&g] {
        int shown = 0;
        for (const Obstacle& o : g.attempt().obstacles) shown += o.rect.width == 120 && !o.is_deadly && o.has_image;
        return shown;
    };
    EXPECT_EQ(computers_shown(), 0);
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t before = image_load_count();
        g.reset();
        EXPECT_EQ(image_load_count() - before, 0u);
    }
    expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);
    write_sprite("computer.png", 13, 17, 220);
    g.reset();
    EXPECT_GT(computers_shown(), 0);
    expect_as_loaded_from_disk(g.attempt().obstacles, g.attempt().npcs);
    expect_shared_pictures(g.attempt().obstacles, g.attempt().npcs);
}

}  // namespace
}  // namespace mw
