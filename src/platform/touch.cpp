/*
 * Gives each finger a role as it lands and keeps it until the finger lifts, turning what happens
 * between into events or held keys. Top buttons and the pointer send events at once, while walk
 * buttons send none and are asked about through holds. begin_batch has to run before each batch's
 * events, or a release put off from the last one is never sent. The free functions at the end
 * share one Fingers, beside a separate list of cancelled ids.
 */
#include "platform/touch.h"

#include <algorithm>

namespace mw {

namespace {

constexpr int WALK_SIZE = 112;
constexpr int TOP_SIZE = 96;
constexpr int MARGIN = 24;
// Between the mute and restart buttons, so that a finger meant for one does not take the other.
constexpr int TOP_GAP = 16;
constexpr int PICTURE_WIDTH = 1280;
constexpr int PICTURE_HEIGHT = 720;

// The right and bottom edges are outside, so the touching walk buttons never both claim a point:
// the left one covers x 24 to 135, the right one starts at 136.
bool inside(const Rect& r, Point p) {
    return p.x >= r.left() && p.x < r.right() && p.y >= r.top() && p.y < r.bottom();
}

std::optional<TouchButton> button_at(Point p) {
    for (TouchButton button : TOUCH_BUTTONS) {
        if (inside(touch_button_area(button), p)) return button;
    }
    return std::nullopt;
}

bool is_walk(TouchButton button) {
    return button == TouchButton::walk_left || button == TouchButton::walk_right;
}

Key key_of(TouchButton button) {
    switch (button) {
        case TouchButton::walk_left: return Key::a;
        case TouchButton::walk_right: return Key::d;
        case TouchButton::pause: return Key::p;
        case TouchButton::mute: return Key::m;
        case TouchButton::restart: return Key::r;
    }
    return Key::other;
}

}  // namespace

Rect touch_button_area(TouchButton button) {
    // 720 - 24 - 112 puts the walk buttons' top at 584.
    const int walk_top = PICTURE_HEIGHT - MARGIN - WALK_SIZE;
    switch (button) {
        case TouchButton::walk_left: return Rect(MARGIN, walk_top, WALK_SIZE, WALK_SIZE);
        case TouchButton::walk_right:
            return Rect(MARGIN + WALK_SIZE, walk_top, WALK_SIZE, WALK_SIZE);
        case TouchButton::pause: return Rect(MARGIN, MARGIN, TOP_SIZE, TOP_SIZE);
        case TouchButton::mute:
            // Counted from the right edge: 1280 - 24 - 192 - 16 is 1048, so mute ends at 1144 and
            // restart starts at 1160.
            return Rect(PICTURE_WIDTH - MARGIN - 2 * TOP_SIZE - TOP_GAP, MARGIN, TOP_SIZE, TOP_SIZE);
        case TouchButton::restart:
            return Rect(PICTURE_WIDTH - MARGIN - TOP_SIZE, MARGIN, TOP_SIZE, TOP_SIZE);
    }
    return Rect{};
}

void Fingers::show_buttons(bool shown) { shown_ = shown; }

// The pointer goes into the vector, so it is good only until a finger is added or erased.
Fingers::Finger* Fingers::find(std::int64_t id) {
    const auto it = std::find_if(fingers_.begin(), fingers_.end(),
                                 [id](const Finger& f) { return f.id == id; });
    return it == fingers_.end() ? nullptr : &*it;
}

const Fingers::Finger* Fingers::holding(TouchButton button) const {
    const auto it = std::find_if(fingers_.begin(), fingers_.end(),
                                 [button](const Finger& f) { return f.button == button; });
    return it == fingers_.end() ? nullptr : &*it;
}

void Fingers::down(std::int64_t id, Point at, std::vector<Event>& out) {
    in_use_ = true;
    // A finger the system lost track of comes down again under its old name.
    lift(id);
    // A mark left from an earlier touch under this id would turn the new touch's lift into a
    // cancel.
    touch_take_cancel(id);
    // Stays a tap when the buttons are hidden, and is then reported only as it lifts.
    Finger finger{id, Role::tap, std::nullopt};
    if (shown_) {
        const std::optional<TouchButton> button = button_at(at);
        const bool pointer_taken = std::any_of(fingers_.begin(), fingers_.end(),
                                               [](const Finger& f) { return f.role == Role::pointer; });
        if (button && is_walk(*button)) {
            finger.role = Role::walk;
            finger.button = button;
        } else if (button) {
            finger.role = Role::button;
            finger.button = button;
            // The key goes down as the finger lands; its lift sends nothing.
            out.push_back({Event::Type::key_down, key_of(*button)});
        } else if (pointer_taken) {
            // One pointer at a time: a second finger in the open does nothing.
            finger.role = Role::nothing;
        } else {
            finger.role = Role::pointer;
            pointer_ = at;
            pressed_this_batch_ = true;
            out.push_back({Event::Type::mouse_down, Key::other});
        }
    }
    fingers_.push_back(finger);
}

void Fingers::move(std::int64_t id, Point at) {
    Finger* finger = find(id);
    if (!finger) return;
    if (finger->role == Role::pointer) pointer_ = at;
    // A thumb slides from one walk button to the other, and off both.
    if (finger->role == Role::walk) {
        const std::optional<TouchButton> under = button_at(at);
        // Off both buttons the finger holds nothing but keeps its walk role, so sliding back onto
        // one holds it again.
        finger->button = under && is_walk(*under) ? under : std::nullopt;
    }
}

void Fingers::up(std::int64_t id, std::vector<Event>& out) {
    const Finger* finger = find(id);
    if (!finger) return;
    if (finger->role == Role::pointer) {
        // A press and lift in one batch give mouse_down now and mouse_up from the next
        // begin_batch.
        if (pressed_this_batch_) {
            release_waiting_ = true;
        } else {
            out.push_back({Event::Type::mouse_up, Key::other});
        }
    }
    if (finger->role == Role::tap) out.push_back({Event::Type::tap, Key::other});
    // Comes last, since erasing the finger leaves the pointer to it dangling.
    lift(id);
}

void Fingers::cancel(std::int64_t id, std::vector<Event>& out) {
    const Finger* finger = find(id);
    if (!finger) return;
    if (finger->role == Role::pointer) {
        // The cancel ends the press in place of a release, so none may follow it.
        release_waiting_ = false;
        out.push_back({Event::Type::press_cancelled, Key::other});
    }
    lift(id);
}

void Fingers::begin_batch(std::vector<Event>& out) {
    if (release_waiting_) out.push_back({Event::Type::mouse_up, Key::other});
    release_waiting_ = false;
    pressed_this_batch_ = false;
}

void Fingers::lift(std::int64_t id) {
    std::erase_if(fingers_, [id](const Finger& f) { return f.id == id; });
}

bool Fingers::holds(Key key) const {
    // A finger still down on a walk button when the buttons are hidden keeps its button, so
    // without this test it would go on walking.
    if (!shown_) return false;
    if (key == Key::a) return holding(TouchButton::walk_left) != nullptr;
    if (key == Key::d) return holding(TouchButton::walk_right) != nullptr;
    return false;
}

bool Fingers::pressed(TouchButton button) const { return holding(button) != nullptr; }

// Also hides the buttons and forgets the pointer and any waiting release; the cancelled marks are
// kept elsewhere and stay.
void Fingers::clear() { *this = Fingers{}; }

Fingers& fingers() {
    static Fingers all;
    return all;
}

void touch_show_buttons(bool shown) { fingers().show_buttons(shown); }
bool touch_in_use() { return fingers().in_use(); }
bool touch_pressed(TouchButton button) { return fingers().pressed(button); }

namespace {
// The fingers reported cancelled, until their lift is taken.
std::vector<std::int64_t> cancelled;
}  // namespace

void touch_cancelled(std::int64_t id) { cancelled.push_back(id); }

bool touch_take_cancel(std::int64_t id) {
    const auto it = std::find(cancelled.begin(), cancelled.end(), id);
    if (it == cancelled.end()) return false;
    // Takes away one mark only: an id marked twice answers true twice.
    cancelled.erase(it);
    return true;
}

}  // namespace mw
