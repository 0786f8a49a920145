#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/image.h"
#include "platform/input.h"

// What tests and tools reach into the platform with, and the game itself never calls.
namespace mw {

// The game runs headless in tests and tools. Pushed events travel through the real event
// queue, but never reach the keyboard or mouse state, so those can be replaced, and so can
// the clock. An empty function or nullopt restores the real source.
void push_event(const Event& event);
// A key-down the system marks as auto-repeat, as sent while a key is held.
void push_key_repeat(Key key);
void set_key_held_override(std::function<bool(Key)> held);
void set_mouse_override(std::optional<Point> position);
void set_ticks_override(std::function<std::uint64_t()> ticks);

// How many pictures image_load and image_load_from_bytes have been asked to decode since
// the program started: lets tools and tests see pictures decoded more often than they
// need to be.
std::uint64_t image_load_count();

// Writes a PNG file. Throws PlatformError when it cannot.
void image_save_png(const Image& image, const std::string& path);

}  // namespace mw
