#pragma once

#include <string>
#include <vector>

#include "platform/image.h"

namespace mw {

// The pictures of one level while it is being built. A level shows the same few files on
// many obstacles and scientists; each file is decoded once and resized once per size,
// however many objects ask for it, and every object still receives its own copy.
//
// A failure is remembered and reported again to every later caller, so each object falls
// back exactly as if it had tried the file itself. Running out of memory is not
// remembered: the next caller tries afresh, as it would have.
class PictureCache final {
public:
    enum class Filter {
        plain,   // image_scale
        smooth,  // image_smooth_scale, and image_scale when that fails
    };

    // An independent copy of `file` decoded (with per-pixel alpha when `alpha`) and resized
    // to exactly width x height. Throws PlatformError where image_load or the resize would.
    Image copy(const std::string& file, bool alpha, int width, int height, Filter filter);

    // How many files this cache has read and tried to decode, failures included.
    int decoded() const { return decoded_count_; }

private:
    struct Decoded {
        std::string file;
        bool alpha;
        Image image;        // empty when it failed
        std::string error;  // why it failed
    };
    struct Resized {
        std::string file;
        bool alpha;
        int width;
        int height;
        Filter filter;
        Image image;
        std::string error;
    };

    const Decoded& decode(const std::string& file, bool alpha);
    const Image& resized(const std::string& file, bool alpha, int width, int height,
                         Filter filter);

    // A level has a handful of files: a list beats a map.
    std::vector<Decoded> decoded_;
    std::vector<Resized> resized_;
    int decoded_count_ = 0;
};

}  // namespace mw
