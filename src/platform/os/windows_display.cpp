// The display on Windows: SDL shows the window's surface, keeps the display awake
// (SetThreadExecutionState) and lets it sleep again by itself, and closing the window
// raises no error to let pass.
#include <SDL.h>

#include "platform/window.h"

namespace mw {

void tolerate_messages_to_gone_windows() {}

SDL_Surface* window_surface(SDL_Window* window) { return SDL_GetWindowSurface(window); }
int show_window_surface(SDL_Window* window, SDL_Surface*) { return SDL_UpdateWindowSurface(window); }
bool window_shows_icon() { return true; }

void window_keep_display_awake(Window&, bool awake) {
    if (awake && !SDL_GetHintBoolean(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, SDL_FALSE)) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

}  // namespace mw
