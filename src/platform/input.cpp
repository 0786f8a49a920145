#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/window.h"
#include "platform/seams.h"

namespace mw {

namespace {

// The gamepads plugged in, in the order they came.
std::vector<SDL_GameController*> pads;
SDL_Joystick* virtual_pad = nullptr;

// How far a stick must leave its centre before it counts: worn sticks rest a little off it.
constexpr double STICK_DEAD_ZONE = 0.25;
// How far the right trigger must be pulled to fling, and released again to fling anew.
constexpr double TRIGGER_PULLED = 0.5;
bool trigger_was_pulled = false;

double axis_value(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    return std::clamp(SDL_GameControllerGetAxis(pad, axis) / 32767.0, -1.0, 1.0);
}

bool any_pad_button(SDL_GameControllerButton button) {
    return std::any_of(pads.begin(), pads.end(), [button](SDL_GameController* pad) {
        return SDL_GameControllerGetButton(pad, button) != 0;
    });
}

// A pad's left stick or D-pad pushed to the left (direction -1) or right (1).
bool pad_walks(int direction) {
    if (any_pad_button(direction < 0 ? SDL_CONTROLLER_BUTTON_DPAD_LEFT
                                     : SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) {
        return true;
    }
    return std::any_of(pads.begin(), pads.end(), [direction](SDL_GameController* pad) {
        return axis_value(pad, SDL_CONTROLLER_AXIS_LEFTX) * direction > STICK_DEAD_ZONE;
    });
}

bool trigger_pulled() {
    return std::any_of(pads.begin(), pads.end(), [](SDL_GameController* pad) {
        return axis_value(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= TRIGGER_PULLED;
    });
}

void pad_added(int device_index) {
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    // One that cannot be opened is left alone: the game plays on without it.
    if (!pad) return;
    // The system announces a pad already open again when the subsystem starts.
    if (std::find(pads.begin(), pads.end(), pad) != pads.end()) {
        SDL_GameControllerClose(pad);
        return;
    }
    pads.push_back(pad);
}

void pad_removed(SDL_JoystickID id) {
    const auto gone = std::find_if(pads.begin(), pads.end(), [id](SDL_GameController* pad) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
    });
    if (gone == pads.end()) return;
    SDL_GameControllerClose(*gone);
    pads.erase(gone);
}

// What a gamepad button stands in for; nothing for the buttons the game does not use.
std::optional<Event> event_from_pad_button(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return Event{Event::Type::key_down, Key::space};
        case SDL_CONTROLLER_BUTTON_START: return Event{Event::Type::key_down, Key::start};
        case SDL_CONTROLLER_BUTTON_BACK: return Event{Event::Type::key_down, Key::r};
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Event{Event::Type::pad_fling, Key::other};
        default: return std::nullopt;
    }
}

std::optional<Event> event_from_window(Uint8 what) {
    switch (what) {
        case SDL_WINDOWEVENT_HIDDEN: return Event{Event::Type::window_hidden, Key::other};
        case SDL_WINDOWEVENT_SHOWN: return Event{Event::Type::window_shown, Key::other};
        case SDL_WINDOWEVENT_MINIMIZED: return Event{Event::Type::window_minimized, Key::other};
        // Maximised from minimised is back in sight too.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: return Event{Event::Type::window_restored, Key::other};
        case SDL_WINDOWEVENT_FOCUS_LOST: return Event{Event::Type::focus_lost, Key::other};
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: return Event{Event::Type::window_exposed, Key::other};
        default: return std::nullopt;
    }
}

bool is_fullscreen_key(const SDL_Keysym& key) {
    if (key.sym == SDLK_F11) return true;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

Key key_from_sdl(SDL_Keycode code) {
    switch (code) {
        case SDLK_SPACE: return Key::space;
        case SDLK_r: return Key::r;
        case SDLK_a: return Key::a;
        case SDLK_d: return Key::d;
        case SDLK_ESCAPE: return Key::escape;
        case SDLK_p: return Key::p;
        case SDLK_m: return Key::m;
        default: return Key::other;
    }
}

SDL_Keycode sdl_from_key(Key key) {
    switch (key) {
        case Key::space: return SDLK_SPACE;
        case Key::r: return SDLK_r;
        case Key::a: return SDLK_a;
        case Key::d: return SDLK_d;
        case Key::escape: return SDLK_ESCAPE;
        case Key::p: return SDLK_p;
        case Key::m: return SDLK_m;
        // Start is a pad's button, pushed as one below.
        case Key::start:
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
                if (e.key.repeat != 0) break;
                if (is_fullscreen_key(e.key.keysym)) {
                    out.push_back({Event::Type::fullscreen_toggle, Key::other});
                } else {
                    out.push_back({Event::Type::key_down, key_from_sdl(e.key.keysym.sym)});
                }
                break;
            case SDL_MOUSEBUTTONDOWN: out.push_back({Event::Type::mouse_down, Key::other}); break;
            case SDL_MOUSEBUTTONUP: out.push_back({Event::Type::mouse_up, Key::other}); break;
            case SDL_WINDOWEVENT:
                if (const auto event = event_from_window(e.window.event)) out.push_back(*event);
                break;
            case SDL_CONTROLLERDEVICEADDED: pad_added(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: pad_removed(e.cdevice.which); break;
            case SDL_CONTROLLERBUTTONDOWN:
                if (const auto event = event_from_pad_button(e.cbutton.button)) out.push_back(*event);
                break;
            case SDL_CONTROLLERAXISMOTION:
                // The trigger flings once as it passes half way; it must be let go to fling again.
                if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
                    const bool pulled = trigger_pulled();
                    if (pulled && !trigger_was_pulled) {
                        out.push_back({Event::Type::pad_fling, Key::other});
                    }
                    trigger_was_pulled = pulled;
                }
                break;
            default: break;
        }
    }
}

void events_wait() {
    // With a joystick open, the event layer would wake every millisecond to read it; the
    // game reads no pad while it waits, so the joystick events are off until it is back.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_WaitEvent(nullptr);
    SDL_JoystickEventState(SDL_ENABLE);
}

Point mouse_position() {
    Point p;
    SDL_GetMouseState(&p.x, &p.y);
    return window_point_to_picture(p);
}

bool key_held(Key key) {
    if (key == Key::other) return false;
    if (key == Key::a && pad_walks(-1)) return true;
    if (key == Key::d && pad_walks(1)) return true;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    const SDL_Scancode code = SDL_GetScancodeFromKey(sdl_from_key(key));
    return state && code > SDL_SCANCODE_UNKNOWN && code < count && state[code] != 0;
}

std::optional<Vector2> pad_aim() {
    for (SDL_GameController* pad : pads) {
        Vector2 aim{axis_value(pad, SDL_CONTROLLER_AXIS_RIGHTX),
                    axis_value(pad, SDL_CONTROLLER_AXIS_RIGHTY)};
        const double length = aim.magnitude();
        if (length <= STICK_DEAD_ZONE) continue;
        // A square gate lets the corners reach past full deflection.
        if (length > 1.0) aim = Vector2{aim.x / length, aim.y / length};
        return aim;
    }
    return std::nullopt;
}

void pads_close() {
    for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
    pads.clear();
    trigger_was_pulled = false;
    virtual_pad_detach();
}

void push_event(const Event& event) {
    SDL_Event e{};
    switch (event.type) {
        case Event::Type::quit: e.type = SDL_QUIT; break;
        case Event::Type::key_down:
            if (event.key == Key::start) {
                e.type = SDL_CONTROLLERBUTTONDOWN;
                e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
                e.cbutton.state = SDL_PRESSED;
            } else {
                e = key_down_event(event.key, false);
            }
            break;
        case Event::Type::fullscreen_toggle:
            e = key_down_event(Key::other, false);
            e.key.keysym.sym = SDLK_F11;
            e.key.keysym.scancode = SDL_SCANCODE_F11;
            break;
        case Event::Type::pad_fling:
            e.type = SDL_CONTROLLERBUTTONDOWN;
            e.cbutton.button = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
            e.cbutton.state = SDL_PRESSED;
            break;
        case Event::Type::window_hidden:
        case Event::Type::window_shown:
        case Event::Type::window_minimized:
        case Event::Type::window_restored:
        case Event::Type::focus_lost:
        case Event::Type::window_exposed:
            e.type = SDL_WINDOWEVENT;
            e.window.event = event.type == Event::Type::window_hidden      ? SDL_WINDOWEVENT_HIDDEN
                             : event.type == Event::Type::window_shown     ? SDL_WINDOWEVENT_SHOWN
                             : event.type == Event::Type::window_minimized ? SDL_WINDOWEVENT_MINIMIZED
                             : event.type == Event::Type::focus_lost       ? SDL_WINDOWEVENT_FOCUS_LOST
                             : event.type == Event::Type::window_exposed   ? SDL_WINDOWEVENT_EXPOSED
                                                                           : SDL_WINDOWEVENT_RESTORED;
            break;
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

namespace {

SDL_GameControllerAxis sdl_from_axis(PadAxis axis) {
    switch (axis) {
        case PadAxis::left_x: return SDL_CONTROLLER_AXIS_LEFTX;
        case PadAxis::left_y: return SDL_CONTROLLER_AXIS_LEFTY;
        case PadAxis::right_x: return SDL_CONTROLLER_AXIS_RIGHTX;
        case PadAxis::right_y: return SDL_CONTROLLER_AXIS_RIGHTY;
        case PadAxis::right_trigger: break;
    }
    return SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

SDL_GameControllerButton sdl_from_button(PadButton button) {
    switch (button) {
        case PadButton::south: return SDL_CONTROLLER_BUTTON_A;
        case PadButton::back: return SDL_CONTROLLER_BUTTON_BACK;
        case PadButton::start: return SDL_CONTROLLER_BUTTON_START;
        case PadButton::right_shoulder: return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
        case PadButton::dpad_left: return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        case PadButton::dpad_right: break;
    }
    return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
}

}  // namespace

void virtual_pad_attach() {
    virtual_pad_detach();
    // Every axis and button of a standard pad, in the controller layer's own order, so
    // that the layer maps each to itself.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) throw PlatformError(std::string("cannot attach a virtual pad: ") + SDL_GetError());
    virtual_pad = SDL_JoystickOpen(index);
    if (!virtual_pad) {
        SDL_JoystickDetachVirtual(index);
        throw PlatformError(std::string("cannot open the virtual pad: ") + SDL_GetError());
    }
}

void virtual_pad_set_axis(PadAxis axis, double value) {
    if (!virtual_pad) return;
    const double raw = std::clamp(value, -1.0, 1.0) * 32767.0;
    SDL_JoystickSetVirtualAxis(virtual_pad, sdl_from_axis(axis), static_cast<Sint16>(std::lround(raw)));
}

void virtual_pad_set_button(PadButton button, bool down) {
    if (!virtual_pad) return;
    SDL_JoystickSetVirtualButton(virtual_pad, sdl_from_button(button), down ? 1 : 0);
}

void virtual_pad_detach() {
    if (!virtual_pad) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(virtual_pad);
    SDL_JoystickClose(virtual_pad);
    virtual_pad = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
}

}  // namespace mw
