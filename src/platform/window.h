#pragma once

#include <memory>
#include <string>

#include "platform/image.h"

struct SDL_Window;

namespace mw {

// Starts video, input, timing and text. Throws PlatformError naming what failed.
void platform_init();
// Closes everything the platform opened. Call once, after every Window, Font, Image
// and sound is gone.
void platform_shutdown();

// The game's fixed-size window. Owns the OS window; its surface is borrowed. Move-only.
class Window final {
public:
    Image& surface() { return surface_; }
    SDL_Window* handle() const { return window_.get(); }

private:
    friend Window window_open(int width, int height);
    struct Destroy {
        void operator()(SDL_Window* window) const;
    };
    // Declared first, so gone last: the surface belongs to the OS window and goes with it.
    std::unique_ptr<SDL_Window, Destroy> window_;
    Image surface_;
};

// Opens a fixed-size, non-resizable window. Throws PlatformError.
Window window_open(int width, int height);
void window_set_caption(Window& window, const std::string& text);
void window_present(Window& window);

}  // namespace mw
