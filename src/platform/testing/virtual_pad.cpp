#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/error.h"
#include "platform/testing/hooks.h"

namespace mw {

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

// The virtual pad plugged in now, by its instance id: the id outlives the joystick it
// named (platform_shutdown closes every joystick and unplugs every virtual one) and is
// never given to another, so a pad gone that way is simply not found.
SDL_JoystickID virtual_pad = -1;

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
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    if (!pad) {
        SDL_JoystickDetachVirtual(index);
        throw PlatformError(std::string("cannot open the virtual pad: ") + SDL_GetError());
    }
    virtual_pad = SDL_JoystickInstanceID(pad);
}

void virtual_pad_set_axis(PadAxis axis, double value) {
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(virtual_pad);
    if (!pad) return;
    const double raw = std::clamp(value, -1.0, 1.0) * 32767.0;
    SDL_JoystickSetVirtualAxis(pad, sdl_from_axis(axis), static_cast<Sint16>(std::lround(raw)));
}

void virtual_pad_set_button(PadButton button, bool down) {
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(virtual_pad);
    if (!pad) return;
    SDL_JoystickSetVirtualButton(pad, sdl_from_button(button), down ? 1 : 0);
}

void virtual_pad_detach() {
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(virtual_pad);
    const SDL_JoystickID id = virtual_pad;
    virtual_pad = -1;
    if (!pad) return;
    SDL_JoystickClose(pad);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
}

}  // namespace mw
