// What the game asks of X below SDL: whether the display may sleep, and which X errors
// are harmless. Apart from window.cpp because Xlib's headers bring macros the rest of the
// platform is better without.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdlib>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xproto.h>
#endif

#include "platform/window.h"

namespace mw {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
using XErrorHandler = int (*)(Display*, XErrorEvent*);
XErrorHandler g_previous_x_error_handler = nullptr;

// SDL wakes its own waiting event loop with a message to the game's window, sent over a
// second connection. When the wait ends because the window is closed, the game can destroy
// the window before the X server has delivered that message; the server then reports the
// message's window as bad, and Xlib's default handler ends the program with status 1, just
// as it was quitting cleanly. A message to a window that is gone is lost and nothing more,
// so that error is let pass; every other error goes where it went before.
int let_messages_to_gone_windows_pass(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    return g_previous_x_error_handler ? g_previous_x_error_handler(display, error) : 0;
}
#endif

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

void tolerate_messages_to_gone_windows() {
#if defined(SDL_VIDEO_DRIVER_X11)
    // Before SDL starts, so that its own handler passes errors on to this one, and gives it
    // back before it closes its connections, where such an error is reported. Only where
    // there is an X display; libX11 then stays loaded, as SDL would load it anyway.
    static bool installed = false;
    const char* display = std::getenv("DISPLAY");
    if (installed || !display || !*display) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (!xlib) return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    const auto set_handler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (!set_handler) return;
    g_previous_x_error_handler = set_handler(let_messages_to_gone_windows_pass);
    installed = true;
#endif
}

// SDL keeps the surface and hands it to X itself, by the path choose_present_path settled.
SDL_Surface* window_surface(SDL_Window* window) { return SDL_GetWindowSurface(window); }
int show_window_surface(SDL_Window* window, SDL_Surface*) { return SDL_UpdateWindowSurface(window); }
bool window_shows_icon() { return true; }

void window_keep_display_awake(Window& window, bool awake) {
    if (awake && !SDL_GetHintBoolean(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, SDL_FALSE)) {
        SDL_DisableScreenSaver();
        return;
    }
    SDL_EnableScreenSaver();
    release_x_screensaver(window);
}

}  // namespace mw
