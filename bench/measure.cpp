/*
 * Takes time, CPU, memory and allocation figures of this process from clocks, /proc, getrusage and
 * counted malloc calls, and runs other programs to collect the figures they print. Child starts a
 * program with its output on a pipe and a buffer of text not yet handed out; its lines are read
 * first, then the process is reaped. numbers_from drives that sequence for one run, and median_of
 * joins several runs into one figure. Budgets prints each verdict and counts the failures.
 */
#include "measure.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "e2e/process.h"

// A sanitizer brings an allocator of its own; then nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURKWANE_COUNT_ALLOCATIONS 0
#else
#define MURKWANE_COUNT_ALLOCATIONS 1
#endif

namespace {

std::atomic<long> allocation_count{0};

}  // namespace

#if MURKWANE_COUNT_ALLOCATIONS
// Every allocation in the process is counted on its way to glibc's own allocator, so the
// bench can tell whether a frame allocates at all, SDL's surfaces included.
extern "C" {
// glibc's own entry points; calling malloc from the replacements below would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

// Relaxed order is enough, since the counter publishes no other data. free needs no replacement:
// the blocks are glibc's own.
void* malloc(std::size_t size) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}
#endif

namespace mw::bench {

// Four samples at 0.5 give rank 2, the second smallest, not a mean of the middle two. The result
// is one of the samples, which run_against_floor relies on to find the median pair by equality. No
// samples give 0.
double quantile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0.0;
    const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
    // A rank of at least 1 keeps the subtraction from wrapping when the fraction is 0.
    const std::size_t index =
        std::min(samples.size() - 1, static_cast<std::size_t>(std::max(rank, 1.0)) - 1);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index),
                     samples.end());
    return samples[index];
}

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double load_average() {
    std::ifstream loadavg("/proc/loadavg");
    double one_minute = 0.0;
    loadavg >> one_minute;
    return one_minute;
}

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0;
    long pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

double peak_resident_mb() {
    // Linux gives ru_maxrss in kilobytes, so one division by 1024 makes megabytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The kernel updates its high-water mark lazily; the present size may be above it.
    return std::max(static_cast<double>(usage.ru_maxrss) / 1024.0, resident_mb());
}

long allocations() {
    return MURKWANE_COUNT_ALLOCATIONS ? allocation_count.load(std::memory_order_relaxed) : -1;
}

std::string own_executable() {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, double limit) {
    if (argv.empty()) throw std::runtime_error("no program to run");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Its environment is made here: between fork and exec the child of a process with
    // threads may not allocate.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so an entry "DISPLAY=:1" replaces DISPLAY but not a longer name
        // that begins the same way.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(env.begin(), env.end(),
                                          [&](const std::string& e) { return e.starts_with(name); });
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<char*> environment;
    // These pointers lead into the strings of entries, which must not change again before the
    // exec.
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    int ends[2];
    // Close-on-exec leaves the program only the copy dup2 puts at descriptor 1, and keeps the pipe
    // out of other programs started meanwhile.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = e2e::fork_bound();
    if (pid_ == 0) {
        dup2(ends[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        execvpe(args[0], args.data(), environment.data());
        // _exit skips the exit handlers and stdio buffers copied from the bench; status 127 makes
        // finish() return false.
        _exit(127);
    }
    // While the bench held a writing end itself, the reader would never see the end of the output.
    close(ends[1]);
    out_ = ends[0];
    if (limit > 0.0) {
        deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    }
}

// finish() sets pid_ to -1 once the process is reaped, so a number the system may have reused is
// not killed here.
Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

bool Child::read_line(std::string& line) {
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (out_ < 0) return false;
        int wait_ms = -1;
        if (deadline_ != Clock::time_point::max()) {
            // Rounding up keeps the last fraction of a millisecond from becoming a busy loop of
            // zero waits. Waits are cut to a minute: 150 seconds left are waited as 60, 60 and 30.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        pollfd ready{out_, POLLIN, 0};
        const int polled = poll(&ready, 1, wait_ms);
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            if (Clock::now() < deadline_) continue;
            // pid_ stays set, as the killed process must still be reaped by finish() or the
            // destructor.
            kill(pid_, SIGKILL);
            is_killed_ = true;
            close(out_);
            out_ = -1;
            return false;
        }
        char buffer[4096];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            close(out_);
            out_ = -1;
            // A last line without its newline is a line still.
            if (pending_.empty()) return false;
            line = std::move(pending_);
            pending_.clear();
            return true;
        }
        // A read may end inside a line or hold several: "a\nb" yields "a" now, and "b" waits for
        // its newline or the end of the output.
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// The output is drained before the wait, since a program blocked on a full pipe would never end. A
// second call returns false.
bool Child::finish() {
    std::string ignored;
    while (read_line(ignored)) {
    }
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return false;
    pid_ = -1;
    return !is_killed_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<double> numbers_from(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& tag) {
    Child child(argv, env);
    std::vector<double> numbers;
    for (std::string line; child.read_line(line);) {
        // The space keeps the tag "floor" from matching a line that starts with "floor_hold".
        if (!line.starts_with(tag + " ")) continue;
        const char* p = line.c_str() + tag.size();
        char* end = nullptr;
        // strtod leaves end at p when it finds no number, so "tag 1.5 2 x 3" gives 1.5 and 2.
        for (double value = std::strtod(p, &end); end != p; value = std::strtod(p, &end)) {
            numbers.push_back(value);
            p = end;
        }
    }
    if (!child.finish() || numbers.empty()) throw std::runtime_error("failed: " + argv.front());
    return numbers;
}

double median_of(const std::vector<std::vector<double>>& runs, std::size_t index) {
    std::vector<double> values;
    // Runs of 5, nothing and 7 become 5, 0 and 7, with median 5.
    for (const auto& run : runs) values.push_back(index < run.size() ? run[index] : 0.0);
    return median(values);
}

void Budgets::check(const std::string& name, const std::string& figure, const std::string& limit,
                    bool pass) {
    if (!pass) ++failures_;
    std::printf("budget %s: %s (limit %s) %s\n", name.c_str(), figure.c_str(), limit.c_str(),
                pass ? "PASS" : "FAIL");
    std::fflush(stdout);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace mw::bench
