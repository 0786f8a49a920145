// Counts, for the tests and the bench, what the game's own code does, without a line of
// it in the game: the linker hands every call the game's library makes to the functions
// named below to the wrappers here instead (--wrap, set by murkwane_testing), and each
// wrapper counts the call and makes it.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/testing/hooks.h"

// The wrapped functions of the game's own library are C++ ones, named for the linker as
// the compiler mangles them (MURKWANE_IMAGE_LOAD_SYMBOL and its twin, from CMakeLists.txt).
mw::Image real_image_load(const std::string& path, bool alpha)
    __asm__("__real_" MURKWANE_IMAGE_LOAD_SYMBOL);
mw::Image counted_image_load(const std::string& path, bool alpha)
    __asm__("__wrap_" MURKWANE_IMAGE_LOAD_SYMBOL);
mw::Image real_image_load_from_bytes(std::span<const unsigned char> bytes, bool alpha,
                                     const std::string& name)
    __asm__("__real_" MURKWANE_IMAGE_LOAD_FROM_BYTES_SYMBOL);
mw::Image counted_image_load_from_bytes(std::span<const unsigned char> bytes, bool alpha,
                                        const std::string& name)
    __asm__("__wrap_" MURKWANE_IMAGE_LOAD_FROM_BYTES_SYMBOL);

extern "C" int __real_SDL_UpdateWindowSurface(SDL_Window* window);
extern "C" int __wrap_SDL_UpdateWindowSurface(SDL_Window* window);

namespace {

std::atomic<std::uint64_t> presents{0};
std::atomic<std::uint64_t> image_loads{0};

}  // namespace

mw::Image counted_image_load(const std::string& path, bool alpha) {
    ++image_loads;
    return real_image_load(path, alpha);
}

mw::Image counted_image_load_from_bytes(std::span<const unsigned char> bytes, bool alpha,
                                        const std::string& name) {
    ++image_loads;
    return real_image_load_from_bytes(bytes, alpha, name);
}

// Only window_present hands the window's pictures to the display.
extern "C" int __wrap_SDL_UpdateWindowSurface(SDL_Window* window) {
    ++presents;
    return __real_SDL_UpdateWindowSurface(window);
}

namespace mw {

std::uint64_t window_present_count() { return presents; }

std::uint64_t image_load_count() { return image_loads; }

}  // namespace mw
