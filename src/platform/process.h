#pragma once

#include <string>

namespace mw {

// Makes the standard streams safe to use, whatever the game was started with: on POSIX
// systems each of descriptors 0, 1 and 2 that is closed is opened on /dev/null, and a write
// to a pipe nobody reads any more fails instead of killing the game; on Windows a stream
// with no handle behind it (a GUI program started from the desktop has none) writes into
// NUL. Call first thing in main, before anything opens a file or a socket: a closed
// descriptor would be handed to the next file opened, and the game's console lines, or a
// library's, written into it (the X connection, say).
void prepare_standard_streams();

// Tells the player why the game cannot start: one line on standard error, and on Windows,
// where a GUI program has no console to show it, in a message box as well.
void report_fatal_error(const std::string& line);

}  // namespace mw
