#pragma once

#include <string>

#include "measure.h"

namespace mw::bench {

// The game's side of the busy-machine sound run: plays in the window it opens, with the
// pictures and sounds of `dir`, and writes the moment of each jump it asks for, one a line
// in nanoseconds of the steady clock, to `requests_file` when the window is closed.
int busy_sound_child(const std::string& dir, const std::string& requests_file);

// The floor's side of it: a steady 440 Hz tone for `seconds`, through SDL alone.
int busy_sound_floor_child(double seconds);

// Plays a minute of flings (seconds with `short_run`) in a real window with a private
// sound server beside two busy processes, with a soundtrack and with the effects alone,
// records the sink, and checks the gaps inside sounds and each jump's delay from its
// request.
void measure_busy_sound(bool short_run, Budgets& b);

}  // namespace mw::bench
