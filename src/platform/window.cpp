#include "platform/window.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>

#include "platform/error.h"

namespace mw {

namespace {

// What platform_init has started, so that a second call starts nothing twice and
// platform_shutdown closes exactly what is open, even after a failure part-way.
bool sdl_started = false;
bool text_started = false;

// How the window's pixels reach the screen; asked once the video driver is known and
// before the window surface is first requested, when SDL settles it for good.
//
// Everything is drawn into the window surface, so presenting only has to hand its pixels
// to the display. On X11 SDL's default copies them into an OpenGL texture every frame
// and draws that: without a GPU (virtual machines, remote desktops, Mesa's software
// driver) that costs milliseconds a frame and loads some 100 MB of GL driver, for
// nothing the game uses. X11's own framebuffer (a shared-memory image) does the same
// work at a fraction of that. Other drivers keep SDL's choice: Wayland, for one, has no
// framebuffer of its own and can only present through a texture.
//
// At normal priority SDL refuses the hint while SDL_FRAMEBUFFER_ACCELERATION is set in
// the environment, so a player who asks for a path still gets it.
void choose_present_path() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_NORMAL);
    }
}

}  // namespace

void platform_init() {
    // SDL's own SIGINT and SIGTERM handlers stay in place: they turn those signals into
    // a quit event, so an interrupted game leaves through its normal path.
    if (!sdl_started) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            throw PlatformError(std::string("cannot start the video system: ") + SDL_GetError());
        }
        sdl_started = true;
        choose_present_path();
    }
    if (!text_started) {
        if (TTF_Init() != 0) {
            throw PlatformError(std::string("cannot start the text renderer: ") + TTF_GetError());
        }
        text_started = true;
    }
}

void platform_shutdown() {
    if (text_started) TTF_Quit();
    if (sdl_started) SDL_Quit();
    text_started = sdl_started = false;
}

void Window::Destroy::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

Window window_open(int width, int height) {
    SDL_Window* handle = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_SHOWN);
    if (!handle) throw PlatformError(std::string("cannot open the window: ") + SDL_GetError());
    Window window;
    window.window_.reset(handle);
    SDL_Surface* surface = SDL_GetWindowSurface(handle);
    if (!surface) {
        throw PlatformError(std::string("cannot open the window: ") + SDL_GetError());
    }
    window.surface_ = Image(surface, false);
    return window;
}

void window_set_caption(Window& window, const std::string& text) {
    if (window.handle()) SDL_SetWindowTitle(window.handle(), text.c_str());
}

void window_present(Window& window) {
    if (window.handle()) SDL_UpdateWindowSurface(window.handle());
}

}  // namespace mw
