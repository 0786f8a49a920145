#include "platform/window.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/touch.h"

// The game's icon, compiled in (CMakeLists.txt).
extern const unsigned char murkwane_icon_png[];
extern const std::size_t murkwane_icon_png_size;

namespace mw {

// In the display file of src/platform/os/: lets pass the X error that closing the window
// can cause, a message of SDL's to the window just gone, which would otherwise end the game
// with an error as it quits.
void tolerate_messages_to_gone_windows();
// In the same file, the window's surface: what the picture is drawn in (or scaled into)
// and handed to the screen from, as SDL_GetWindowSurface and SDL_UpdateWindowSurface have
// it (null, or non-zero, on failure, with SDL's error).
SDL_Surface* window_surface(SDL_Window* window);
int show_window_surface(SDL_Window* window, SDL_Surface* surface);
// In the same file, whether the display shows a window's icon: a page's icon is the page's
// own, and one decoded for it would cost the start-up for nothing.
bool window_shows_icon();

namespace {

// What platform_init has started, so that a second call starts nothing twice and
// platform_shutdown closes exactly what is open, even after a failure part-way.
bool sdl_started = false;
bool text_started = false;
bool pads_started = false;

// The picture size of each window open, by the system's name for it: fingers come named
// by their window.
struct OpenWindow {
    Uint32 id = 0;
    int width = 0;
    int height = 0;
};
std::vector<OpenWindow> open_windows;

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

// Finding no display, SDL falls back to a driver that draws into memory, and the game would
// play on unseen until killed. Asked for by name, as the tests and tools do to run
// headless, such a driver is meant; picked by SDL, it means there is no display.
void refuse_memory_only_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name != "offscreen" && name != "dummy") return;
    SDL_Quit();
    sdl_started = false;
    throw PlatformError("no display to open the window on (SDL could start only its '" + name +
                        "' video driver, which shows nothing); set DISPLAY or WAYLAND_DISPLAY, "
                        "or choose a driver with SDL_VIDEODRIVER");
}

}  // namespace

Letterbox letterbox_fit(int picture_width, int picture_height, int area_width, int area_height) {
    if (picture_width <= 0 || picture_height <= 0 || area_width <= 0 || area_height <= 0) {
        return {};
    }
    // Whichever side runs out first sets the scale; the other is rounded to the nearest pixel.
    Letterbox box;
    const long long wide = static_cast<long long>(area_width) * picture_height;
    const long long tall = static_cast<long long>(area_height) * picture_width;
    if (wide >= tall) {
        box.height = area_height;
        box.width = static_cast<int>((tall + picture_height / 2) / picture_height);
    } else {
        box.width = area_width;
        box.height = static_cast<int>((wide + picture_width / 2) / picture_width);
    }
    box.x = (area_width - box.width) / 2;
    box.y = (area_height - box.height) / 2;
    return box;
}

Point letterbox_to_picture(const Letterbox& box, int picture_width, int picture_height, Point p) {
    if (box.width <= 0 || box.height <= 0) return p;
    // The pixel under the pointer, as the scaling maps picture pixels onto the area.
    const long long x = (static_cast<long long>(p.x - box.x) * picture_width) / box.width;
    const long long y = (static_cast<long long>(p.y - box.y) * picture_height) / box.height;
    return Point{static_cast<int>(std::clamp<long long>(x, 0, picture_width - 1)),
                 static_cast<int>(std::clamp<long long>(y, 0, picture_height - 1))};
}

void platform_init() {
    // SDL's own SIGINT and SIGTERM handlers stay in place: they turn those signals into
    // a quit event, so an interrupted game leaves through its normal path.
    if (!sdl_started) {
        // Read before SDL starts: whether the driver is the one asked for or SDL's own pick.
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        const bool driver_asked_for = asked && *asked;
        tolerate_messages_to_gone_windows();
        // Fingers are taken as fingers (platform/touch.h): the mouse SDL would make of the
        // first one would press a second time, and be owned by a thumb resting on a button.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            throw PlatformError(std::string("cannot start the video system: ") + SDL_GetError());
        }
        sdl_started = true;
        if (!driver_asked_for) refuse_memory_only_driver();
        choose_present_path();
        touch_watch_cancels();
    }
    if (!text_started) {
        if (TTF_Init() != 0) {
            throw PlatformError(std::string("cannot start the text renderer: ") + TTF_GetError());
        }
        text_started = true;
    }
    // Without gamepads (no joystick support on this system) the game is played as ever.
    if (!pads_started) pads_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void platform_shutdown() {
    if (pads_started) {
        pads_close();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        pads_started = false;
    }
    fingers().clear();
    if (text_started) TTF_Quit();
    if (sdl_started) SDL_Quit();
    text_started = sdl_started = false;
}

void Window::Destroy::operator()(SDL_Window* window) const {
    const Uint32 id = SDL_GetWindowID(window);
    std::erase_if(open_windows, [id](const OpenWindow& w) { return w.id == id; });
    SDL_DestroyWindow(window);
}

Window window_open(int width, int height) {
    SDL_Window* handle = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_SHOWN);
    if (!handle) throw PlatformError(std::string("cannot open the window: ") + SDL_GetError());
    Window window;
    window.window_.reset(handle);
    window.width_ = width;
    window.height_ = height;
    SDL_Surface* surface = window_surface(handle);
    if (!surface) {
        throw PlatformError(std::string("cannot open the window: ") + SDL_GetError());
    }
    window.surface_ = Image(surface, false);
    window.view_ = Letterbox{0, 0, width, height};
    open_windows.push_back({SDL_GetWindowID(handle), width, height});
    return window;
}

void window_set_caption(Window& window, const std::string& text) {
    if (window.handle()) SDL_SetWindowTitle(window.handle(), text.c_str());
}

void window_set_icon(Window& window) {
    if (!window.handle()) return;
    if (!window_shows_icon()) return;
    try {
        const std::vector<unsigned char> bytes(murkwane_icon_png, murkwane_icon_png + murkwane_icon_png_size);
        const Image icon = image_load_from_bytes(bytes, true, "the icon");
        SDL_SetWindowIcon(window.handle(), icon.surface());
    } catch (const PlatformError&) {
        // The system's usual icon stands in.
    }
}

void window_toggle_fullscreen(Window& window) {
    if (!window.handle()) return;
    const bool leaving = window_is_fullscreen(window);
    // Refused, the window stays as it was, which is all a player would see anyway.
    SDL_SetWindowFullscreen(window.handle(), leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (leaving) {
        // Going fullscreen, SDL takes the window for the screen's size at once and learns
        // its real size back only from the window manager, as it answers the request
        // (on X11, with a new configuration once it has acted on _NET_WM_STATE). With no
        // window manager (a kiosk, a bare X server) no answer comes: back in the window,
        // SDL still holds the screen's size and makes the window's surface that large, and
        // the picture stays scaled up and cut off for good. Asking for the size the window
        // was opened at sets SDL right, and the window too wherever nobody else does.
        SDL_SetWindowSize(window.handle(), window.width_, window.height_);
    }
    window_expose(window);
    window_sync(window);
}

bool window_is_fullscreen(const Window& window) {
    return window.handle() && (SDL_GetWindowFlags(window.handle()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void window_sync(Window& window) {
    if (!window.window_) return;
    SDL_Surface* target = window_surface(window.window_.get());
    // Without a surface nothing can be shown this frame; the game draws into what it has.
    if (!target) return;
    if (target->w == window.width_ && target->h == window.height_) {
        if (window.surface_.surface() != target) window.surface_ = Image(target, false);
        window.scaled_ = false;
        window.view_ = Letterbox{0, 0, window.width_, window.height_};
    } else {
        // The canvas stays from one frame to the next while the window keeps a size that
        // needs it; made in the window's format, scaling it converts nothing.
        if (!window.scaled_ ||
            window.surface_.surface()->format->format != target->format->format) {
            SDL_Surface* made = SDL_CreateRGBSurfaceWithFormat(
                0, window.width_, window.height_, target->format->BitsPerPixel, target->format->format);
            if (!made) throw PlatformError(std::string("cannot make the picture: ") + SDL_GetError());
            window.surface_ = Image(made);
            window.scaled_ = true;
        }
        window.view_ = letterbox_fit(window.width_, window.height_, target->w, target->h);
    }
}

void window_present(Window& window) {
    if (!window.window_) return;
    SDL_Surface* target = window_surface(window.window_.get());
    if (!target) return;
    SDL_Surface* picture = window.surface_.surface();
    if (!window.scaled_ && picture != target) {
        // Drawn into a surface the window has since replaced: shown from the next frame.
        window_sync(window);
        return;
    }
    if (window.scaled_) {
        const Letterbox& v = window.view_;
        SDL_Rect shown{v.x, v.y, v.width, v.height};
        // The bars: above and below, or left and right of the picture.
        const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
        const SDL_Rect bars[] = {{0, 0, target->w, v.y},
                                 {0, v.y + v.height, target->w, target->h - v.y - v.height},
                                 {0, v.y, v.x, v.height},
                                 {v.x + v.width, v.y, target->w - v.x - v.width, v.height}};
        for (const SDL_Rect& bar : bars) {
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(target, &bar, black);
        }
        Image on_screen(target, false);
        window.scaler_.scale(window.surface_, on_screen, shown.x, shown.y, shown.w, shown.h);
    }
    // Refused, nothing new reaches the screen, and the next frame tries again.
    window.presented_ = show_window_surface(window.window_.get(), target) == 0;
    window.presented_on_ = target;
    window.presented_width_ = target->w;
    window.presented_height_ = target->h;
}

bool window_shows_last_present(const Window& window) {
    if (!window.presented_ || !window.window_) return false;
    // Asked after window_sync, so this is the surface the next present would go to.
    SDL_Surface* target = window_surface(window.window_.get());
    return target && target == window.presented_on_ && target->w == window.presented_width_ &&
           target->h == window.presented_height_;
}

void window_expose(Window& window) { window.presented_ = false; }

Point window_point_to_picture(const Window& window, Point p) {
    if (!window.scaled_) return p;
    return letterbox_to_picture(window.view_, window.width_, window.height_, p);
}

std::optional<Point> window_finger_to_picture(std::uint32_t window_id, double x, double y) {
    const auto open = std::find_if(open_windows.begin(), open_windows.end(),
                                   [window_id](const OpenWindow& w) { return w.id == window_id; });
    SDL_Window* handle = SDL_GetWindowFromID(window_id);
    if (open == open_windows.end() || !handle) return std::nullopt;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(handle, &width, &height);
    // The same pixel the pointer would name there; a finger on a bar touches the nearest edge.
    const Point p{static_cast<int>(std::clamp(x, 0.0, 1.0) * width),
                  static_cast<int>(std::clamp(y, 0.0, 1.0) * height)};
    if (width == open->width && height == open->height) {
        return Point{std::min(p.x, width - 1), std::min(p.y, height - 1)};
    }
    return letterbox_to_picture(letterbox_fit(open->width, open->height, width, height),
                                open->width, open->height, p);
}

}  // namespace mw
