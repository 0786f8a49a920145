// The game's keys and SDL's codes for them, both ways: for the platform's own code (the
// event queue, and the test library that pushes keys into it).
#pragma once

#include <SDL.h>

#include <utility>

#include "platform/input.h"

namespace mw {

// Start is a pad's button and has no key code; every other key not listed is Key::other.
inline constexpr std::pair<Key, SDL_Keycode> KEY_CODES[] = {
    {Key::space, SDLK_SPACE}, {Key::r, SDLK_r}, {Key::a, SDLK_a},     {Key::d, SDLK_d},
    {Key::escape, SDLK_ESCAPE}, {Key::p, SDLK_p}, {Key::m, SDLK_m}};

inline Key key_from_sdl(SDL_Keycode code) {
    for (const auto& [key, sdl] : KEY_CODES) {
        if (sdl == code) return key;
    }
    return Key::other;
}

inline SDL_Keycode sdl_from_key(Key key) {
    for (const auto& [known, sdl] : KEY_CODES) {
        if (known == key) return sdl;
    }
    return SDLK_UNKNOWN;
}

}  // namespace mw
