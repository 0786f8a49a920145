#pragma once

#include <optional>
#include <vector>

#include "core/geometry.h"

namespace mw {

class Window;

// Escape and P pause, M mutes. `start` is the gamepad's Start button, which starts play
// as SPACE does and pauses as Escape does.
enum class Key { space, r, a, d, escape, p, m, start, other };

// A gamepad reaches the game as the keys it stands in for: the south button comes as
// SPACE, Back as R, Start as its own key. Only the fling has an event of its own.
struct Event {
    enum class Type {
        quit,
        key_down,
        mouse_down,
        mouse_up,
        // F11, or Enter with Alt held.
        fullscreen_toggle,
        // The gamepad's right trigger pulled past half way, or its right shoulder pressed.
        pad_fling,
        // The window stops or starts being seen. Being hidden and being minimised come
        // and go separately, so each has its own pair.
        window_hidden,
        window_shown,
        window_minimized,
        window_restored,
        // Another window took the keyboard: the player has turned to something else.
        focus_lost,
        // Uncovered or given another size: what the window showed may be lost.
        window_exposed,
        // A finger touched and lifted where no button was shown (a story or end screen).
        tap,
        // The system took away the finger that was pressing: its release never comes, and
        // what it pressed for must not happen.
        press_cancelled,
    };
    Type type = Type::quit;
    Key key = Key::other;  // for key_down
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
};

// Every pending event, in order, into `out` (cleared first; reused to avoid allocating
// every frame). Key repeats are dropped: a held key counts as one press.
void events_poll(std::vector<Event>& out);
// Sleeps until at least one event is pending, without taking it from the queue.
void events_wait();

// Where the pointer is, in the picture of `window`: the window's own coordinates while the
// picture fills the window, mapped back through the scaling while it is shown larger. While
// fingers play, the finger that stands for the pointer (platform/touch.h).
Point mouse_position(const Window& window);
// A, D: also true while a gamepad's left stick or D-pad is pushed that way, or a finger
// holds a walk button.
bool key_held(Key key);
// How far a gamepad's right stick is pushed, each axis in [-1, 1] with y downwards and the
// length at most 1; nothing while it rests inside its dead zone or no gamepad is there.
std::optional<Vector2> pad_aim();
// Gamepads are opened as they are plugged in; platform_shutdown closes those still open.
void pads_close();

}  // namespace mw
