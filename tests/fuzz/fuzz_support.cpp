/*
 * Steers SDL to drivers that need no screen or speakers, through environment variables that have
 * to be set before SDL opens its devices, and gives a fuzz target files it can rewrite for each
 * input, so loaders that take a path can be fed raw bytes.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace mw::fuzz {

void use_quiet_audio(bool playing) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!playing) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return;
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
}

namespace {

std::filesystem::path scratch_dir;

void remove_scratch() {
    // An exception leaving an exit handler would call std::terminate, so a failed removal is
    // ignored.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
}

}  // namespace

std::string scratch_file(const std::string& name) {
    // Only the first call makes the directory and registers its removal; later names share it.
    if (scratch_dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "murkwane-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        scratch_dir = pattern;
        std::atexit(remove_scratch);
    }
    return (scratch_dir / name).string();
}

void write_scratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    // write() may take fewer bytes than asked, so each pass resumes at `done`; with size 0 the
    // file is just left empty.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

}  // namespace mw::fuzz
