#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/image.h"

namespace mw {

// The pictures of the levels the game builds. A level shows the same few files on many
// obstacles and scientists, and every level shows the same ones again: each file is
// decoded once and resized once per size, however many objects ask for it, and the objects
// that show the same picture share it. No one changes a picture once made (a scientist
// tints a copy of its frame), so a shared one shows what each object's own copy would; a
// restart then builds its level without copying a picture, which on a slow phone took
// longer than a frame.
//
// What was decoded outlives the level only as long as the file stays byte for byte the
// same. The first time a level asks for a file, its stamp (device, inode, size and times)
// is compared with the one it had when read; when the two agree, and the file had last
// changed well before that reading (so that a rewrite since could not have kept its times),
// it is the same file and is not read. Otherwise it is read again (at most
// PICTURE_MAX_FILE_BYTES) and compared with the bytes its picture came from. A file that
// changed, appeared, vanished or became something other than a file is loaded afresh, so
// every object shows what loading the file itself would have shown, at that moment.
//
// A failure is remembered and reported again to every later caller, so each object falls
// back exactly as if it had tried the file itself; a file that stays broken is not checked
// again. Running out of memory is not remembered: the next caller tries afresh, as it
// would have.
class PictureCache final {
public:
    enum class Filter {
        plain,   // image_scale
        smooth,  // image_smooth_scale, and image_scale when that fails
    };

    // Every picture file the game accepts is kept: a larger one is refused unread.
    static constexpr std::size_t KEPT_FILE_LIMIT = PICTURE_MAX_FILE_BYTES;

    // A new level: each file is read again the first time the level asks for it.
    void begin_level();
    // The level is built: lets go of the full-size picture still held, which only a size
    // not asked for yet would need, and of whatever is not to be kept.
    void end_level();

    // `file` decoded (with per-pixel alpha when `alpha`) and resized to exactly width x
    // height: the same picture for every caller that asks for it while the file stays the
    // same. Throws PlatformError where image_load or the resize would.
    std::shared_ptr<const Image> picture(const std::string& file, bool alpha, int width,
                                         int height, Filter filter);

    // How many times this cache has loaded a file afresh, failures included; a file read
    // again and found unchanged is not counted.
    int decoded() const { return decoded_count_; }

private:
    struct Decoded {
        std::string file;
        bool alpha = false;
        // What the picture was decoded from; none when the file could not be read (see
        // error) or was too large.
        std::optional<std::vector<unsigned char>> bytes;
        // The stamp of the file read, and when it was read (ns since the epoch); no stamp
        // when it could not be opened.
        std::optional<FileStamp> stamp;
        std::int64_t read_at_ns = 0;
        bool unreadable = false;  // the failure came from opening the file
        bool ok = false;          // decoded; `image` may since have been let go
        Image image;
        std::string error;        // why it failed
        bool checked = false;     // compared with the file in this level
    };
    struct Resized {
        std::string file;
        bool alpha;
        int width;
        int height;
        Filter filter;
        std::shared_ptr<const Image> image;  // none when it failed
        std::string error;
        bool keep;          // outlives the level: made, and made as asked
    };

    Decoded& current(const std::string& file, bool alpha);
    static bool unchanged_by_stamp(const Decoded& d);
    const Image& full_size(Decoded& source);
    void forget(const std::string& file, bool alpha);

    // A level has a handful of files: a list beats a map.
    std::vector<Decoded> decoded_;
    std::vector<Resized> resized_;
    int decoded_count_ = 0;
};

}  // namespace mw
