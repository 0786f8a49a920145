#pragma once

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

// Runs `command` and returns the numbers of its line that starts with `tag`; throws when
// it fails or prints no such line.
std::vector<double> numbers_from(const std::string& command, const std::string& tag);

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
