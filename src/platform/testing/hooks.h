#pragma once

#include <cstdint>
#include <string>

#include "platform/image.h"
#include "platform/testing/images.h"
#include "platform/input.h"
#include "platform/window.h"

// What tests and tools reach into the platform with, and the game itself never calls: the
// murkwane_testing library, which the game's executable does not link.
namespace mw {

// The game runs headless in tests and tools. Pushed events travel through the real event
// queue, but never reach the keyboard or mouse state: a game's own GameSeams replace
// those, and its clock, for that game alone.
void push_event(const Event& event);
// A key-down the system marks as auto-repeat, as sent while a key is held.
void push_key_repeat(Key key);

// Gives the window another size, as a window manager or a tiling desktop does from
// outside; the game finds it at its next window_sync.
void window_resize(Window& window, int width, int height);

// A finger on a touchscreen over the window, at `at` of its picture, as the system reports
// one: landing, moving, lifting, or taken away by the system (a call coming in).
enum class FingerAction { down, move, up, cancel };
void push_finger(const Window& window, FingerAction action, std::int64_t id, Point at);

// Puts the system's pointer at `p` of the window, in the window's own coordinates.
void pointer_move(Window& window, Point p);

// How many pictures window_present has handed to the display since the program started.
std::uint64_t window_present_count();

// Whether a stream is open at the sound server now, or is about to be for a sound asked for.
bool audio_streaming();
// Where the playing soundtrack is, in seconds from its beginning (0 when none plays).
double music_position();

// Plays a steady tone of `hz` at 0.6 of full scale for `seconds` on the default device,
// opened as the game opens its own but with SDL alone mixing into it: the bench's floor
// under the game's sound. Throws PlatformError when no device opens.
void play_steady_tone(double seconds, double hz);

// A gamepad made by the system's virtual joystick: plugged in, moved and unplugged through
// the real controller layer, so the game sees it as it sees one in a USB port. Its events
// arrive with the next events_poll. One at a time; attaching throws PlatformError when the
// system cannot make one. Stick values run from -1 to 1, the trigger's from 0 to 1.
// platform_shutdown unplugs it with every other joystick.
enum class PadAxis { left_x, left_y, right_x, right_y, right_trigger };
enum class PadButton { south, back, start, right_shoulder, dpad_left, dpad_right };
void virtual_pad_attach();
void virtual_pad_set_axis(PadAxis axis, double value);
void virtual_pad_set_button(PadButton button, bool down);
void virtual_pad_detach();

// Sets an environment variable where SDL reads it, for this process and the children it
// starts, alike on every system; when `overwrite` is false, only if it is not set yet.
void set_environment(const char* name, const char* value, bool overwrite = true);

}  // namespace mw
