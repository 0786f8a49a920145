#include "platform/files.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/error.h"

namespace mw {

namespace {

// A file descriptor closed when it goes.
class Descriptor final {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

FileStamp stamp_of(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size),
                     std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                     std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// Only a regular file is opened, and what it is is asked of the file opened, not of the
// name, which may change in between. Opened without waiting, so that a FIFO of that name
// cannot hold the game up before it is turned away.
Descriptor open_regular_file(const std::string& path, struct stat& st) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT) throw PlatformError("no such file: " + path);
        throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
    }
    if (fstat(fd.get(), &st) != 0) throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw PlatformError("not a regular file: " + path);
    return fd;
}

// read() until `count` bytes have come, retried when interrupted; fewer at the end of the
// file or on an error.
std::size_t read_up_to(int fd, void* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = read(fd, static_cast<char*>(into) + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got;
}

// The stream behind file_stream: the descriptor, and the size it may not read beyond.
struct Bounded {
    int fd;
    Sint64 size;
    Sint64 at = 0;
};

Bounded& bounded(SDL_RWops* rw) { return *static_cast<Bounded*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL bounded_size(SDL_RWops* rw) { return bounded(rw).size; }

Sint64 SDLCALL bounded_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    Bounded& b = bounded(rw);
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? b.at : b.size;
    if (whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END) {
        return SDL_SetError("unknown seek origin");
    }
    // Past the end is allowed, as on a file: reading there gives nothing.
    if (offset < -base || (offset > 0 && base > INT64_MAX - offset)) return SDL_SetError("seek out of range");
    const Sint64 to = base + offset;
    if (lseek(b.fd, static_cast<off_t>(std::min(to, b.size)), SEEK_SET) < 0) {
        return SDL_SetError("cannot seek: %s", std::strerror(errno));
    }
    b.at = to;
    return to;
}

size_t SDLCALL bounded_read(SDL_RWops* rw, void* into, size_t size, size_t count) {
    Bounded& b = bounded(rw);
    if (size == 0 || b.at >= b.size) return 0;
    const auto left = static_cast<std::uint64_t>(b.size - b.at);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{size} * count));
    const std::size_t got = read_up_to(b.fd, into, wanted);
    b.at += static_cast<Sint64>(got);
    return got / size;
}

size_t SDLCALL bounded_write(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("the stream is read-only");
    return 0;
}

int SDLCALL bounded_close(SDL_RWops* rw) {
    if (!rw) return 0;
    const std::unique_ptr<Bounded> b(&bounded(rw));
    close(b->fd);
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

std::optional<std::vector<unsigned char>> file_bytes(const std::string& path, std::size_t limit,
                                                     FileStamp* stamp) {
    struct stat st {};
    const Descriptor fd = open_regular_file(path, st);
    if (stamp) *stamp = stamp_of(st);
    if (static_cast<std::uint64_t>(st.st_size) > limit) return std::nullopt;
    // No further than the size the file had when opened: a file that grows meanwhile is
    // read as it was, and one under /proc, which says it is empty and goes on without end,
    // is read as empty.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    bytes.resize(read_up_to(fd.get(), bytes.data(), bytes.size()));
    return bytes;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stamp_of(st);
}

SDL_RWops* file_stream(const std::string& path) {
    struct stat st {};
    Descriptor fd = open_regular_file(path, st);
    // Files under /proc and /sys call themselves empty and go on without end.
    if (st.st_size <= 0) throw PlatformError("empty file: " + path);
    auto state = std::make_unique<Bounded>(Bounded{fd.get(), static_cast<Sint64>(st.st_size)});
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) throw PlatformError(std::string("cannot open ") + path + ": " + SDL_GetError());
    fd.release();
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = bounded_size;
    rw->seek = bounded_seek;
    rw->read = bounded_read;
    rw->write = bounded_write;
    rw->close = bounded_close;
    rw->hidden.unknown.data1 = state.release();
    return rw;
}

void set_working_directory_to_executable() {
    char* base = SDL_GetBasePath();
    // Without it the game still runs from where it was started; every asset it then
    // fails to find has a drawn or silent stand-in.
    if (!base) return;
    const int result = chdir(base);
    SDL_free(base);
    (void)result;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace mw
