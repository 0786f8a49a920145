#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/random.h"
#include "platform/image.h"
#include "platform/testing/hooks.h"
#include "world/picture_cache.h"

namespace mw::test {

// Runs each test in a fresh, empty working directory, so asset files are exactly those
// the test writes. The previous directory is restored afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir;

private:
    std::filesystem::path previous_;
};

// A picture source of its own for the object about to be made, so that the object shows
// its files as they are now, whatever was made before it. Each lasts until the test ends.
PictureCache& fresh_pictures();

// The random source of scientists a test makes itself, outside a game. It starts from a
// fixed seed; a test that depends on the phases it draws seeds it first.
RandomEngine& test_random();

// Writes a width x height PNG of one colour into the working directory.
void write_png(const std::string& name, int width, int height, Rgba color);

// Writes arbitrary bytes to a file.
void write_file(const std::string& name, const std::string& bytes);

}  // namespace mw::test

#include <memory>
#include <vector>

#include "game/game.h"
#include "platform/input.h"

namespace mw::test {

// A real Game, headless, in an empty working directory, with the held keys, pointer and
// clock under the test's control, and every sound request recorded in `requests`.
class GameTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Constructs the game (after the test has written any asset files it wants).
    Game& start();
    // Pushes events, then runs one frame; returns frame()'s result.
    bool frame_with(const std::vector<Event>& events);

    static Event key(Key k) { return Event{Event::Type::key_down, k}; }
    static Event press() { return Event{Event::Type::mouse_down, Key::other}; }
    static Event release() { return Event{Event::Type::mouse_up, Key::other}; }
    static Event quit() { return Event{Event::Type::quit, Key::other}; }

    std::unique_ptr<Game> game;
    std::vector<std::string> requests;
    bool held_a = false;
    bool held_d = false;
    Point mouse{0, 0};
    std::uint64_t now_ms = 0;
    // When set before start(), the game's random source begins from it.
    std::optional<std::uint64_t> seed;
};

}  // namespace mw::test
