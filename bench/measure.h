#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace mw::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times one call of `work`, in milliseconds.
template <typename Work>
double time_ms(Work&& work) {
    const Clock::time_point start = Clock::now();
    work();
    return ms_since(start);
}

// The value below which `fraction` of the samples lie (nearest rank); 0.5 is the median.
double quantile(std::vector<double> samples, double fraction);
inline double median(const std::vector<double>& samples) { return quantile(samples, 0.5); }

// CPU time of the calling thread, and of the whole process, in milliseconds.
double thread_cpu_ms();
double process_cpu_ms();

// The system's load average over the last minute: how busy the machine was.
double load_average();

// Resident size now, and the highest it has been, in megabytes.
double resident_mb();
double peak_resident_mb();

// How many blocks the process has asked the C allocator for so far, from any thread
// (C++ new goes through it too); -1 when they are not counted.
long allocations();

// This program's own path, to start copies of itself.
std::string own_executable();

// A program the bench starts: bound to the bench (e2e::fork_bound), so that it ends with
// the bench however the bench ends, its standard output read a line at a time and its
// standard error dropped. `env` entries ("NAME=value") are added to the bench's own. With
// a `limit`, a program still running that many seconds after its start has hung (a window
// never shown, a server gone) and is killed, which fails it.
class Child final {
public:
    explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                   double limit = 0.0);
    ~Child();  // kills it if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line it prints, without its newline; false once it has closed its output or
    // passed its limit.
    bool read_line(std::string& line);
    // Reads what is left, waits for it to end, and says whether it exited with status 0.
    bool finish();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    Clock::time_point deadline_ = Clock::time_point::max();
    bool is_killed_ = false;
    std::string pending_;
};

// Runs `argv` as a Child and returns the numbers of its line that starts with `tag`;
// throws when it fails or prints no such line.
std::vector<double> numbers_from(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& tag);

// The median of the `index`th number over all runs of numbers_from; a run short of it
// counts as 0.
double median_of(const std::vector<std::vector<double>>& runs, std::size_t index);

// Prints "budget NAME: FIGURE (limit LIMIT) PASS|FAIL" and remembers the verdict.
class Budgets final {
public:
    void check(const std::string& name, const std::string& figure, const std::string& limit,
               bool pass);
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

// A number with a fixed count of decimals.
std::string fixed(double value, int decimals);

}  // namespace mw::bench
