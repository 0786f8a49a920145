/*
 * Turns the game's own events and fingers back into SDL events and puts them on SDL's queue, to be
 * read as real input is. Each pushing function fills a zeroed SDL_Event and hands it to push, the
 * one place where a refusal by SDL becomes a PlatformError. Key presses, first or repeated, share
 * one builder; fingers go apart, since their positions are fractions of a window's size.
 */
#include <SDL.h>

#include <string>

#include "platform/error.h"
#include "platform/key_codes.h"
#include "platform/testing/hooks.h"
#include "platform/touch.h"

namespace mw {

namespace {

// The scancode is looked up from the keycode, so that the two agree under the current keyboard
// layout. With no window in focus, the event carries window id 0.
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

// SDL answers 1 for a queued event, 0 for one an event filter dropped and a negative number for a
// failure. Only a failure throws, so a filtered event goes by in silence.
void push(SDL_Event& e) {
    if (SDL_PushEvent(&e) < 0) {
        throw PlatformError(std::string("cannot queue an event: ") + SDL_GetError());
    }
}

}  // namespace

void push_event(const Event& event) {
    SDL_Event e{};
    switch (event.type) {
        case Event::Type::quit: e.type = SDL_QUIT; break;
        case Event::Type::key_down:
            // This key stands for a gamepad's button, so it is sent as a controller event and not
            // as a key.
            if (event.key == Key::start) {
                e.type = SDL_CONTROLLERBUTTONDOWN;
                e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
                e.cbutton.state = SDL_PRESSED;
            } else {
                e = key_down_event(event.key, false);
            }
            break;
        case Event::Type::fullscreen_toggle:
            // Key::other serves only to fill in the window and the pressed state; its keycode and
            // scancode are both replaced by those of F11.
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
            // The last arm is window_restored, the one label left over. A type added to the labels
            // above without an arm here would be pushed as a restore.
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
            // In the window's own coordinates, as the system reports a click.
            SDL_GetMouseState(&e.button.x, &e.button.y);
            break;
        }
        // No single SDL event means either of these: they come from what a finger was doing when
        // it lifted or was taken away. The throw leaves before anything is queued.
        case Event::Type::tap:
        case Event::Type::press_cancelled:
            throw PlatformError("a finger's events are pushed with push_finger");
    }
    push(e);
}

void push_finger(const Window& window, FingerAction action, std::int64_t id, Point at) {
    int width = 0;
    int height = 0;
    // The window must be open, because its size divides the point below. In a window 1280 wide, x
    // 640 becomes 640.5 / 1280, about 0.5004.
    SDL_GetWindowSize(window.handle(), &width, &height);
    SDL_Event e{};
    e.type = action == FingerAction::down   ? SDL_FINGERDOWN
             : action == FingerAction::move ? SDL_FINGERMOTION
                                            : SDL_FINGERUP;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    // The middle of the pixel, across the window as the system gives it.
    e.tfinger.x = static_cast<float>((at.x + 0.5) / width);
    e.tfinger.y = static_cast<float>((at.y + 0.5) / height);
    e.tfinger.pressure = action == FingerAction::up || action == FingerAction::cancel ? 0.0f : 1.0f;
    e.tfinger.windowID = SDL_GetWindowID(window.handle());
    // A cancel travels as an ordinary SDL_FINGERUP, and the mark under the same id is all that
    // tells it from a lift. It has to be in place before the queued event is read.
    if (action == FingerAction::cancel) touch_cancelled(id);
    push(e);
}

void push_key_repeat(Key key) {
    SDL_Event e = key_down_event(key, true);
    push(e);
}

void set_environment(const char* name, const char* value, bool overwrite) {
    SDL_setenv(name, value, overwrite ? 1 : 0);
}

}  // namespace mw
