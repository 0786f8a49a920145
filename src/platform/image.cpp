#include "platform/image.h"

#include <SDL.h>
#include <png.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/files.h"

namespace mw {

namespace {

// Every image the game makes is in one of these two formats, the one the window uses,
// so a blit onto the screen is a straight copy or blend and never a conversion.
constexpr Uint32 FORMAT_ALPHA = SDL_PIXELFORMAT_ARGB8888;
constexpr Uint32 FORMAT_OPAQUE = SDL_PIXELFORMAT_RGB888;

constexpr std::array<unsigned char, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The chunk every PNG file ends with: empty, so always these twelve bytes.
constexpr std::array<unsigned char, 12> PNG_END = {0, 0, 0, 0, 'I', 'E', 'N', 'D',
                                                   0xAE, 0x42, 0x60, 0x82};

// No surface the game makes or borrows is RLE-accelerated, so none needs locking before
// its pixels are touched.
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceRelease>;

SDL_BlendMode blend_mode_of(SDL_Surface* surface) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(surface, &mode);
    return mode;
}

SurfacePtr create_surface(int width, int height, Uint32 format, SDL_BlendMode mode) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height,
                                                      SDL_BITSPERPIXEL(format), format));
    if (!surface) throw PlatformError(std::string("cannot create an image: ") + SDL_GetError());
    SDL_SetSurfaceBlendMode(surface.get(), mode);
    return surface;
}

// A blank surface in the format the game uses for pictures with alpha, or without.
SurfacePtr create_surface(int width, int height, bool alpha) {
    return alpha ? create_surface(width, height, FORMAT_ALPHA, SDL_BLENDMODE_BLEND)
                 : create_surface(width, height, FORMAT_OPAQUE, SDL_BLENDMODE_NONE);
}

// A blank surface with the format and blend mode of `source`.
SurfacePtr create_like(const Image& source, int width, int height) {
    SDL_Surface* s = source.surface();
    return create_surface(width, height, s->format->format, blend_mode_of(s));
}

void require_image(const Image& image, const char* operation) {
    if (image.empty()) throw PlatformError(std::string("cannot ") + operation + " an empty image");
}

void require_size(int width, int height, const char* operation) {
    if (width <= 0 || height <= 0) {
        throw PlatformError(std::string("cannot ") + operation + " to " +
                            std::to_string(width) + "x" + std::to_string(height));
    }
}

// Straight RGBA in and out of a 32-bit pixel whose channels are whole bytes, which is
// every format this game makes; the shifts come from the format, so byte order is moot.
struct Channels final {
    explicit Channels(const SDL_PixelFormat* f)
        : rshift(f->Rshift), gshift(f->Gshift), bshift(f->Bshift), ashift(f->Ashift),
          has_alpha(f->Amask != 0) {}

    bool fits(const SDL_PixelFormat* f) const {
        auto byte_wide = [](Uint32 mask, Uint8 shift) { return mask == (0xFFu << shift); };
        return f->BytesPerPixel == 4 && byte_wide(f->Rmask, f->Rshift) &&
               byte_wide(f->Gmask, f->Gshift) && byte_wide(f->Bmask, f->Bshift) &&
               (f->Amask == 0 || byte_wide(f->Amask, f->Ashift));
    }

    Uint8 r(Uint32 v) const { return static_cast<Uint8>(v >> rshift); }
    Uint8 g(Uint32 v) const { return static_cast<Uint8>(v >> gshift); }
    Uint8 b(Uint32 v) const { return static_cast<Uint8>(v >> bshift); }
    Uint8 a(Uint32 v) const { return has_alpha ? static_cast<Uint8>(v >> ashift) : 255; }
    Uint32 pack(Uint32 r_, Uint32 g_, Uint32 b_, Uint32 a_) const {
        Uint32 v = (r_ << rshift) | (g_ << gshift) | (b_ << bshift);
        if (has_alpha) v |= a_ << ashift;
        return v;
    }

    int rshift, gshift, bshift, ashift;
    bool has_alpha;
};

Uint32* row32(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// The pixels of `from` into `to`, of the same size and four bytes a pixel, each row
// mirrored left-right when `mirror`.
void copy_rows(SDL_Surface* to, SDL_Surface* from, bool mirror) {
    if (from->format->BytesPerPixel != 4) throw PlatformError("cannot copy this pixel format");
    for (int y = 0; y < from->h; ++y) {
        const Uint32* src = row32(from, y);
        Uint32* dst = row32(to, y);
        if (mirror) {
            std::reverse_copy(src, src + from->w, dst);
        } else {
            std::copy(src, src + from->w, dst);
        }
    }
}

// The channels of an image the game made; any other format is refused.
Channels channels_of(const Image& image, const char* operation) {
    const SDL_PixelFormat* format = image.surface()->format;
    const Channels ch(format);
    if (!ch.fits(format)) throw PlatformError(std::string("cannot ") + operation + " this pixel format");
    return ch;
}

}  // namespace

void SurfaceRelease::operator()(SDL_Surface* surface) const {
    if (owned) SDL_FreeSurface(surface);
}

Image::Image(SDL_Surface* surface, bool owned) : surface_(surface, SurfaceRelease{owned}) {}

int Image::width() const { return surface_ ? surface_->w : 0; }

int Image::height() const { return surface_ ? surface_->h : 0; }

bool Image::has_alpha() const { return surface_ && surface_->format->Amask != 0; }

Rgba Image::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h ||
        surface_->format->BytesPerPixel != 4) {
        return {};
    }
    const Uint8* at = static_cast<const Uint8*>(surface_->pixels) +
                      static_cast<std::ptrdiff_t>(y) * surface_->pitch +
                      static_cast<std::ptrdiff_t>(x) * surface_->format->BytesPerPixel;
    Uint32 value = 0;
    std::memcpy(&value, at, sizeof value);
    Rgba out;
    SDL_GetRGBA(value, surface_->format, &out.r, &out.g, &out.b, &out.a);
    return out;
}

Image image_create(int width, int height, bool alpha) {
    require_size(width, height, "create an image");
    SurfacePtr surface = create_surface(width, height, alpha);
    // A new surface is zeroed: transparent black with alpha; without, the unused byte
    // is ignored, so it reads as opaque black.
    return Image(surface.release());
}

namespace {

// libpng's simplified reader and writer keep their state behind the image; this frees it
// on every path.
struct PngImage final {
    PngImage() { png.version = PNG_IMAGE_VERSION; }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    ~PngImage() { png_image_free(&png); }

    png_image png{};
};

// Why the chunks of `bytes` are not those of a whole PNG file, or nothing when they are.
// libpng sets aside as much memory as a chunk's header claims (and clears it) before it
// reads the chunk, and an ancillary chunk claiming too much is only warned about, so a
// file of a kilobyte could cost gigabytes; walking the headers first ensures that no chunk
// claims more than the file holds. It also finds the end chunk where the chunks put it,
// not anywhere its bytes happen to appear: a file cut off after its last row lost it.
std::optional<std::string> chunk_fault(std::span<const unsigned char> bytes) {
    if (bytes.size() < PNG_SIGNATURE.size() ||
        !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), bytes.begin())) {
        return "not a PNG file";
    }
    std::size_t at = PNG_SIGNATURE.size();
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = png_get_uint_32(bytes.data() + at);
        // Twelve bytes of every chunk are not its data: length, type and checksum.
        if (length > bytes.size() - at - 12) {
            std::string type;
            for (std::size_t i = at + 4; i < at + 8; ++i) {
                type += std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '?';
            }
            return "a chunk (" + type + ") of " + std::to_string(length) +
                   " bytes runs past the end of the file";
        }
        if (std::equal(PNG_END.begin(), PNG_END.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
            return std::nullopt;
        }
        at += std::size_t{12} + length;
    }
    return "PNG file without its end";
}

// With `canvas_format`, an opaque picture decoded into that format of red in the low byte.
Image decode_png(std::span<const unsigned char> bytes, bool alpha, const std::string& name,
                 Uint32 canvas_format = 0) {
    if (const std::optional<std::string> fault = chunk_fault(bytes)) {
        throw PlatformError("cannot decode " + name + ": " + *fault);
    }
    // libpng's simplified reader never prints: its warnings and errors come back in the
    // image's message, and a picture that fails is simply not shown.
    PngImage reader;
    png_image& png = reader.png;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        throw PlatformError("cannot decode " + name + ": " + png.message);
    }
    if (png.width > PICTURE_MAX_SIDE || png.height > PICTURE_MAX_SIDE ||
        std::uint64_t{png.width} * png.height > PICTURE_MAX_PIXELS) {
        throw PlatformError("refusing a PNG of " + std::to_string(png.width) + "x" +
                            std::to_string(png.height) + " pixels: " + name);
    }
    // Sixteen-bit channels hold the same kind of colour as eight-bit ones, only finer: they
    // are scaled down to eight bits, not read as linear light.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Decoded straight into the image's own pixels, whose four bytes lie in memory as the
    // reader's blue, green, red and alpha (red, green, blue and alpha in the canvas's
    // order); without alpha that last byte goes unused.
    png.format = canvas_format != 0              ? PNG_FORMAT_RGBA
                 : SDL_BYTEORDER == SDL_BIG_ENDIAN ? PNG_FORMAT_ARGB
                                                   : PNG_FORMAT_BGRA;
    const int width = static_cast<int>(png.width);
    const int height = static_cast<int>(png.height);
    SurfacePtr surface = canvas_format != 0
                             ? create_surface(width, height, canvas_format, SDL_BLENDMODE_NONE)
                             : create_surface(width, height, alpha);
    if (png_image_finish_read(&png, nullptr, surface->pixels, surface->pitch, nullptr) == 0) {
        throw PlatformError("cannot decode " + name + ": " + png.message);
    }
    // The file's alpha, where it has one, is no part of an opaque picture.
    if (canvas_format != 0) {
        for (int y = 0; y < height; ++y) {
            Uint32* row = row32(surface.get(), y);
            for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
        }
    }
    return Image(surface.release());
}

// The file read (up to the bound) and decoded, as decode_png has it.
Image load_png(const std::string& path, bool alpha, Uint32 canvas_format = 0) {
    const std::optional<std::vector<unsigned char>> bytes = file_bytes(path, PICTURE_MAX_FILE_BYTES);
    if (!bytes) throw PlatformError("refusing a PNG file this large: " + path);
    return decode_png(*bytes, alpha, path, canvas_format);
}

}  // namespace

// Each decodes through decode_png rather than through the other: the test library counts
// calls to both, and a picture counts once.
Image image_load(const std::string& path, bool alpha) { return load_png(path, alpha); }

Image image_load_from_bytes(std::span<const unsigned char> bytes, bool alpha,
                            const std::string& name) {
    return decode_png(bytes, alpha, name);
}

Image image_load_for(const std::string& path, const Image& target) {
    const SDL_Surface* to = target.surface();
    const bool canvas_order = to && SDL_BYTEORDER == SDL_LIL_ENDIAN &&
                              to->format->BytesPerPixel == 4 && to->format->Rmask == 0x000000FF &&
                              to->format->Gmask == 0x0000FF00 && to->format->Bmask == 0x00FF0000 &&
                              to->format->Amask == 0;
    if (!canvas_order) return image_load(path, false);
    return load_png(path, false, to->format->format);
}

Image image_scale(const Image& image, int width, int height) {
    require_image(image, "scale");
    require_size(width, height, "scale an image");
    SurfacePtr scaled = create_like(image, width, height);
    SDL_Surface* source = image.surface();
    // Copy the pixels as they are, alpha included, rather than blending them onto the
    // blank destination.
    const SDL_BlendMode mode = blend_mode_of(source);
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    const int result = SDL_BlitScaled(source, nullptr, scaled.get(), nullptr);
    SDL_SetSurfaceBlendMode(source, mode);
    if (result != 0) throw PlatformError(std::string("cannot scale an image: ") + SDL_GetError());
    return Image(scaled.release());
}

Image image_smooth_scale(const Image& image, int width, int height) {
    require_image(image, "smooth-scale");
    require_size(width, height, "smooth-scale an image");
    SDL_Surface* source = image.surface();
    const Channels ch = channels_of(image, "smooth-scale");
    SurfacePtr scaled = create_like(image, width, height);
    // Each pixel of a shrinking side averages what it covers (a box); along a growing side
    // it blends its two nearest source pixels (bilinear). Colour is weighted by alpha, so
    // that a transparent pixel's colour never bleeds into the edge of a sprite.
    auto filter = [](int from, int to) { return to < from ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE; };
    const int alpha_byte = !ch.has_alpha ? STBIR_ALPHA_CHANNEL_NONE
                           : SDL_BYTEORDER == SDL_BIG_ENDIAN ? 3 - ch.ashift / 8
                                                              : ch.ashift / 8;
    // It fails only for want of memory; the caller still has the plain scale then.
    if (stbir_resize(source->pixels, source->w, source->h, source->pitch, scaled->pixels, width,
                     height, scaled->pitch, STBIR_TYPE_UINT8, 4, alpha_byte, 0, STBIR_EDGE_CLAMP,
                     STBIR_EDGE_CLAMP, filter(source->w, width), filter(source->h, height),
                     STBIR_COLORSPACE_LINEAR, nullptr) == 0) {
        throw PlatformError("not enough memory to smooth-scale an image");
    }
    return Image(scaled.release());
}

Image image_flip_horizontal(const Image& image) {
    require_image(image, "flip");
    Image flipped(create_like(image, image.width(), image.height()).release());
    copy_rows(flipped.surface(), image.surface(), true);
    return flipped;
}

Image image_copy(const Image& image) {
    require_image(image, "copy");
    SDL_Surface* source = image.surface();
    SurfacePtr copy(SDL_DuplicateSurface(source));
    if (!copy) throw PlatformError(std::string("cannot copy an image: ") + SDL_GetError());
    // The duplicate blends when its format has alpha; the copy keeps the original's mode.
    SDL_SetSurfaceBlendMode(copy.get(), blend_mode_of(source));
    return Image(copy.release());
}

void image_copy_into(Image& target, const Image& source, bool mirror) {
    require_image(source, "copy");
    SDL_Surface* from = source.surface();
    SDL_Surface* to = target.surface();
    const bool reusable = to && to != from && to->w == from->w && to->h == from->h &&
                          to->format->format == from->format->format &&
                          blend_mode_of(to) == blend_mode_of(from);
    if (!reusable) {
        target = mirror ? image_flip_horizontal(source) : image_copy(source);
        return;
    }
    copy_rows(to, from, mirror);
}

void image_multiply(Image& image, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a) {
    if (image.empty()) return;
    SDL_Surface* s = image.surface();
    // Rounded to nearest, so 255 gives every channel back unchanged.
    auto times = [](Uint32 channel, Uint32 value) { return (channel * value + 127) / 255; };
    const Channels ch = channels_of(image, "tint");
    for (int y = 0; y < s->h; ++y) {
        Uint32* row = row32(s, y);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 v = row[x];
            row[x] = ch.pack(times(ch.r(v), r), times(ch.g(v), g), times(ch.b(v), b),
                             times(ch.a(v), a));
        }
    }
}

}  // namespace mw
