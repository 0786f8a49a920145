// The game as a process: started without a display or without a sound device, and ended
// by SIGTERM in each of its states.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replay/runner.h"
#include "support/fixtures.h"

namespace mw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A program run as a child process, its output read through pipes as it comes.
class Child final {
public:
    Child(const std::string& exe, const std::vector<std::string>& set_env,
          const std::vector<std::string>& unset_env = {}) {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            for (const std::string& name : unset_env) unsetenv(name.c_str());
            for (const std::string& entry : set_env) {
                const auto eq = entry.find('=');
                setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
            }
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // Reads until a whole line of standard output starts with `prefix`; false on timeout
    // or when the output ends first.
    bool wait_for_line(const std::string& prefix, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        for (;;) {
            for (const std::string& line : lines()) {
                if (line.starts_with(prefix)) return true;
            }
            if (Clock::now() >= end || !read_some(end)) return false;
        }
    }

    void signal(int sig) { kill(pid_, sig); }

    // The exit status (128 + the signal for a killed child), or nullopt on timeout.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                while (read_some(Clock::now() + 1s)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= end) return std::nullopt;
            read_some(std::min(end, Clock::now() + 10ms));
        }
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(out_text_);
        for (std::string line; std::getline(in, line);) {
            if (!in.eof()) out.push_back(line);
        }
        return out;
    }
    const std::string& err_text() const { return err_text_; }

private:
    // Reads what is there before `end`; false once both pipes have ended.
    bool read_some(Clock::time_point end) {
        if (out_ < 0 && err_ < 0) return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (poll(fds, 2, static_cast<int>(std::max<long long>(0, wait.count()))) < 0) return errno == EINTR;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out_text_ : err_text_).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
        return out_ >= 0 || err_ >= 0;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string GAME = MURKWANE_EXE;
const std::string DRIVER = MURKWANE_STATE_DRIVER;

// How long a signal or a close may take to end the game: one frame is 17 ms, the rest
// is room for a busy machine, not for a second frame's work.
constexpr auto QUIT_WITHIN = 2s;

// Without a display the game says so in one line and fails, before its sound report. Asked
// for by name, a driver that cannot open is the error; not asked, SDL falls back to a
// driver that draws into memory, where the game would play unseen until killed.
class LifecycleNoDisplay : public test::TempDirTest {};

TEST_F(LifecycleNoDisplay, WithoutADisplayItSaysSoOnceAndFails) {
    // A login session's runtime directory, empty of displays: without one, the Wayland
    // library adds a complaint of its own when SDL tries it.
    const std::string runtime_dir = "XDG_RUNTIME_DIR=" + dir.string();
    struct Case {
        std::vector<std::string> set_env;
        std::string says;
    };
    const Case cases[] = {
        {{"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", runtime_dir}, ""},
        {{"SDL_AUDIODRIVER=dummy", runtime_dir}, "'offscreen'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set_env.front());
        Child game(GAME, c.set_env, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        EXPECT_EQ(game.wait_exit(20s), 1);
        EXPECT_EQ(game.lines(), std::vector<std::string>{});
        const std::vector<std::string> err = lines_of(game.err_text());
        ASSERT_EQ(err.size(), 1u) << game.err_text();
        EXPECT_TRUE(err[0].starts_with("murkwane: ")) << err[0];
        EXPECT_GT(err[0].size(), std::string("murkwane: ").size() + 10) << err[0];
        EXPECT_NE(err[0].find(c.says), std::string::npos) << err[0];
    }
}

// SDL turns SIGTERM into the same quit event as the window's close button.
TEST(Lifecycle, SigtermEndsTheGameWithSuccessInEveryState) {
    {
        SCOPED_TRACE("the game itself, on its story screen");
        Child game(GAME, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        // Its sound report comes just before the first attempt is built.
        ASSERT_TRUE(game.wait_for_line("Loaded: game_over.mp3", 20s)) << game.err_text();
        std::this_thread::sleep_for(300ms);
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait_exit(QUIT_WITHIN), 0) << game.err_text();
        EXPECT_EQ(game.err_text(), "");
    }
    for (const std::string state : {"story", "playing", "dead", "won"}) {
        SCOPED_TRACE("the game's loop in state " + state);
        Child game(DRIVER, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "MURKWANE_DRIVER_STATE=" + state});
        ASSERT_TRUE(game.wait_for_line("ready " + state, 20s)) << game.err_text();
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait_exit(QUIT_WITHIN), 0) << game.err_text();
        EXPECT_EQ(game.lines().back(), "ended in " + state);
        EXPECT_EQ(game.err_text(), "");
    }
}

// Without a sound device the game says so once and then plays exactly as with one: the
// stored winning run wins at the same frame through the same states.
TEST(Lifecycle, WithoutASoundDeviceTheGamePlaysTheSameInSilence) {
    {
        Child game(GAME, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=nosuchdriver"});
        ASSERT_TRUE(game.wait_for_line("Audio Error: ", 20s)) << game.err_text();
        std::this_thread::sleep_for(300ms);
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait_exit(QUIT_WITHIN), 0);
        ASSERT_EQ(game.lines().size(), 1u);
        EXPECT_GT(game.lines()[0].size(), std::string("Audio Error: ").size());
        EXPECT_EQ(game.err_text(), "");
    }

    const InputScript script = load_script(std::string(MURKWANE_TEST_DATA_DIR) + "/winning-run.txt");
    const RunReport with_sound = [&] {
        testing::internal::CaptureStdout();
        RunReport report = run_script(script);
        testing::internal::GetCapturedStdout();
        return report;
    }();
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    testing::internal::CaptureStdout();
    const RunReport silent = run_script(script);
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Audio Error: ")) << lines[0];
    ASSERT_EQ(silent.final_state, GameState::won);
    EXPECT_EQ(silent.frames, with_sound.frames);
    EXPECT_EQ(silent.hashes, with_sound.hashes);
    ASSERT_EQ(silent.ends.size(), with_sound.ends.size());
    for (std::size_t i = 0; i < silent.ends.size(); ++i) {
        EXPECT_EQ(silent.ends[i].state, with_sound.ends[i].state);
        EXPECT_EQ(silent.ends[i].frame, with_sound.ends[i].frame);
    }
}

}  // namespace
}  // namespace mw
