#pragma once

#include <memory>

namespace mw {

// What the program's loop runs. The desktop owns its loop and calls step(), which waits
// for its own time; a browser owns it and calls turn() at each animation frame, which
// never waits. Both run the same frame of the game.
class LoopTurns {
public:
    virtual ~LoopTurns() = default;
    // False once the program is done.
    virtual bool step() = 0;
    virtual bool turn(double now_ms) = 0;
    // The page went out of sight: called at once, between animation frames.
    virtual void page_hidden() = 0;
};

// Runs the loop as the platform has it, then destroys `turns` and shuts the platform down.
// The desktop returns when the loop is done, an error thrown by a turn passing through. A
// browser keeps calling after this has returned (after main, too), and an error ends the
// loop with its one line on the console.
void run_main_loop(std::unique_ptr<LoopTurns> turns);

}  // namespace mw
