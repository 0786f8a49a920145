// The display in a browser: the page's canvas. There is no screensaver to hold off and no
// window system whose errors need letting pass; what is left is the picture, drawn and
// handed to the canvas here rather than by SDL.
//
// SDL's window surface in a browser has red in its low byte, the canvas's order, while the
// game's pictures are made with blue there (image.cpp), as the desktop's windows have it:
// drawn onto SDL's surface, every picture of every frame went through SDL's general
// conversion, pixel by pixel; and SDL's present then copied the frame into an ImageData of
// its own and set every alpha byte in JavaScript. Here the window's surface is one of the
// game's own format, so drawing is the straight copy or blend it is on the desktop, and
// presenting turns the frame into the canvas's order in one pass of WebAssembly (built for
// SIMD: four pixels at a time), into bytes that an ImageData views where they lie: one
// putImageData a frame and no copy or loop in JavaScript. The canvas shows exactly the
// pixels drawn, at its own size, which the page scales with the proportions kept, pixel by
// pixel.
#include <SDL.h>
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/window.h"

namespace mw {

namespace {

// The game's format for pictures without alpha (image.cpp): blue in the low byte.
constexpr Uint32 GAME_FORMAT = SDL_PIXELFORMAT_RGB888;

// Whether the window is the page's canvas: the replay tool built for node runs the same
// code with SDL's dummy driver, which has no page.
bool shows_on_canvas() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "emscripten") == 0;
}

// The window's surface, and the frame in the canvas's order, for the one window a page has.
struct Canvas {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    std::vector<std::uint64_t> shown;  // two pixels a word
};

Canvas& canvas() {
    static Canvas* const made = new Canvas;
    return *made;
}

// Red, green, blue and alpha 255 in each of two pixels of the game's format at once.
std::uint64_t to_canvas_order(std::uint64_t two) {
    constexpr std::uint64_t GREEN = 0x0000FF000000FF00;
    constexpr std::uint64_t LOW = 0x000000FF000000FF;
    constexpr std::uint64_t ALPHA = 0xFF000000FF000000;
    return (two & GREEN) | ((two & LOW) << 16) | ((two >> 16) & LOW) | ALPHA;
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
        c.surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, GAME_FORMAT);
        // Whole words of two pixels, with rows of exactly the width.
        if (c.surface && (c.surface->pitch != width * 4 || (width * height) % 2 != 0)) {
            SDL_FreeSurface(c.surface);
            c.surface = nullptr;
            SDL_SetError("the canvas's size has an odd number of pixels");
        }
        c.shown.assign(c.surface ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2 : 0, 0);
    }
    return c.surface;
}

int show_window_surface(SDL_Window* window, SDL_Surface* surface) {
    if (!shows_on_canvas()) return SDL_UpdateWindowSurface(window);
    Canvas& c = canvas();
    if (surface != c.surface || !surface) return SDL_SetError("not the canvas's surface");
    const auto* in = static_cast<const unsigned char*>(surface->pixels);
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
        std::uint64_t two;
        std::memcpy(&two, in + i * 8, 8);
        c.shown[i] = to_canvas_order(two);
    }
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
        c.shown.data(), surface->w, surface->h);
}

// A page has no screensaver to hold off, nor a way to let one come.
void window_keep_display_awake(Window&, bool) {}

}  // namespace mw
