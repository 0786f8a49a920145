/*
 * Serves a picture request from two lists, finished sizes first and decoded files behind them,
 * appending whatever had to be made. An entry with an empty image records a failure, and its
 * stored text is thrown to each later caller. References into a list hold only until that list
 * next grows, so callers outside receive copies.
 */
#include "platform/picture_cache.h"

#include <exception>
#include <utility>

#include "platform/error.h"

namespace mw {

const PictureCache::Decoded& PictureCache::decode(const std::string& file, bool alpha) {
    for (const Decoded& d : decoded_) {
        if (d.file == file && d.alpha == alpha) return d;
    }
    Decoded d{file, alpha, Image(), std::string()};
    try {
        // Counted before loading: an exception other than PlatformError leaves no entry, and the
        // retry counts again.
        ++decoded_count_;
        d.image = image_load(file, alpha);
    } catch (const PlatformError& error) {
        d.error = error.what();
    }
    decoded_.push_back(std::move(d));
    return decoded_.back();
}

const Image& PictureCache::resized(const std::string& file, bool alpha, int width, int height,
                                   Filter filter) {
    for (const Resized& r : resized_) {
        if (r.file == file && r.alpha == alpha && r.width == width && r.height == height &&
            r.filter == filter) {
            if (r.image.empty()) throw PlatformError(r.error);
            return r.image;
        }
    }
    // Stays valid below, where only resized_ grows. One file wanted at 40x40 and 80x80 is decoded
    // once and resized twice.
    const Decoded& source = decode(file, alpha);
    if (source.image.empty()) throw PlatformError(source.error);

    Resized r{file, alpha, width, height, filter, Image(), std::string()};
    try {
        if (filter == Filter::smooth) {
            // Even running out of memory here leads to plain scaling; only a PlatformError from
            // that second attempt is remembered.
            try {
                r.image = image_smooth_scale(source.image, width, height);
            } catch (const std::exception&) {
                r.image = image_scale(source.image, width, height);
            }
        } else {
            r.image = image_scale(source.image, width, height);
        }
    } catch (const PlatformError& error) {
        r.error = error.what();
    }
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
