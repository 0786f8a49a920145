// The display in a browser: the page's canvas. There is no screensaver to hold off and no
// window system whose errors need letting pass; what is left is the picture, drawn and
// handed to the canvas here rather than by SDL.
//
// A canvas takes its pixels as bytes of red, green, blue and alpha, red in the low byte of
// each little-endian word, where the game's pictures have blue (image.cpp), as the
// desktop's windows have it. The window's surface here is in the canvas's order: the
// backdrop and every picture are copied or blended onto it with red and blue exchanged on
// the way, and every byte that is alpha to the canvas is written 255 (draw.cpp), so the
// frame is handed over as it lies, in an ImageData that views the surface's own bytes:
// one putImageData a frame, with no pass over the frame in WebAssembly or JavaScript.
// (SDL's own present copied each frame into an ImageData of its own and set every alpha
// byte in JavaScript; SDL's surface in the canvas's order, drawn on by SDL, sent every
// picture of every frame through its general conversion, pixel by pixel.) The canvas shows
// exactly the pixels drawn, at its own size, which the page scales with the proportions
// kept, pixel by pixel.
#include <SDL.h>
#include <emscripten.h>

#include <cstring>

#include "platform/window.h"

namespace mw {

namespace {

// The canvas's order, red in the low byte; the high byte is unused to SDL.
constexpr Uint32 CANVAS_FORMAT = SDL_PIXELFORMAT_XBGR8888;

// Whether the window is the page's canvas: the replay tool built for node runs the same
// code with SDL's dummy driver, which has no page.
bool shows_on_canvas() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "emscripten") == 0;
}

// The window's surface, for the one window a page has.
struct Canvas {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
};

Canvas& canvas() {
    static Canvas* const made = new Canvas;
    return *made;
}

}  // namespace

void tolerate_messages_to_gone_windows() {}

SDL_Surface* window_surface(SDL_Window* window) {
    if (!shows_on_canvas()) return SDL_GetWindowSurface(window);
    Canvas& c = canvas();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (c.window != window || !c.surface || c.surface->w != width || c.surface->h != height) {
        SDL_FreeSurface(c.surface);
        c.window = window;
        c.surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, CANVAS_FORMAT);
        // An ImageData's rows are exactly the width.
        if (c.surface && c.surface->pitch != width * 4) {
            SDL_FreeSurface(c.surface);
            c.surface = nullptr;
            SDL_SetError("the canvas's rows are not of its width");
        }
    }
    return c.surface;
}

int show_window_surface(SDL_Window* window, SDL_Surface* surface) {
    if (!shows_on_canvas()) return SDL_UpdateWindowSurface(window);
    Canvas& c = canvas();
    if (surface != c.surface || !surface) return SDL_SetError("not the canvas's surface");
    // The ImageData is kept from frame to frame while it still views the same bytes: the
    // module's memory, once grown, is a new buffer, and the old view is empty.
    return EM_ASM_INT(
        {
            var canvas = Module['canvas'];
            var shown = Module['murkwaneShown'] || (Module['murkwaneShown'] = {});
            if (shown.canvas !== canvas) {
                shown.canvas = canvas;
                shown.context = canvas && canvas.getContext('2d');
                shown.image = null;
            }
            if (!shown.context) return -1;
            if (!shown.image || shown.buffer !== HEAPU8.buffer || shown.pixels !== $0 ||
                shown.image.width !== $1 || shown.image.height !== $2) {
                shown.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, $0, $1 * $2 * 4), $1, $2);
                shown.buffer = HEAPU8.buffer;
                shown.pixels = $0;
            }
            shown.context.putImageData(shown.image, 0, 0);
            return 0;
        },
        surface->pixels, surface->w, surface->h);
}

// A page's icon is the page's own; the replay tool under node has a window of SDL's.
bool window_shows_icon() { return !shows_on_canvas(); }

// A page has no screensaver to hold off, nor a way to let one come.
void window_keep_display_awake(Window&, bool) {}

}  // namespace mw
