#pragma once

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

}  // namespace mw
