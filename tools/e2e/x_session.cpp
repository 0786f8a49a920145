/*
 * Drives a game from outside as a player would: it runs the game on an X display, feeds it keys,
 * mouse and window requests, and judges what it shows from pictures of its window. A constructor
 * connects to a display, launch() starts the game there, and wait_for_window() must succeed before
 * input, window calls or screenshots, since they all act on the window it found. Window managing
 * is optional: either a real openbox, or a small thread that answers fullscreen requests over its
 * own connection. The free functions at the end classify a picture by counting pixels of exact
 * colours in fixed rows, and poll conditions against a deadline. The destructor ends whatever the
 * session started, clients before the server they are connected to.
 */
#include "e2e/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "core/constants.h"
#include "platform/testing/images.h"

namespace mw::e2e {

namespace {

// Compared whole with a window's name, so the game's title has to match it to the letter or
// wait_for_window() times out.
constexpr const char* kCaption = "Oskellan: Murkwane";

Display* dpy(void* d) { return static_cast<Display*>(d); }

// Windows come and go while we walk the tree; a request on one that has just gone is
// answered with an error that Xlib would otherwise treat as fatal.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }


}  // namespace

// Searches depth first, testing a child before that child's own descendants; `under` itself is not
// tested. The descent matters under a window manager, which puts the game's window inside a frame
// and so no longer directly under the root. With `mapped`, the window must be viewable, which in X
// means that its ancestors are mapped too. Returns 0 when nothing matches.
unsigned long find_window(void* display, unsigned long under, const std::string& title, bool mapped) {
    Display* const d = dpy(display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that went away since its parent was listed fails here and counts as having no match
    // below it, so the search goes on with its siblings.
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            XWindowAttributes attributes{};
            if (title == name &&
                (!mapped || (XGetWindowAttributes(d, children[i], &attributes) &&
                             attributes.map_state == IsViewable))) {
                found = children[i];
            }
            XFree(name);
        }
        if (!found) found = find_window(display, children[i], title, mapped);
    }
    if (children) XFree(children);
    return found;
}

XSession::XSession(int screen_width, int screen_height)
    : screen_width_(screen_width), screen_height_(screen_height) {
    const std::string screen =
        std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
    // A plain pipe, without close-on-exec: Xvfb inherits the writing end and reports on it the
    // display number it picked. Letting the server pick keeps sessions that run side by side from
    // asking for the same display.
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Ended, it removes its lock file and socket, which a killed server would leave behind.
    xvfb_ = fork_bound(SIGTERM);
    if (xvfb_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Our copy of the writing end has to go before the read below: while it is open, a server that
    // exits without writing would give no end of file, and the read would wait for ever.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // End of file without a digit means that Xvfb ended early or could not be executed. The child
    // is reaped here because a constructor that throws gets no destructor call.
    if (number.empty()) {
        kill(xvfb_, SIGKILL);
        waitpid(xvfb_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    // A server that wrote "99" is reached as ":99".
    display_name_ = ":" + number;
    connect();
}

// Joins a display that already runs and starts no server for it.
XSession::XSession(const std::string& display) : display_name_(display) { connect(); }

void XSession::connect() {
    // Xlib keeps one error handler for the whole process, so this covers the fullscreen thread's
    // connection as well. Failed requests then show up as zero or failure returns, which the
    // methods below check.
    XSetErrorHandler(ignore_x_errors);
    display_ = XOpenDisplay(display_name_.c_str());
    if (!display_) throw std::runtime_error("cannot connect to the X display " + display_name_);
}

// The order matters. Xlib ends the whole process when a connection breaks under it, so the thread,
// which has a connection of its own, is joined and ours is closed before Xvfb is told to stop.
XSession::~XSession() {
    // The thread looks at this flag between events and waits at most 20 ms for one, so the join is
    // short.
    stopping_ = true;
    if (window_manager_.joinable()) window_manager_.join();
    // wait_exit() sets the id to -1 once it has reaped the game, which keeps this from signalling
    // an id the system may have given to another process.
    if (game_ > 0) {
        kill(game_, SIGKILL);
        waitpid(game_, nullptr, 0);
    }
    if (openbox_ > 0) {
        kill(openbox_, SIGTERM);
        waitpid(openbox_, nullptr, 0);
    }
    // Removed after openbox has been waited for, so that it can no longer write into the directory
    // while it is being deleted.
    if (!openbox_home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(openbox_home_, ignored);
    }
    if (display_) XCloseDisplay(dpy(display_));
    if (xvfb_ > 0) {
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
    }
}

void XSession::launch(const std::string& exe, const std::vector<std::string>& env,
                      const Streams& streams) {
    launch(std::vector<std::string>{exe}, env, streams);
}

// The first word is the path of the program: execv does not search PATH. If it cannot be executed
// the child exits with 127, which wait_exit() reports like any other exit code.
void XSession::launch(const std::vector<std::string>& command, const std::vector<std::string>& env,
                      const Streams& streams) {
    // These point into the strings of `command`. The forked child has its own copy of that memory,
    // so they stay valid there until execv.
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    game_ = fork_bound();
    if (game_ == 0) {
        const std::pair<int, Stream> wanted[] = {{0, streams.in}, {1, streams.out}, {2, streams.err}};
        // Pipes first: a descriptor closed before would be taken by the next pipe.
        for (const auto& [fd, stream] : wanted) {
            // Both original ends are closed after the copy, so the other side of the pipe has
            // nobody on it. Output written to descriptor 1 or 2 then fails with a broken pipe,
            // while a read from descriptor 0, which keeps the reading end, gets end of file at
            // once.
            if (stream == Stream::broken_pipe) {
                int ends[2];
                if (pipe(ends) != 0) _exit(127);
                dup2(ends[fd == 0 ? 0 : 1], fd);
                close(ends[0]);
                close(ends[1]);
            }
        }
        for (const auto& [fd, stream] : wanted) {
            if (stream == Stream::closed) close(fd);
        }
        // Set before the caller's entries, so an entry in `env` can replace either of them.
        setenv("DISPLAY", display_name_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // putenv keeps the pointer it is given instead of copying the text, hence a duplicate that
        // is not freed.
        for (const std::string& entry : env) putenv(strdup(entry.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
}

// Stores the window that the other methods act on; after a timeout it is 0. The clock is read
// before the search, so a timeout of zero returns false without looking.
bool XSession::wait_for_window(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        window_ = find_window(display_, DefaultRootWindow(dpy(display_)), kCaption, true);
        if (window_) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Copies the class part of WM_CLASS before freeing both strings, which Xlib allocates separately.
// Empty when the window has no such property.
std::string XSession::window_class() {
    XClassHint hint{};
    if (!XGetClassHint(dpy(display_), window_, &hint)) return {};
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

// The size of the window's inside, without border or window manager frame; {0, 0} when it cannot
// be asked.
std::pair<int, int> XSession::window_size() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy(display_), window_, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

// Fetches only the first two items, the width and height of the first icon, and checks the pixels
// by the count of bytes left unread. For a 32 by 32 icon that is 4096 bytes, and 4096 / 4 = 1024 =
// 32 * 32 passes. Nothing is returned when the property is absent, of another type or too short.
std::optional<std::pair<int, int>> XSession::window_icon_size() {
    Display* d = dpy(display_);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
    if (XGetWindowProperty(d, window_, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success || !data) {
        return std::nullopt;
    }
    std::optional<std::pair<int, int>> size;
    // Width and height, then that many pixels: the rest must be there too.
    if (type == XA_CARDINAL && format == 32 && count == 2) {
        // Xlib hands out 32-bit items as an array of long, eight bytes each on a 64-bit machine,
        // whereas `after` counts the four bytes an item takes in the server. Hence unsigned long
        // here but a division by 4 below.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        const unsigned long pixels = values[0] * values[1];
        if (after / 4 >= pixels) size = std::pair<int, int>(static_cast<int>(values[0]), static_cast<int>(values[1]));
    }
    XFree(data);
    return size;
}

double XSession::game_cpu_seconds() { return process_cpu_seconds(game_); }

std::optional<std::string> XSession::window_manager_missing() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((dir + "/openbox").c_str(), X_OK) == 0) return std::nullopt;
    }
    return "openbox is not installed (Debian package openbox)";
}

// Returns only once openbox can be relied on to show a window, in two stages: it has announced
// itself on the root window, then it has framed and shown a probe window. Start it before the
// game. It should not be combined with serve_fullscreen_requests(), since both would act on the
// same messages.
void XSession::start_window_manager() {
    if (auto what = window_manager_missing()) throw std::runtime_error(*what);
    // A home of its own, so that no rc.xml or autostart of the user's is read: Debian's
    // defaults in /etc/xdg/openbox apply.
    char home[] = "/tmp/murkwane-openbox-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable array rather than a
    // string literal.
    if (!mkdtemp(home)) throw std::runtime_error("cannot make a home for openbox");
    openbox_home_ = home;
    openbox_ = fork_bound();
    if (openbox_ == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        setenv("DISPLAY", display_name_.c_str(), 1);
        setenv("HOME", openbox_home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (openbox_home_ + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (openbox_home_ + "/cache").c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* d = dpy(display_);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // Reads the window id that `w` holds under the check property; 0 when the property is missing
    // or malformed or the window has gone.
    const auto supporting_window = [&](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success && data) {
            if (type == XA_WINDOW && format == 32 && count == 1) found = *reinterpret_cast<Window*>(data);
            XFree(data);
        }
        return found;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Called after each unsuccessful look by both loops below, it also paces them by 50 ms and
    // throws when openbox has exited or time is up. The 20 s are shared by the two loops, not
    // granted to each.
    const auto still_running = [&] {
        int status = 0;
        if (waitpid(openbox_, &status, WNOHANG) == openbox_) {
            // Reaped by the waitpid above, so the destructor must not signal or wait for this id
            // again.
            openbox_ = -1;
            throw std::runtime_error("openbox exited before it managed the screen");
        }
        if (std::chrono::steady_clock::now() >= end) {
            throw std::runtime_error("openbox did not manage the screen within 20 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // The root names the window manager's own window, which names itself back: a stale
    // property left by a window manager that has gone fails the second half.
    for (;;) {
        const Window wm = supporting_window(DefaultRootWindow(d));
        if (wm && supporting_window(wm) == wm) break;
        still_running();
    }
    // openbox names itself before it handles windows: a window asked to be shown while it
    // is still starting is never shown, and SDL waits for ever for it to be. So a window of
    // our own is asked until it shows, framed.
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // `asked` starts at the clock's epoch, so the first pass asks straight away; later requests
    // are at least a second apart while the state is checked about every 50 ms.
    for (auto asked = std::chrono::steady_clock::time_point{};;) {
        if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
            XMapWindow(d, probe);
            XFlush(d);
            asked = std::chrono::steady_clock::now();
        }
        XWindowAttributes attributes{};
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window starts as a child of the root. A different parent means that the window manager
        // has put its frame around it.
        const bool framed = XQueryTree(d, probe, &root, &parent, &children, &count) && parent != root;
        if (children) XFree(children);
        if (framed && XGetWindowAttributes(d, probe, &attributes) && attributes.map_state == IsViewable) break;
        // The probe is destroyed before the exception goes on, so a failed start leaves no window
        // of ours on the display.
        try {
            still_running();
        } catch (...) {
            XDestroyWindow(d, probe);
            XFlush(d);
            throw;
        }
    }
    XDestroyWindow(d, probe);
    // Waits until the server has handled the destruction, so a search made after this no longer
    // meets the probe.
    XSync(d, False);
}

// Xlib queues requests on our side; the flush sends this one now instead of with some later call.
// The other window and input methods flush for the same reason.
void XSession::unmap_window() {
    XUnmapWindow(dpy(display_), window_);
    XFlush(dpy(display_));
}

void XSession::map_window() {
    XMapWindow(dpy(display_), window_);
    XFlush(dpy(display_));
}

// With a window manager running, this is a request that it may adjust or refuse, so read the
// outcome from window_size().
void XSession::resize_window(int width, int height) {
    XResizeWindow(dpy(display_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(dpy(display_));
}

// Plays just the part of a window manager that fullscreen needs: it takes _NET_WM_STATE messages,
// moves and sizes the window, and records the new state on it. The thread opens its own connection
// so that it does not share Xlib's queue with the calls made on the test's thread. It uses this
// object's members, which is why the destructor joins it first.
void XSession::serve_fullscreen_requests() {
    window_manager_ = std::thread([this] {
        Display* d = XOpenDisplay(display_name_.c_str());
        if (!d) return;
        const Window root = DefaultRootWindow(d);
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
        // A client message sent to the root window for its window manager reaches those
        // who listen for changes to the root's children.
        XSelectInput(d, root, SubstructureNotifyMask);
        XFlush(d);
        // One slot, holding the place and size of the window that last went fullscreen: it serves
        // one window at a time.
        XWindowChanges saved{};
        while (!stopping_) {
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            // XPending comes first because Xlib may already have read events into its own queue,
            // where poll on the socket would not see them.
            if (XPending(d) == 0 && poll(&fd, 1, 20) <= 0) continue;
            XEvent event{};
            XNextEvent(d, &event);
            if (event.type != ClientMessage || event.xclient.message_type != state) continue;
            const long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
            // One message can change two states at once, so fullscreen may stand in either place.
            if (static_cast<Atom>(event.xclient.data.l[1]) != fullscreen &&
                static_cast<Atom>(event.xclient.data.l[2]) != fullscreen) {
                continue;
            }
            const Window w = event.xclient.window;
            Atom* current = nullptr;
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            bool is_fullscreen = false;
            if (XGetWindowProperty(d, w, state, 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                                   reinterpret_cast<unsigned char**>(&current)) == Success && current) {
                for (unsigned long i = 0; i < count; ++i) is_fullscreen |= current[i] == fullscreen;
                XFree(current);
            }
            // A toggle inverts what the window's property says now: action 2 on a window that is
            // not fullscreen wants fullscreen. Otherwise 1 wants it and any other value does not.
            const bool want = action == 2 ? !is_fullscreen : action == 1;
            // Also protects `saved`: a second "add" would otherwise store the fullscreen size over
            // the windowed one, and leaving fullscreen could not restore it.
            if (want == is_fullscreen) continue;
            if (want) {
                XWindowAttributes attributes{};
                XGetWindowAttributes(d, w, &attributes);
                saved.x = attributes.x;
                saved.y = attributes.y;
                saved.width = attributes.width;
                saved.height = attributes.height;
                XMoveResizeWindow(d, w, 0, 0, screen_width_, screen_height_);
                // The property tells the game that its request was met, and it is what the next
                // message's current state is read from.
                XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&fullscreen), 1);
            } else {
                XMoveResizeWindow(d, w, saved.x, saved.y, saved.width, saved.height);
                XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            }
            XFlush(d);
        }
        XCloseDisplay(d);
    });
}

// Copies the window's contents into an opaque image. It tries up to 50 times, 20 ms apart, so
// about a second passes before it throws for a window that cannot be captured.
Image XSession::screenshot() {
    // A window that changes its size between the question and the picture (the game going
    // fullscreen, or back) refuses a picture of the size it had: ask again.
    int width = 0;
    int height = 0;
    XImage* shot = nullptr;
    for (int attempt = 0; !shot && attempt < 50; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Asked anew on each attempt, so that when the loop ends with a picture, width and height
        // are the ones it was taken with.
        std::tie(width, height) = window_size();
        shot = XGetImage(dpy(display_), window_, 0, 0, width, height, AllPlanes, ZPixmap);
    }
    if (!shot) throw std::runtime_error("XGetImage failed");
    std::vector<Rgba> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows start bytes_per_line apart, which may exceed the width in pixels. The direct
            // read spares a call per pixel at 32 bits; other depths go through XGetPixel.
            const unsigned long p =
                shot->bits_per_pixel == 32
                    ? reinterpret_cast<const std::uint32_t*>(shot->data + y * shot->bytes_per_line)[x]
                    : XGetPixel(shot, x, y);
            // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x336699 becomes 51, 102,
            // 153.
            pixels.push_back(Rgba{static_cast<std::uint8_t>((p >> 16) & 0xff),
                                  static_cast<std::uint8_t>((p >> 8) & 0xff),
                                  static_cast<std::uint8_t>(p & 0xff), 255});
        }
    }
    XDestroyImage(shot);
    return image_from_pixels(width, height, pixels);
}

// Returns the very picture that passed, so the caller can examine it further without the screen
// having moved on. At least one picture is taken, even with a timeout of zero. An exception from
// screenshot() passes through.
std::optional<Image> XSession::wait_until(const std::function<bool(const Image&)>& ready,
                                          std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Image shot = screenshot();
        if (ready(shot)) return shot;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// An empty string means success; anything else names the step that failed. The timeout applies to
// each step, so the whole may take twice as long.
std::string XSession::show_story(std::chrono::milliseconds timeout) {
    if (!wait_for_window(timeout)) return "no window";
    if (!wait_until(shows_story_title, timeout)) return "no story screen";
    return "";
}

// Has the same convention for its result as show_story(), whose message it passes on. With its own
// wait added, up to three timeouts may pass.
std::string XSession::start_play(std::chrono::milliseconds timeout) {
    if (std::string failed = show_story(timeout); !failed.empty()) return failed;
    mouse_move(640, 360);
    key_tap(XK_space);
    if (!wait_until(shows_play, timeout)) return "SPACE did not start play";
    return "";
}

// Presses at one point, drags to another and releases, holding for `aim` in between. Points are
// given at scale 1, then scaled and moved down by `top`: with scale 1.5 and top 60, (200, 590)
// becomes (300, 945) and (320, 600) becomes (480, 960).
void XSession::fling_left(double scale, int top, std::chrono::milliseconds aim) {
    const auto at = [&](int x, int y) {
        mouse_move(static_cast<int>(x * scale), top + static_cast<int>(y * scale));
    };
    at(200, 590);
    mouse_button(true);
    at(320, 600);
    if (aim.count() > 0) std::this_thread::sleep_for(aim);
    mouse_button(false);
}

void XSession::key_tap(unsigned long keysym) { key_chord(NoSymbol, keysym); }

// Presses the modifier before the key and releases it after, so that the key's press and release
// both happen under it. NoSymbol, or a modifier the keyboard map lacks, leaves the key alone.
void XSession::key_chord(unsigned long modifier, unsigned long keysym) {
    Display* d = dpy(display_);
    // Simulated keys go to whichever window has the focus, and without a window manager nobody
    // else would give it to the game.
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    const auto send = [d](KeyCode code, bool down) {
        XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
        XFlush(d);
    };
    // Each change a moment after the one before, as fingers make them.
    const auto moment = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
    const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(d, modifier);
    // A keysym is reduced to its physical key: a capital letter gives the same code as the small
    // one and needs Shift as the modifier.
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (held) {
        send(held, true);
        moment();
    }
    send(code, true);
    moment();
    send(code, false);
    if (held) send(held, false);
}

// Takes the focus from the game by giving it to a plain window of ours, created on the first call
// and raised again on later ones.
void XSession::focus_elsewhere() {
    Display* d = dpy(display_);
    if (!other_window_) {
        other_window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
        XStoreName(d, other_window_, "another program");
    }
    XMapRaised(d, other_window_);
    XSync(d, False);
    // A window manager may take a moment to put it up; the focus goes to it once it shows.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XWindowAttributes attributes{};
    while (XGetWindowAttributes(d, other_window_, &attributes) && attributes.map_state != IsViewable &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // X refuses the focus to a window that is not viewable, and with errors ignored that refusal
    // would go unnoticed: hence the wait above.
    XSetInputFocus(d, other_window_, RevertToPointerRoot, CurrentTime);
    XFlush(d);
}

// XIconifyWindow only sends a request to the window manager, so this needs start_window_manager();
// the fullscreen thread passes over such messages.
void XSession::minimize_window() {
    XIconifyWindow(dpy(display_), window_, DefaultScreen(dpy(display_)));
    XFlush(dpy(display_));
}

// Coordinates are relative to the game's window, wherever it lies on the screen. The pause gives
// the game time to take in the move before the next input.
void XSession::mouse_move(int x, int y) {
    Display* d = dpy(display_);
    XWarpPointer(d, None, window_, 0, 0, 0, 0, x, y);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// The press lands wherever the pointer is, so call mouse_move() first. Button 1 is the left one.
void XSession::mouse_button(bool down) {
    Display* d = dpy(display_);
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// Sends the message a window manager sends when its close button is clicked. The game is asked,
// not forced, and decides itself when to exit; wait_exit() tells whether it did.
void XSession::close_window() {
    Display* d = dpy(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window_, False, NoEventMask, &event);
    XFlush(d);
}

void XSession::signal_game(int signal) {
    // The check matters: kill takes 0 for our own process group and -1 for every process we may
    // signal.
    if (game_ > 0) kill(game_, signal);
}

// Gives the exit code, or 128 plus the signal's number as a shell does: an exit with 3 gives 3, a
// death by SIGKILL (9) gives 137. Nothing is returned on timeout, and the game is then still
// running and can be waited for again.
std::optional<int> XSession::wait_exit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(game_, &status, WNOHANG) == game_) {
            game_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

bool same_colour(Rgba pixel, Color color) {
    return pixel.r == color.r && pixel.g == color.g && pixel.b == color.b;
}

// Counts exact matches in rows y0 up to but not including y1; alpha is ignored. Blended pixels at
// the edges of letters do not count.
int count_in_rows(const Image& shot, Color color, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < shot.width(); ++x) count += same_colour(shot.pixel(x, y), color);
    return count;
}

// Needs a dark corner, more than 200 title pixels in rows 185 to 234, and none in the other rows
// down to 719. The positions are fixed, so it suits a picture 720 rows high and not a scaled one.
bool shows_story_title(const Image& shot) {
    return same_colour(shot.pixel(5, 5), BG_DARK) && count_in_rows(shot, TITLE_COLOR, 185, 235) > 200 &&
           count_in_rows(shot, TITLE_COLOR, 0, 185) + count_in_rows(shot, TITLE_COLOR, 235, 720) == 0;
}

bool shows_paused(const Image& shot) { return count_in_rows(shot, TITLE_COLOR, 285, 335) > 200; }

// Recognised by what is absent: no title colour in the story's rows, and something other than the
// dark background near the bottom. A title in the rows that shows_paused() looks at is not ruled
// out.
bool shows_play(const Image& shot) {
    return count_in_rows(shot, TITLE_COLOR, 185, 235) == 0 && !same_colour(shot.pixel(640, 700), BG_DARK);
}

// Looks in the same rows as shows_paused(), but for a red of its own.
bool shows_no_host_headline(const Image& shot) {
    return count_in_rows(shot, Color{255, 50, 50}, 285, 335) > 200;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The condition is tested before the clock, so it gets one try even with a timeout of zero,
    // and a last one after the final pause.
    for (const auto end = Clock::now() + timeout; !condition();
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (Clock::now() >= end) return false;
    }
    return true;
}

bool throughout(const std::function<bool()>& condition, std::chrono::milliseconds span) {
    using Clock = std::chrono::steady_clock;
    // Here the clock comes first: a span of zero returns true without a test. The condition is
    // sampled about every 50 ms, so a shorter lapse between two samples can pass unseen.
    for (const auto end = Clock::now() + span; Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        if (!condition()) return false;
    }
    return true;
}

}  // namespace mw::e2e
