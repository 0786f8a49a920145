// What the bench starts ends with it. Its sound run on a busy machine starts a private
// PulseAudio, a recorder, two processes that spin on both cores, a copy of itself as the
// floor or as the game, and an X server; ended from outside (timeout's SIGTERM, Ctrl+C, a
// kill), the bench must take them all with it.
//
// This test adopts whatever the bench leaves behind (a child subreaper): a process the
// bench started that outlives it becomes this test's child, and the test is done only when
// it has no child left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "e2e/sound_server.h"
#include "e2e/x_session.h"

namespace mw::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process's command line, its words joined by spaces; empty once it has gone.
std::string command_line(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text) c = c == '\0' ? ' ' : c;
    return text;
}

// The processes whose parent is `parent` now.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        // After the name in parentheses: the state, then the parent's id.
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// The bench's private directories that its command lines name (the sound server's, the
// game's), which a bench ended from outside leaves behind.
void note_directories(pid_t parent, std::set<fs::path>& dirs) {
    for (const pid_t pid : children_of(parent)) {
        const std::string line = command_line(pid);
        for (std::size_t at = line.find("/tmp/murkwane-"); at != std::string::npos;
             at = line.find("/tmp/murkwane-", at + 1)) {
            const std::size_t end = line.find_first_of(" /", at + 14);
            dirs.insert(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
        note_directories(pid, dirs);
    }
}

struct Ending {
    const char* name;
    int signal;
    // The part of the run it is ended in, by the command line of a child of the bench's:
    // the floor beside the load, or the game beside it in a window.
    const char* during;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name << " during " << ending.during; }

class BenchEnding : public testing::TestWithParam<Ending> {};

TEST_P(BenchEnding, EndsWhatItStarted) {
    if (auto what = SoundServer::missing()) GTEST_SKIP() << *what;
    const Ending& ending = GetParam();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    const pid_t bench = fork();
    ASSERT_GE(bench, 0);
    if (bench == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(MURKWANE_BENCH, MURKWANE_BENCH, "--busy-sound", "--short", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string own_line = std::string(MURKWANE_BENCH) + " --busy-sound --short";

    // The load's two processes are copies of the bench that run no program of their own,
    // and spin; the part of the run is told by its child's command line.
    std::set<fs::path> dirs;
    const bool reached = eventually(
        [&] {
            int spinning = 0;
            bool in_part = false;
            for (const pid_t child : children_of(bench)) {
                const std::string line = command_line(child);
                if (line == own_line && process_cpu_seconds(child) >= 0.1) ++spinning;
                if (line.find(ending.during) != std::string::npos) in_part = true;
            }
            return spinning >= 2 && in_part;
        },
        180s);
    note_directories(bench, dirs);
    if (reached) {
        kill(bench, ending.signal);
    } else {
        ADD_FAILURE() << "the bench never came to its load beside " << ending.during;
        kill(bench, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(bench, &status, 0), bench);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal)
        << "the bench did not end by " << ending.name << " (status " << status << ")";

    // Each process the bench started is handed to this one once orphaned, and reaped here
    // once it has ended. However busy the machine, a minute is far more than a killed
    // process takes to go.
    const bool all_gone = eventually(
        [] {
            for (;;) {
                const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
                if (reaped > 0) continue;
                return reaped < 0 && errno == ECHILD;
            }
        },
        60s);
    std::string left;
    for (const pid_t pid : children_of(getpid())) {
        left += "\n  " + std::to_string(pid) + ": " + command_line(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(all_gone) << "still running after the bench ended:" << left;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    for (const fs::path& dir : dirs) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bench, BenchEnding,
    testing::Values(Ending{"SIGKILL", SIGKILL, "--busy-sound-floor-child"},
                    Ending{"SIGTERM", SIGTERM, "--busy-sound-child"},
                    Ending{"SIGINT", SIGINT, "--busy-sound-floor-child"}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::e2e
