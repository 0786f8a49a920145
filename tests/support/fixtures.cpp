/*
 * Gives tests a private working directory and a Game whose input and clock they steer. A test
 * writes its asset files, calls start(), then changes the fixture's fields and runs frames.
 * Teardown destroys the game first, then leaves and removes the directory, and drops the picture
 * caches last.
 */
#include "support/fixtures.h"

#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "platform/draw.h"
#include "platform/testing/hooks.h"

namespace mw::test {

namespace {

std::vector<std::unique_ptr<PictureCache>>& picture_sources() {
    // Held by pointer, so references from fresh_pictures() stay valid when the vector grows.
    static std::vector<std::unique_ptr<PictureCache>> sources;
    return sources;
}

}  // namespace

PictureCache& fresh_pictures() {
    picture_sources().push_back(std::make_unique<PictureCache>());
    return *picture_sources().back();
}

RandomEngine& test_random() {
    static RandomEngine engine{1};
    return engine;
}

void TempDirTest::SetUp() {
    previous_ = std::filesystem::current_path();
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() /
          ("murkwane-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
}

void TempDirTest::TearDown() {
    // The process steps out before the directory is removed, so it is never left in a deleted one.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Objects keep their pictures, not their source.
    picture_sources().clear();
}

void write_png(const std::string& name, int width, int height, Rgba color) {
    Image image = image_create(width, height, true);
    // fill() paints opaque; a multiply then brings the alpha down.
    fill(image, Color{color.r, color.g, color.b});
    if (color.a != 255) image_multiply(image, 255, 255, 255, color.a);
    image_save_png(image, name);
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

}  // namespace mw::test

namespace mw::test {

void GameTest::SetUp() { TempDirTest::SetUp(); }

void GameTest::TearDown() {
    // The game's callbacks capture this fixture, so it goes while the fields they read and its
    // directory still exist.
    game.reset();
    TempDirTest::TearDown();
}

Game& GameTest::start() {
    GameSeams seams;
    // The callbacks read the fields at each call, so changes made after start() still reach the
    // game.
    seams.key_held = [this](Key k) { return (k == Key::a && held_a) || (k == Key::d && held_d); };
    seams.pointer = [this] { return mouse; };
    seams.ticks = [this] { return now_ms; };
    if (seed) seams.random.seed(*seed);
    game = std::make_unique<Game>(std::move(seams));
    // Attached once the game is built, so requests made during its construction are not recorded.
    game->sounds().on_request = [this](const std::string& r) { requests.push_back(r); };
    return *game;
}

bool GameTest::frame_with(const std::vector<Event>& events) {
    // Queued before the frame runs, in the order given; start() must have been called, as `game`
    // is null until then.
    for (const Event& e : events) push_event(e);
    return game->frame();
}

}  // namespace mw::test
