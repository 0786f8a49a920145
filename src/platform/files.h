#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SDL_RWops;

namespace mw {

// True when a regular file (or a link to one) of that name exists.
bool file_exists(const std::string& path);

// What the file system says of a regular file: a file whose stamp changed is not the file
// it was. One that kept its stamp may still have been rewritten within the clock tick of
// its last change (see `modified_ns`, a few milliseconds at best).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // since the epoch
    std::int64_t changed_ns = 0;   // the inode's change: a rename or a copy over it

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The whole of a file as long as it was when opened, opened only when it is a regular
// file; nothing when it is larger than `limit` bytes, which are then never read. `stamp`, when given, receives the stamp
// of the file read. Throws PlatformError when it cannot be opened.
std::optional<std::vector<unsigned char>> file_bytes(const std::string& path, std::size_t limit,
                                                     FileStamp* stamp = nullptr);

// The stamp of a regular file (or of the one a link leads to); none for anything else.
std::optional<FileStamp> file_stamp(const std::string& path);

// A regular file opened for reading as a stream that ends where the file ended when it
// was opened: however the file grows or whatever it is linked to, no more is ever read.
// Throws PlatformError when it is not a regular file, is empty, or cannot be opened.
// Closing the stream (SDL_RWclose) frees it.
SDL_RWops* file_stream(const std::string& path);

// Makes the directory that holds the executable the working directory, so that asset
// files are found by bare name wherever the game was started from.
void set_working_directory_to_executable();

}  // namespace mw
