#include "world/picture_cache.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/error.h"
#include "platform/files.h"

namespace mw {

void PictureCache::begin_level() {
    for (Decoded& d : decoded_) d.checked = false;
}

void PictureCache::end_level() {
    // What cannot be compared with the file next time is of no use next time.
    std::vector<std::pair<std::string, bool>> unkept;
    for (const Decoded& d : decoded_) {
        if (!d.bytes && !d.unreadable) unkept.emplace_back(d.file, d.alpha);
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

    std::optional<std::vector<unsigned char>> bytes;
    std::string unreadable;
    try {
        bytes = file_bytes(file, KEPT_FILE_LIMIT);
    } catch (const PlatformError& error) {
        unreadable = error.what();
    }
    if (found != decoded_.end()) {
        const bool same = unreadable.empty() ? bytes && found->bytes && *bytes == *found->bytes
                                             : found->unreadable;
        if (same) {
            found->checked = true;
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
    ++decoded_count_;
    if (!unreadable.empty()) {
        d.unreadable = true;
        d.error = unreadable;
    } else {
        try {
            // Too large to keep: from disk, as every level before the cache loaded it.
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

const Image& PictureCache::resized(const std::string& file, bool alpha, int width, int height,
                                   Filter filter) {
    Decoded& source = current(file, alpha);
    if (!source.ok) throw PlatformError(source.error);
    for (const Resized& r : resized_) {
        if (r.file == file && r.alpha == alpha && r.width == width && r.height == height &&
            r.filter == filter) {
            if (r.image.empty()) throw PlatformError(r.error);
            return r.image;
        }
    }
    const Image& full = full_size(source);

    Resized r{file, alpha, width, height, filter, Image(), std::string(), false};
    bool fell_back = false;
    try {
        if (filter == Filter::smooth) {
            try {
                r.image = image_smooth_scale(full, width, height);
            } catch (const std::exception&) {
                fell_back = true;
                r.image = image_scale(full, width, height);
            }
        } else {
            r.image = image_scale(full, width, height);
        }
    } catch (const PlatformError& error) {
        r.error = error.what();
    }
    // A resize fails, or the smooth one falls back, only for want of memory or for a size
    // the game never asks for: next level may go otherwise.
    r.keep = !r.image.empty() && !fell_back;
    resized_.push_back(std::move(r));
    const Resized& stored = resized_.back();
    if (stored.image.empty()) throw PlatformError(stored.error);
    return stored.image;
}

Image PictureCache::copy(const std::string& file, bool alpha, int width, int height,
                         Filter filter) {
    return image_copy(resized(file, alpha, width, height, filter));
}

}  // namespace mw
