#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/color.h"

struct SDL_Surface;

namespace mw {

// One pixel as stored, with its alpha (255 for images without per-pixel alpha).
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend constexpr bool operator==(Rgba, Rgba) = default;
};

// Frees the surface an Image owns, and leaves alone the one it borrows.
struct SurfaceRelease {
    bool owned = true;
    void operator()(SDL_Surface* surface) const;
};

// A pixel surface. It owns its pixels and frees them, except for the window's surface,
// which it only borrows. Move-only; an Image made by the default constructor is empty.
class Image final {
public:
    Image() = default;
    // Takes ownership of `surface` when `owned` is true.
    explicit Image(SDL_Surface* surface, bool owned = true);

    bool empty() const { return surface_ == nullptr; }
    int width() const;
    int height() const;
    bool has_alpha() const;
    // Reads one pixel; out-of-range coordinates, and a surface of other than four bytes a
    // pixel (which the game never makes), read as all zero.
    Rgba pixel(int x, int y) const;

    SDL_Surface* surface() const { return surface_.get(); }

private:
    std::unique_ptr<SDL_Surface, SurfaceRelease> surface_;
};

// A new image of the given size in the window's pixel format, filled with transparent
// black (with alpha) or opaque black (without).
Image image_create(int width, int height, bool alpha);

// A picture file larger than this is refused unread: the game's pictures take tens of
// kilobytes, and a real picture within the pixel bounds below rarely takes more. So is a
// PNG that claims more pixels than these, before a byte of it is decoded: a forged header
// would have the decoder ask for any amount of memory, and a picture of compressed
// nothing would unpack into far more than a level's worth of pictures can hold. Every
// picture is decoded into four bytes a pixel, so eleven at the bound take 176 MB.
inline constexpr std::size_t PICTURE_MAX_FILE_BYTES = std::size_t{4} << 20;
inline constexpr std::uint32_t PICTURE_MAX_SIDE = 16384;  // a backdrop may be a long strip
inline constexpr std::uint64_t PICTURE_MAX_PIXELS = 2048 * 2048;

// Decodes a PNG file (PNG only) into the window's pixel format, keeping per-pixel alpha
// when `alpha` is true. Throws PlatformError on a missing, unreadable or undecodable file,
// and on a picture too large for the game to hold, before any of its pixels is decoded.
// Never prints anything.
Image image_load(const std::string& path, bool alpha);

// image_load(path, false), for an opaque picture copied onto `target` at every frame (the
// backdrop): where `target` has red in its low byte, as a browser's canvas does (see
// os/web_display.cpp) and the game's pictures do not, the picture is decoded in that order,
// every unused byte 255, so that each copy is a plain one of memory.
Image image_load_for(const std::string& path, const Image& target);

// What image_load gives for a file whose bytes these are: for pictures already in memory.
// `name` only names the picture in error messages.
Image image_load_from_bytes(std::span<const unsigned char> bytes, bool alpha,
                            const std::string& name);

// Exact-size resizes: `image_scale` is unfiltered (nearest pixel), `image_smooth_scale`
// filtered. Both throw PlatformError on failure (for example a size of 0).
Image image_scale(const Image& image, int width, int height);
Image image_smooth_scale(const Image& image, int width, int height);

Image image_flip_horizontal(const Image& image);
Image image_copy(const Image& image);

// The pixels of `source` into `target`, mirrored left-right when `mirror`: what image_copy
// or image_flip_horizontal would give, but into the pixels `target` already has when it
// matches `source` in size and format, so that a picture redone every frame allocates
// nothing. Otherwise `target` becomes a new image.
void image_copy_into(Image& target, const Image& source, bool mirror);

// In place: every channel, alpha included, times value / 255; 255 keeps a channel.
void image_multiply(Image& image, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a);

}  // namespace mw
