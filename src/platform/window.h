#pragma once

#include <string>

#include "platform/image.h"

struct SDL_Window;

namespace mw {

// Starts video, input, timing and text. Throws PlatformError naming what failed.
void platform_init();
// Closes everything the platform opened. Call once, after every Window, Font, Image
// and sound is gone.
void platform_shutdown();

// The game's fixed-size window. Owns the OS window; its surface is borrowed.
class Window final {
public:
    Window() = default;
    Window(Window&& other) noexcept;
    Window& operator=(Window&& other) noexcept;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    Image& surface() { return surface_; }
    SDL_Window* handle() const { return window_; }

private:
    friend Window window_open(int width, int height);
    SDL_Window* window_ = nullptr;
    Image surface_;
};

// Opens a fixed-size, non-resizable window. Throws PlatformError.
Window window_open(int width, int height);
void window_set_caption(Window& window, const std::string& text);
void window_present(Window& window);

// Makes the directory that holds the executable the working directory, so that asset
// files are found by bare name wherever the game was started from.
void set_working_directory_to_executable();

// True when a regular file (or a link to one) of that name exists.
bool file_exists(const std::string& path);

}  // namespace mw
