#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "platform/image.h"

// Drives the real game as a player would: a private Xvfb server, the game started as a
// child process on it, synthetic keyboard and mouse input through XTest, and screenshots
// of the game's window read back with XGetImage. The end-to-end tests and the bench's
// real-window section share it.
namespace mw::e2e {

// What one of the game's standard streams is when it starts: the session's own, none at
// all (closed, as `>&-` does), or a pipe whose reader has gone.
enum class Stream { inherited, closed, broken_pipe };
struct Streams {
    Stream in = Stream::inherited;
    Stream out = Stream::inherited;
    Stream err = Stream::inherited;
};

class XSession final {
public:
    // Starts Xvfb with a screen of that size; throws std::runtime_error if it cannot.
    explicit XSession(int screen_width = 1600, int screen_height = 900);
    // Uses a display that is already there (":0"), starting no server.
    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts the game with extra environment entries ("NAME=value").
    void launch(const std::string& exe, const std::vector<std::string>& env = {},
                const Streams& streams = {});
    // Starts a command (the first word a path) as the game: another build of it run by a
    // program loader, Wine's say. Entries in `env` come after the session's own and win.
    void launch(const std::vector<std::string>& command, const std::vector<std::string>& env = {},
                const Streams& streams = {});
    // Waits for the game's window to be mapped; false on timeout.
    bool wait_for_window(std::chrono::milliseconds timeout);

    // The class the window gives the window manager (WM_CLASS), by which docks group it
    // with its menu entry.
    std::string window_class();
    // The game's window as it is now, at its present size.
    Image screenshot();
    // The window's size, and its _NET_WM_ICON's first picture's size (nothing without one).
    std::pair<int, int> window_size();
    std::optional<std::pair<int, int>> window_icon_size();
    // Polls screenshots until `ready` holds; returns the last one taken.
    std::optional<Image> wait_until(const std::function<bool(const Image&)>& ready,
                                    std::chrono::milliseconds timeout);

    // The opening most window tests share, each step waited for up to `timeout`: the game's
    // window mapped, its story screen shown, then SPACE (with the pointer resting mid-picture,
    // where it aims nothing) and play shown. Empty once play is shown; otherwise the step that
    // never came, for the test's failure to name.
    std::string show_story(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string start_play(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The mask starts at (200, 570) of the picture; pulled to its right and let go, it flies
    // left, into the wall and onto the floor, where no scientist is, and rests there while
    // its air runs out. `scale` and `top` place the picture on a window of another size;
    // `aim` is how long the pull is held before the release, as a player's takes a moment.
    void fling_left(double scale = 1.0, int top = 0,
                    std::chrono::milliseconds aim = std::chrono::milliseconds(0));

    void key_tap(unsigned long keysym);
    // Taps `keysym` while `modifier` (a keysym too: Alt_L, Shift_L) is held.
    void key_chord(unsigned long modifier, unsigned long keysym);
    // Maps a small window of the session's own and gives it the keyboard, as when the
    // player turns to another program; the game's window loses the focus.
    void focus_elsewhere();
    // Asks the window manager to minimise the window (ICCCM's WM_CHANGE_STATE to iconic);
    // map_window brings it back.
    void minimize_window();
    void mouse_move(int x, int y);  // window coordinates
    void mouse_button(bool down);
    // Asks the window manager way to close the window (WM_DELETE_WINDOW).
    void close_window();
    // Sends a signal to the game.
    void signal_game(int signal);
    // Waits for the game to exit; its exit status, or nullopt on timeout.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    pid_t game_pid() const { return game_; }
    // The display a game started by hand must be given (DISPLAY).
    const std::string& display_name() const { return display_name_; }
    // CPU time the game has used so far, user and system, in seconds.
    double game_cpu_seconds();
    // The X server we started (-1 on a display that was already there) and its CPU time so
    // far, in seconds: a player pays for what the server does on the game's behalf too.
    pid_t server_pid() const { return xvfb_; }
    double server_cpu_seconds() const { return threads_cpu_seconds(xvfb_); }

    // What is missing for start_window_manager() ("openbox (Debian package openbox)"), or
    // nothing. Callers skip, saying this, instead of failing.
    static std::optional<std::string> window_manager_missing();
    // Starts openbox on the display, with no configuration of the user's, and waits until it
    // manages the screen (it has set _NET_SUPPORTING_WM_CHECK on the root window): a real
    // window manager for fullscreen and focus. Throws std::runtime_error if it cannot. Use
    // it instead of serve_fullscreen_requests, not beside it.
    void start_window_manager();
    pid_t window_manager_pid() const { return openbox_; }

    // Takes the window off the screen and puts it back, as a window manager minimising and
    // restoring it does.
    void unmap_window();
    void map_window();
    // Gives the window another size from outside, as a tiling window manager or a user's
    // tool does, whatever size the game asked for.
    void resize_window(int width, int height);
    // Does a window manager's part in fullscreen, which a bare Xvfb has none of: a window
    // that asks for _NET_WM_STATE_FULLSCREEN is made to cover the screen, and put back
    // where it was when it asks to leave it. Runs on its own connection until the session ends.
    void serve_fullscreen_requests();

private:
    void connect();

    pid_t xvfb_ = -1;
    pid_t game_ = -1;
    pid_t openbox_ = -1;
    std::string openbox_home_;
    std::string display_name_;
    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    unsigned long other_window_ = 0;  // focus_elsewhere's
    int screen_width_ = 0;
    int screen_height_ = 0;
    std::thread window_manager_;
    std::atomic<bool> stopping_{false};
};

// The first window titled `title` in the tree under the window `under`, depth first; with
// `mapped`, the first such window that is shown (viewable). 0 when there is none. `display`
// is an Xlib Display*: a session's, or a test's own connection to its server.
unsigned long find_window(void* display, unsigned long under, const std::string& title, bool mapped = false);

// Whether `condition` comes to hold within `timeout`, looked at every 20 ms.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Whether `condition` holds at every look for `span`.
bool throughout(const std::function<bool()>& condition, std::chrono::milliseconds span);

// What a screenshot shows, read from its pixels.
bool same_colour(Rgba pixel, Color color);
// Pixels of exactly `color` within rows [y0, y1).
int count_in_rows(const Image& shot, Color color, int y0, int y1);
// The story screen: its title in rows 185 to 235 on the dark background, and nowhere else.
bool shows_story_title(const Image& shot);
// Play shows the world: its floor band is never the plain dark background.
bool shows_play(const Image& shot);
// The paused picture's "PAUSED" headline.
bool shows_paused(const Image& shot);
// The red "NO HOST FOUND" headline of a death.
bool shows_no_host_headline(const Image& shot);

}  // namespace mw::e2e
