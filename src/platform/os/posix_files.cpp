// Files on POSIX systems: descriptors and stat.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error.h"
#include "platform/os/file_access.h"

namespace mw::os {

namespace {

// Joins seconds and nanoseconds into one count, so 2 s and 5 ns become 2'000'000'005.
FileStamp stamp_of(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size),
                     std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                     std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// The handle began as the int that open returned, so narrowing it loses nothing.
int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// Opened without waiting, so that a FIFO of that name cannot hold the game up before it is
// turned away.
ReadOnlyFile ReadOnlyFile::open_regular(const std::string& path, FileStamp& stamp) {
    // The object owns the descriptor from here on, so every throw below closes it on the way out.
    ReadOnlyFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.handle_ < 0) {
        if (errno == ENOENT) throw PlatformError("no such file: " + path);
        throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (fstat(descriptor(file.handle_), &st) != 0) {
        throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) throw PlatformError("not a regular file: " + path);
    stamp = stamp_of(st);
    return file;
}

// The -1 left behind makes the other's destructor skip its close, so the descriptor is closed just
// once.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ >= 0) close(descriptor(handle_));
}

std::size_t ReadOnlyFile::read(void* into, std::size_t count) {
    std::size_t got = 0;
    // One call may bring fewer bytes than asked: if 60 of 100 come, the next asks for 40 at into +
    // 60.
    while (got < count) {
        const ssize_t n = ::read(descriptor(handle_), static_cast<char*>(into) + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            // End of file or a real error; a call interrupted by a signal (EINTR) is tried again.
            break;
        }
    }
    return got;
}

const char* ReadOnlyFile::seek(std::uint64_t offset) {
    // The text belongs to the C library, and a later strerror call may overwrite it.
    if (lseek(descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return std::strerror(errno);
    return nullptr;
}

std::optional<FileStamp> regular_file_stamp(const std::string& path) {
    struct stat st {};
    // stat follows links, and a failure of whatever kind gives no stamp.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stamp_of(st);
}

void change_to_executable_directory() {
    char* base = SDL_GetBasePath();
    if (!base) return;
    const int result = chdir(base);
    // SDL leaves the string to its caller, so it is freed whether or not chdir worked.
    SDL_free(base);
    (void)result;
}

}  // namespace mw::os
