// Whether the display may sleep. Apart from window.cpp because it reaches below SDL, into
// the X connection SDL holds, whose headers bring macros the rest of the platform is
// better without.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/window.h"

namespace mw {

namespace {

// Holding the screensaver off, SDL asks the desktop over the session bus, and where no
// service there takes the request, asks the X server itself through its screensaver
// extension (libXss, loaded by SDL when the system has it). Allowing it again, SDL only
// tells the bus, and skips the X server, which goes on holding the screensaver off for as
// long as SDL's connection lasts: the game's whole life. So the X server is told here.
// Without libXss in the process SDL never asked the X server, and there is nothing to undo;
// a server that holds nothing for SDL's connection ignores the request.
void release_x_screensaver(Window& window) {
    if (!window.handle()) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.handle(), &info) || info.subsystem != SDL_SYSWM_X11) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    void* xss = dlopen("libXss.so.1", RTLD_LAZY | RTLD_NOLOAD);
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xss && xlib) {
        using Suspend = void (*)(Display*, Bool);
        using Flush = int (*)(Display*);
        const auto suspend = reinterpret_cast<Suspend>(dlsym(xss, "XScreenSaverSuspend"));
        const auto flush = reinterpret_cast<Flush>(dlsym(xlib, "XFlush"));
        if (suspend && flush) {
            suspend(info.info.x11.display, False);
            flush(info.info.x11.display);
        }
    }
    // Each was opened only if already loaded; closing drops that one reference.
    if (xss) dlclose(xss);
    if (xlib) dlclose(xlib);
#endif
}

}  // namespace

void window_keep_display_awake(Window& window, bool awake) {
    if (awake && !SDL_GetHintBoolean(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, SDL_FALSE)) {
        SDL_DisableScreenSaver();
        return;
    }
    SDL_EnableScreenSaver();
    release_x_screensaver(window);
}

}  // namespace mw
