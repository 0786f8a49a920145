#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "platform/input.h"

namespace mw {

// A touchscreen plays through buttons drawn over play, and fingers become the input the
// game already takes: a walk button is A or D held, the top buttons are P, M and R, and a
// finger anywhere else is the pointer, pressed as it lands and released as it lifts.
enum class TouchButton { walk_left, walk_right, pause, mute, restart };
inline constexpr std::array<TouchButton, 5> TOUCH_BUTTONS = {
    TouchButton::walk_left, TouchButton::walk_right, TouchButton::pause, TouchButton::mute,
    TouchButton::restart};

// Where each button sits in the game's 1280 x 720 picture. A phone held sideways shows the
// picture about 390 px high, where each is still more than 48 px across; the two walk
// buttons touch, so a thumb slides from one to the other without letting go.
Rect touch_button_area(TouchButton button);

// What one finger is doing: the platform's whole mapping of fingers, kept apart from SDL so
// that its rules read in one place.
class Fingers final {
public:
    // Whether the buttons are there to be pressed: only in play. Elsewhere every finger taps.
    void show_buttons(bool shown);
    bool buttons_shown() const { return shown_; }

    // A finger lands, moves or lifts at a point of the picture. What the game should take
    // from it is appended to `out`.
    void down(std::int64_t id, Point at, std::vector<Event>& out);
    void move(std::int64_t id, Point at);
    void up(std::int64_t id, std::vector<Event>& out);
    // The system took the finger away (a call came in): it lets go of what it held, and
    // a drag it was making flings nothing.
    void cancel(std::int64_t id, std::vector<Event>& out);
    // A new batch of events begins. A press and its release that came in one batch would
    // be played in one frame, before the game had read where the finger was: such a
    // release waits for the next batch, and comes first in it.
    void begin_batch(std::vector<Event>& out);

    // A walk button held: A or D. Nothing while the buttons are hidden.
    bool holds(Key key) const;
    bool pressed(TouchButton button) const;
    // The finger that stands for the pointer, or where it last was; none before one has.
    std::optional<Point> pointer() const { return pointer_; }

    // The buttons are drawn from a finger's first touch until a real mouse moves or a key is
    // pressed: a player with both sees them only while playing with fingers.
    bool in_use() const { return in_use_; }
    void forget_in_use() { in_use_ = false; }

    // Every finger gone, as when the window is closed.
    void clear();

private:
    // What a finger took hold of as it landed, for as long as it stays down.
    enum class Role { pointer, walk, button, tap, nothing };
    struct Finger {
        std::int64_t id = 0;
        Role role = Role::nothing;
        // The button it holds: the walk button under it, which changes as it slides; the
        // top button it pressed, which does not.
        std::optional<TouchButton> button;
    };
    Finger* find(std::int64_t id);
    const Finger* holding(TouchButton button) const;
    void lift(std::int64_t id);

    std::vector<Finger> fingers_;
    std::optional<Point> pointer_;
    bool shown_ = false;
    bool in_use_ = false;
    // The pointer finger's press came in this batch.
    bool pressed_this_batch_ = false;
    // Its release came in it too, and waits for the next.
    bool release_waiting_ = false;
};

// The one set of fingers every touchscreen reaches the game through.
Fingers& fingers();

// What the game asks of them: whether to offer the buttons (in play), and how to draw them.
void touch_show_buttons(bool shown);
bool touch_in_use();
bool touch_pressed(TouchButton button);

// SDL reports a finger the system took away (a call coming in, a gesture of the system's
// own) as lifted. Where the system says so apart, touch_cancelled marks the finger first,
// and its lift is taken as a cancel. touch_take_cancel tells that of a lift, once.
void touch_cancelled(std::int64_t id);
bool touch_take_cancel(std::int64_t id);
// In the touch file of src/platform/os/: starts listening for such word, where there is any,
// as the platform starts.
void touch_watch_cancels();

}  // namespace mw
