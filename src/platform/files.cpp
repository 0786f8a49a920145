#include "platform/files.h"

#include <SDL.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/error.h"

namespace mw {

namespace {

struct RWDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWPtr = std::unique_ptr<SDL_RWops, RWDeleter>;

// Only a regular file is opened: a directory or a device of that name would open and then
// fail or block on the first read.
RWPtr open_regular_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw PlatformError("no such file: " + path);
    RWPtr rw(SDL_RWFromFile(path.c_str(), "rb"));
    if (!rw) throw PlatformError("cannot open " + path + ": " + SDL_GetError());
    return rw;
}

}  // namespace

std::optional<std::vector<unsigned char>> file_bytes(const std::string& path, std::size_t limit) {
    RWPtr rw = open_regular_file(path);
    const Sint64 size = SDL_RWsize(rw.get());
    if (size > 0 && static_cast<std::uint64_t>(size) > limit) return std::nullopt;
    std::vector<unsigned char> bytes;
    if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
    std::array<unsigned char, 64 * 1024> buffer{};
    // To the end, whatever the size said: the file may have grown since.
    for (;;) {
        const std::size_t got = SDL_RWread(rw.get(), buffer.data(), 1, buffer.size());
        if (got == 0) break;
        if (bytes.size() + got > limit) return std::nullopt;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return bytes;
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
