// A picture file's bytes, as the picture cache takes them once read: decoded with and
// without alpha, then resized smoothly and plainly, as objects ask for it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/error.h"
#include "platform/image.h"
#include "world/picture_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A larger file is refused unread: the decoder never sees it.
    if (size > mw::PictureCache::KEPT_FILE_LIMIT) return -1;
    const std::span<const unsigned char> bytes(data, size);
    for (const bool alpha : {true, false}) {
        try {
            const mw::Image image = mw::image_load_from_bytes(bytes, alpha, "fuzzed.png");
            mw::image_smooth_scale(image, 37, 23);
            mw::image_scale(image, 23, 37);
        } catch (const mw::PlatformError&) {
            // Damaged: the game falls back to its drawing.
        }
    }
    return 0;
}
