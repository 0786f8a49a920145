#include "platform/files.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/error.h"
#include "platform/os/file_access.h"

namespace mw {

namespace {

// The stream behind file_stream: the open file, and the size it may not read beyond.
struct Bounded {
    os::ReadOnlyFile file;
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
    if (const char* why = b.file.seek(static_cast<std::uint64_t>(std::min(to, b.size)))) {
        return SDL_SetError("cannot seek: %s", why);
    }
    b.at = to;
    return to;
}

size_t SDLCALL bounded_read(SDL_RWops* rw, void* into, size_t size, size_t count) {
    Bounded& b = bounded(rw);
    if (size == 0 || b.at >= b.size) return 0;
    const auto left = static_cast<std::uint64_t>(b.size - b.at);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{size} * count));
    const std::size_t got = b.file.read(into, wanted);
    b.at += static_cast<Sint64>(got);
    return got / size;
}

size_t SDLCALL bounded_write(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("the stream is read-only");
    return 0;
}

int SDLCALL bounded_close(SDL_RWops* rw) {
    if (!rw) return 0;
    delete &bounded(rw);
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

std::optional<std::vector<unsigned char>> file_bytes(const std::string& path, std::size_t limit,
                                                     FileStamp* stamp) {
    FileStamp opened;
    os::ReadOnlyFile file = os::ReadOnlyFile::open_regular(path, opened);
    if (stamp) *stamp = opened;
    if (opened.size > limit) return std::nullopt;
    // No further than the size the file had when opened: a file that grows meanwhile is
    // read as it was, and one under /proc, which says it is empty and goes on without end,
    // is read as empty.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(opened.size));
    bytes.resize(file.read(bytes.data(), bytes.size()));
    return bytes;
}

std::optional<FileStamp> file_stamp(const std::string& path) { return os::regular_file_stamp(path); }

SDL_RWops* file_stream(const std::string& path) {
    FileStamp opened;
    os::ReadOnlyFile file = os::ReadOnlyFile::open_regular(path, opened);
    // Files under /proc and /sys call themselves empty and go on without end.
    if (opened.size == 0) throw PlatformError("empty file: " + path);
    auto state = std::make_unique<Bounded>(Bounded{std::move(file), static_cast<Sint64>(opened.size)});
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) throw PlatformError(std::string("cannot open ") + path + ": " + SDL_GetError());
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
    // Without it the game still runs from where it was started; every asset it then
    // fails to find has a drawn or silent stand-in.
    os::change_to_executable_directory();
}

bool file_exists(const std::string& path) { return os::regular_file_stamp(path).has_value(); }

}  // namespace mw
