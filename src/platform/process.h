#pragma once

namespace mw {

// Makes descriptors 0, 1 and 2 safe to use, whatever the game was started with: each one
// that is closed is opened on /dev/null, and a write to a pipe nobody reads any more fails
// instead of killing the game. Call first thing in main, before anything opens a file or a
// socket: a closed descriptor would be handed to the next file opened, and the game's
// console lines, or a library's, written into it (the X connection, say).
void prepare_standard_streams();

}  // namespace mw
