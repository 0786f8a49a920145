/*
 * Steps until one returns false, then destroys the turns before platform shutdown.
 */
#include "platform/main_loop.h"

#include "platform/window.h"

namespace mw {

void run_main_loop(std::unique_ptr<LoopTurns> turns) {
    while (turns->step()) {
    }
    turns.reset();
    platform_shutdown();
}

}  // namespace mw
