#include "world/picture_cache.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/error.h"
#include "platform/files.h"

namespace mw {

namespace {

// How long before its reading a file must have last changed for its stamp to tell a later
// rewrite: file times advance by the tick of the system's coarse clock, a few
// milliseconds, or a whole second or two on some file systems. Within that tick a file
// can be rewritten, at the same size, and keep its times.
constexpr std::int64_t SETTLED_NS = 2'000'000'000;

std::int64_t now_ns() {
    // The clock file times are taken from.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool PictureCache::unchanged_by_stamp(const Decoded& d) {
    if (!d.stamp) return false;
    const std::int64_t settled_by = d.read_at_ns - SETTLED_NS;
    if (d.stamp->modified_ns > settled_by || d.stamp->changed_ns > settled_by) return false;
    return file_stamp(d.file) == d.stamp;
}

void PictureCache::begin_level() {
    for (Decoded& d : decoded_) d.checked = false;
}

void PictureCache::end_level() {
    // A picture without its bytes cannot be compared with the file next time: it is of no
    // use next time. (Its file shrank under the bound between reading and decoding.)
    std::vector<std::pair<std::string, bool>> unkept;
    for (const Decoded& d : decoded_) {
        if (!d.bytes && d.ok) unkept.emplace_back(d.file, d.alpha);
    }
    for (const auto& [file, alpha] : unkept) forget(file, alpha);
    std::erase_if(resized_, [](const Resized& r) { return !r.keep; });
    for (Decoded& d : decoded_) {
        d.image = Image();
        d.checked = false;
    }
}

void PictureCache::forget(const std::string& file, bool alpha) {
    std::erase_if(decoded_, [&](const Decoded& d) { return d.file == file && d.alpha == alpha; });
    std::erase_if(resized_, [&](const Resized& r) { return r.file == file && r.alpha == alpha; });
}

PictureCache::Decoded& PictureCache::current(const std::string& file, bool alpha) {
    auto found = std::find_if(decoded_.begin(), decoded_.end(), [&](const Decoded& d) {
        return d.file == file && d.alpha == alpha;
    });
    if (found != decoded_.end() && found->checked) return *found;
    if (found != decoded_.end() && unchanged_by_stamp(*found)) {
        found->checked = true;
        return *found;
    }

    const std::int64_t read_at = now_ns();
    std::optional<std::vector<unsigned char>> bytes;
    FileStamp stamp;
    std::string unreadable;
    try {
        bytes = file_bytes(file, KEPT_FILE_LIMIT, &stamp);
    } catch (const PlatformError& error) {
        unreadable = error.what();
    }
    const std::optional<FileStamp> read_stamp =
        unreadable.empty() ? std::optional<FileStamp>(stamp) : std::nullopt;
    if (found != decoded_.end()) {
        // Unreadable again, too large again, or the same bytes.
        const bool same = !unreadable.empty() ? found->unreadable
                          : !bytes            ? !found->bytes && !found->unreadable
                                              : found->bytes && *bytes == *found->bytes;
        if (same) {
            found->checked = true;
            found->stamp = read_stamp;
            found->read_at_ns = read_at;
            if (found->unreadable) found->error = unreadable;
            return *found;
        }
        // Before anything is decoded: should that run out of memory, no picture of the
        // old bytes may stand in for the new ones.
        forget(file, alpha);
    }

    Decoded d;
    d.file = file;
    d.alpha = alpha;
    d.checked = true;
    d.stamp = read_stamp;
    d.read_at_ns = read_at;
    ++decoded_count_;
    if (!unreadable.empty()) {
        d.unreadable = true;
        d.error = unreadable;
    } else {
        try {
            // Too large: refused as loading the file itself refuses it, unread.
            d.image = bytes ? image_load_from_bytes(*bytes, alpha, file) : image_load(file, alpha);
            d.ok = true;
        } catch (const PlatformError& error) {
            d.error = error.what();
        }
        d.bytes = std::move(bytes);
    }
    decoded_.push_back(std::move(d));
    return decoded_.back();
}

const Image& PictureCache::full_size(Decoded& source) {
    if (source.image.empty() && source.bytes) {
        // Let go at the end of an earlier level; the bytes decode as they did then.
        ++decoded_count_;
        source.image = image_load_from_bytes(*source.bytes, source.alpha, source.file);
    }
    if (source.image.empty()) throw PlatformError("picture not held: " + source.file);
    return source.image;
}

std::shared_ptr<const Image> PictureCache::picture(const std::string& file, bool alpha, int width,
                                                  int height, Filter filter) {
    Decoded& source = current(file, alpha);
    if (!source.ok) throw PlatformError(source.error);
    for (const Resized& r : resized_) {
        if (r.file == file && r.alpha == alpha && r.width == width && r.height == height &&
            r.filter == filter) {
            if (!r.image) throw PlatformError(r.error);
            return r.image;
        }
    }
    const Image& full = full_size(source);
    // Only the full-size picture in use is held: each file is shown at one size or two, and
    // a level's worth of them at the bound would take hundreds of megabytes at once.
    for (Decoded& d : decoded_) {
        if (&d != &source) d.image = Image();
    }

    Resized r{file, alpha, width, height, filter, nullptr, std::string(), false};
    bool fell_back = false;
    try {
        if (filter == Filter::smooth) {
            try {
                r.image = std::make_shared<const Image>(image_smooth_scale(full, width, height));
            } catch (const std::exception&) {
                fell_back = true;
                r.image = std::make_shared<const Image>(image_scale(full, width, height));
            }
        } else {
            r.image = std::make_shared<const Image>(image_scale(full, width, height));
        }
    } catch (const PlatformError& error) {
        r.error = error.what();
    }
    // A resize fails, or the smooth one falls back, only for want of memory or for a size
    // the game never asks for: next level may go otherwise.
    r.keep = r.image && !fell_back;
    resized_.push_back(std::move(r));
    const Resized& stored = resized_.back();
    if (!stored.image) throw PlatformError(stored.error);
    return stored.image;
}

}  // namespace mw
