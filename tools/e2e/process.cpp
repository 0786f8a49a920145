#include "e2e/process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace mw::e2e {

pid_t fork_bound(int ending) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The parent may end between the fork and the bond, which then never fires: the child
    // has been handed to another process by then, and knows it by its parent's id.
    if (pid == 0 && (prctl(PR_SET_PDEATHSIG, ending) != 0 || getppid() != parent)) _exit(127);
    return pid;
}

double process_cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line)) return 0.0;
    // After the name in parentheses: fields 3 onwards; utime and stime are 14 and 15.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double threads_cpu_seconds(pid_t pid) {
    if (pid <= 0) return 0.0;
    // Each thread's schedstat starts with the nanoseconds it has run.
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (error) return 0.0;
    double seconds = 0.0;
    for (const auto& task : tasks) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (!(stat >> ns)) return process_cpu_seconds(pid);
        seconds += static_cast<double>(ns) / 1e9;
    }
    return seconds;
}

}  // namespace mw::e2e
