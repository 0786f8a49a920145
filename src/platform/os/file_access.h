#pragma once

// The operating system's side of reading the game's files: opening one by name, only when
// it is a regular file, reading and seeking it, and what the file system says of it. One
// source file per system implements it (posix_files.cpp, windows_files.cpp); files.cpp
// builds the game's reads on it. Names are UTF-8 everywhere above this header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace mw::os {

// A regular file open for reading, closed when it goes.
class ReadOnlyFile final {
public:
    // Opens the file of that name when it is a regular file (or a link to one), and gives
    // its stamp as the open file has it. Asks what it is of the file opened, not of the
    // name, which may change in between, and never waits on what is not a regular file.
    // Throws PlatformError ("no such file: NAME", "not a regular file: NAME", "cannot
    // open NAME: why").
    static ReadOnlyFile open_regular(const std::string& path, FileStamp& stamp);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
    ~ReadOnlyFile();

    // Reads until `count` bytes have come; fewer at the end of the file or on an error.
    std::size_t read(void* into, std::size_t count);
    // Moves to `offset` bytes from the start; nullptr when done, else why not.
    const char* seek(std::uint64_t offset);

private:
    explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  // a descriptor or a handle, whichever the system deals in
};

// The stamp of a regular file (or of the one a link leads to); none for anything else.
std::optional<FileStamp> regular_file_stamp(const std::string& path);

// Makes the directory that holds the executable the working directory; leaves it as it
// was when that directory cannot be found.
void change_to_executable_directory();

}  // namespace mw::os
