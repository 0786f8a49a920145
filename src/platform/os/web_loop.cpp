#include "platform/main_loop.h"

#include <SDL.h>
#include <emscripten.h>

#include <exception>
#include <string>

#include "platform/audio.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/window.h"

namespace mw {

namespace {

// Lives past main: the browser calls it at every animation frame until the game is done.
std::unique_ptr<LoopTurns> running;

void end_loop() {
    emscripten_cancel_main_loop();
    running.reset();
    platform_shutdown();
}

void animation_frame() {
    try {
        // The sound device's keeper has no thread here: it looks at the device each turn.
        audio_poll();
        if (!running->turn(emscripten_get_now())) end_loop();
    } catch (const PlatformError& error) {
        report_fatal_error(error.what());
        end_loop();
    } catch (const std::exception& error) {
        report_fatal_error(std::string("unexpected error: ") + error.what());
        end_loop();
    }
}

// A hidden tab gets no animation frames, maybe for hours: its game must fall silent now,
// not at the next one. SDL calls this as it queues the event, from the page's own handler.
int watch_visibility(void*, SDL_Event* event) {
    if (running && event->type == SDL_WINDOWEVENT &&
        event->window.event == SDL_WINDOWEVENT_HIDDEN) {
        running->page_hidden();
    }
    return 0;
}

}  // namespace

void run_main_loop(std::unique_ptr<LoopTurns> turns) {
    running = std::move(turns);
    SDL_AddEventWatch(watch_visibility, nullptr);
    // Rate 0: at the browser's own animation frames, whatever the display's rate; the
    // game's pacer decides which of them run a frame. Not simulated as an infinite loop:
    // main returns, and the runtime stays for the loop.
    emscripten_set_main_loop(animation_frame, 0, 0);
}

}  // namespace mw

// The page's own reason to stop play as if the player had looked away: a phone held upright
// (web/index.html), where the picture is too small to play. Queued as the window's loss of
// focus, which the game already answers by pausing play, to go on only when the player says.
// (The game has one window and reads no id from the event.)
extern "C" EMSCRIPTEN_KEEPALIVE void murkwane_focus_lost() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.timestamp = SDL_GetTicks();
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
}
