#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mw {

enum class Key { space, r, a, d, other };

struct Event {
    enum class Type { quit, key_down, mouse_down, mouse_up };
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

Point mouse_position();
bool key_held(Key key);
// Whole milliseconds since start; never decreases.
std::uint64_t ticks_ms();

// Seams for tests, which run the game headless. Pushed events travel through the real
// event queue, but never reach the keyboard or mouse state, so those can be replaced.
// An empty function or nullopt restores the real source.
void push_event(const Event& event);
// A key-down the system marks as auto-repeat, as sent while a key is held.
void push_key_repeat(Key key);
void set_key_held_override(std::function<bool(Key)> held);
void set_mouse_override(std::optional<Point> position);
void set_ticks_override(std::function<std::uint64_t()> ticks);

}  // namespace mw
