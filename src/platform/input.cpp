#include "platform/input.h"

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/seams.h"

namespace mw {

namespace {

std::function<bool(Key)> key_held_override;
std::optional<Point> mouse_override;

Key key_from_sdl(SDL_Keycode code) {
    switch (code) {
        case SDLK_SPACE: return Key::space;
        case SDLK_r: return Key::r;
        case SDLK_a: return Key::a;
        case SDLK_d: return Key::d;
        default: return Key::other;
    }
}

SDL_Keycode sdl_from_key(Key key) {
    switch (key) {
        case Key::space: return SDLK_SPACE;
        case Key::r: return SDLK_r;
        case Key::a: return SDLK_a;
        case Key::d: return SDLK_d;
        case Key::other: break;
    }
    return SDLK_UNKNOWN;
}

SDL_Event key_down_event(Key key, bool repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    e.key.windowID = focus ? SDL_GetWindowID(focus) : 0;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sdl_from_key(key);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    return e;
}

void push(SDL_Event& e) {
    if (SDL_PushEvent(&e) < 0) {
        throw PlatformError(std::string("cannot queue an event: ") + SDL_GetError());
    }
}

}  // namespace

void events_poll(std::vector<Event>& out) {
    out.clear();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.push_back({Event::Type::quit, Key::other}); break;
            case SDL_KEYDOWN:
                // A held key sends repeats; the game counts a press once.
                if (e.key.repeat == 0) {
                    out.push_back({Event::Type::key_down, key_from_sdl(e.key.keysym.sym)});
                }
                break;
            case SDL_MOUSEBUTTONDOWN: out.push_back({Event::Type::mouse_down, Key::other}); break;
            case SDL_MOUSEBUTTONUP: out.push_back({Event::Type::mouse_up, Key::other}); break;
            default: break;
        }
    }
}

Point mouse_position() {
    if (mouse_override) return *mouse_override;
    Point p;
    SDL_GetMouseState(&p.x, &p.y);
    return p;
}

bool key_held(Key key) {
    if (key_held_override) return key_held_override(key);
    if (key == Key::other) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    const SDL_Scancode code = SDL_GetScancodeFromKey(sdl_from_key(key));
    return state && code > SDL_SCANCODE_UNKNOWN && code < count && state[code] != 0;
}

void push_event(const Event& event) {
    SDL_Event e{};
    switch (event.type) {
        case Event::Type::quit: e.type = SDL_QUIT; break;
        case Event::Type::key_down: e = key_down_event(event.key, false); break;
        case Event::Type::mouse_down:
        case Event::Type::mouse_up: {
            const bool down = event.type == Event::Type::mouse_down;
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            SDL_Window* focus = SDL_GetMouseFocus();
            e.button.windowID = focus ? SDL_GetWindowID(focus) : 0;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            const Point p = mouse_position();
            e.button.x = p.x;
            e.button.y = p.y;
            break;
        }
    }
    push(e);
}

void push_key_repeat(Key key) {
    SDL_Event e = key_down_event(key, true);
    push(e);
}

void set_key_held_override(std::function<bool(Key)> held) { key_held_override = std::move(held); }

void set_mouse_override(std::optional<Point> position) { mouse_override = position; }

}  // namespace mw
