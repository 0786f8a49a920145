#include "measure.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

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
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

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

double quantile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0.0;
    const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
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

std::vector<double> numbers_from(const std::string& command, const std::string& tag) {
    FILE* child = popen((command + " 2>/dev/null").c_str(), "r");
    if (!child) throw std::runtime_error("cannot run " + command);
    std::vector<double> numbers;
    char line[512];
    while (std::fgets(line, sizeof line, child)) {
        const std::string text = line;
        if (!text.starts_with(tag + " ")) continue;
        const char* p = line + tag.size();
        char* end = nullptr;
        for (double value = std::strtod(p, &end); end != p; value = std::strtod(p, &end)) {
            numbers.push_back(value);
            p = end;
        }
    }
    if (pclose(child) != 0 || numbers.empty()) throw std::runtime_error("failed: " + command);
    return numbers;
}

double median_of(const std::vector<std::vector<double>>& runs, std::size_t index) {
    std::vector<double> values;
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
