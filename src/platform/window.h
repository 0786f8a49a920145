#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/draw.h"
#include "platform/image.h"
#include "platform/input.h"

struct SDL_Window;

namespace mw {

// Starts video, input, timing and text. Throws PlatformError naming what failed.
void platform_init();
// Closes everything the platform opened. Call once, after every Window, Font, Image
// and sound is gone.
void platform_shutdown();

// Where a picture of one size sits, scaled as large as it fits with its proportions kept,
// in an area of another size: centred, with bars along the sides left over.
struct Letterbox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Letterbox&, const Letterbox&) = default;
};
Letterbox letterbox_fit(int picture_width, int picture_height, int area_width, int area_height);
// A point of the area as a point of the picture: outside it, the nearest edge of the picture.
Point letterbox_to_picture(const Letterbox& box, int picture_width, int picture_height, Point p);

// The game's window and the picture the game draws in it, always of the size the window
// was opened at. Owns the OS window. While the window is that size the picture is the
// window's own surface, borrowed; at any other size (fullscreen, or resized from outside
// by a window manager), it is a canvas of the game's own that window_present scales into
// the window, with black bars where the proportions differ. surface() is the same object
// for the window's whole life.
class Window final {
public:
    Image& surface() { return surface_; }
    SDL_Window* handle() const { return window_.get(); }

    // Where the picture is shown in the window.
    const Letterbox& view() const { return view_; }

private:
    friend Window window_open(int width, int height);
    friend void window_sync(Window& window);
    friend void window_present(Window& window);
    friend void window_toggle_fullscreen(Window& window);
    friend void window_expose(Window& window);
    friend bool window_shows_last_present(const Window& window);
    friend Point window_point_to_picture(const Window& window, Point p);
// Where a finger at (x, y), each from 0 to 1 across the window the system names `window_id`,
// touches that window's picture; nothing for a window the game did not open.
std::optional<Point> window_finger_to_picture(std::uint32_t window_id, double x, double y);
    struct Destroy {
        void operator()(SDL_Window* window) const;
    };
    // Declared first, so gone last: the surface belongs to the OS window and goes with it.
    std::unique_ptr<SDL_Window, Destroy> window_;
    Image surface_;
    int width_ = 0;
    int height_ = 0;
    Letterbox view_;
    // True while surface_ is the game's own canvas rather than the window's surface.
    bool scaled_ = false;
    NearestScaler scaler_;
    // Whether the screen still shows the picture last presented, and the window surface it
    // was presented on, with that surface's size: a new surface has none of it.
    bool presented_ = false;
    const void* presented_on_ = nullptr;
    int presented_width_ = 0;
    int presented_height_ = 0;
};

// Opens a window the player cannot resize (a window manager still may). Throws PlatformError.
Window window_open(int width, int height);
void window_set_caption(Window& window, const std::string& text);
// Gives the window the game's icon, built into the executable. A picture that cannot be
// decoded leaves the system's usual icon.
void window_set_icon(Window& window);
// Desktop fullscreen on, or back to the window at its size.
void window_toggle_fullscreen(Window& window);
bool window_is_fullscreen(const Window& window);
// Makes surface() fit what the window is now: call after events and before drawing, since
// a change of size (fullscreen on or off, or a resize from outside) does away with the
// window's old surface.
void window_sync(Window& window);
// Shows the picture: the window's surface as drawn, or the canvas scaled into it.
void window_present(Window& window);
// Whether the window still shows the picture last presented. Not before the first present,
// nor once the window has been exposed, shown, restored, resized or switched to or from
// fullscreen since: the system may have lost what it showed, so a picture that has not
// changed must be presented again. A picture that has not changed and is still shown
// needs no present.
bool window_shows_last_present(const Window& window);
// Notes that the window has been exposed, shown, restored or resized: what it showed may
// be gone until the next present.
void window_expose(Window& window);
// While the player plays, the screensaver and the display's power saving are held off, as
// watching a flight is not being idle; otherwise (still screens, a game nobody sees) the
// display may sleep as the system likes. A player who allows the screensaver through
// SDL_VIDEO_ALLOW_SCREENSAVER=1 keeps it allowed.
void window_keep_display_awake(Window& window, bool awake);
// A point of the window (as the system reports the pointer) as a point of its picture;
// unchanged while the picture fills the window.
Point window_point_to_picture(const Window& window, Point p);
// Where a finger at (x, y), each from 0 to 1 across the window the system names `window_id`,
// touches that window's picture; nothing for a window the game did not open.
std::optional<Point> window_finger_to_picture(std::uint32_t window_id, double x, double y);

}  // namespace mw
