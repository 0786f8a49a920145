#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

#include "platform/key_codes.h"
#include "platform/touch.h"
#include "platform/window.h"

namespace mw {

namespace {

// The gamepads plugged in, in the order they came.
std::vector<SDL_GameController*> pads;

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

// A touchscreen's finger; a trackpad's fingers move the pointer and are its business.
void take_finger(const SDL_TouchFingerEvent& f, std::vector<Event>& out) {
    const SDL_TouchDeviceType kind = SDL_GetTouchDeviceType(f.touchId);
    if (kind == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || kind == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE) {
        return;
    }
    Fingers& all = fingers();
    if (f.type == SDL_FINGERUP) {
        if (touch_take_cancel(f.fingerId)) {
            all.cancel(f.fingerId, out);
        } else {
            all.up(f.fingerId, out);
        }
        return;
    }
    const std::optional<Point> at = window_finger_to_picture(f.windowID, f.x, f.y);
    if (!at) return;
    if (f.type == SDL_FINGERDOWN) {
        all.down(f.fingerId, *at, out);
    } else {
        all.move(f.fingerId, *at);
    }
}

}  // namespace

void events_poll(std::vector<Event>& out) {
    out.clear();
    fingers().begin_batch(out);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.push_back({Event::Type::quit, Key::other}); break;
            case SDL_KEYDOWN:
                // A held key sends repeats; the game counts a press once.
                if (e.key.repeat != 0) break;
                fingers().forget_in_use();
                if (is_fullscreen_key(e.key.keysym)) {
                    out.push_back({Event::Type::fullscreen_toggle, Key::other});
                } else {
                    out.push_back({Event::Type::key_down, key_from_sdl(e.key.keysym.sym)});
                }
                break;
            // What the system makes of a finger as a mouse's is already taken as the finger.
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                fingers().forget_in_use();
                out.push_back({Event::Type::mouse_down, Key::other});
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                out.push_back({Event::Type::mouse_up, Key::other});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID) fingers().forget_in_use();
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: take_finger(e.tfinger, out); break;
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

Point mouse_position(const Window& window) {
    const Fingers& all = fingers();
    if (all.in_use() && all.pointer()) return *all.pointer();
    Point p;
    SDL_GetMouseState(&p.x, &p.y);
    return window_point_to_picture(window, p);
}

bool key_held(Key key) {
    if (key == Key::other) return false;
    if (fingers().holds(key)) return true;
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
}

}  // namespace mw
