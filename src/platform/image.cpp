#include "platform/image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/error.h"

namespace mw {

namespace {

// Every image the game makes is in one of these two formats, the one the window uses,
// so a blit onto the screen is a straight copy or blend and never a conversion.
constexpr Uint32 FORMAT_ALPHA = SDL_PIXELFORMAT_ARGB8888;
constexpr Uint32 FORMAT_OPAQUE = SDL_PIXELFORMAT_RGB888;

// A PNG that claims to be larger than this is refused before a byte is decoded: a
// forged header would otherwise have the decoder ask for any amount of memory, and a
// real picture this large, a few kilobytes of compressed nothing, would unpack into
// gigabytes. No picture of the game comes near either bound.
constexpr Uint32 MAX_PNG_SIDE = 16384;
constexpr std::uint64_t MAX_PNG_PIXELS = 4096 * 4096;

constexpr std::array<unsigned char, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G',
                                                        '\r', '\n', 0x1a, '\n'};

class SurfaceLock final {
public:
    explicit SurfaceLock(SDL_Surface* surface)
        : surface_(SDL_MUSTLOCK(surface) ? surface : nullptr) {
        if (surface_ && SDL_LockSurface(surface_) != 0) {
            throw PlatformError(std::string("cannot lock an image: ") + SDL_GetError());
        }
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
    ~SurfaceLock() {
        if (surface_) SDL_UnlockSurface(surface_);
    }

private:
    SDL_Surface* surface_;
};

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct RWDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWPtr = std::unique_ptr<SDL_RWops, RWDeleter>;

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

Uint32 read_pixel(const SDL_Surface* s, int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch +
                     static_cast<std::ptrdiff_t>(x) * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
        case 1: return *p;
        case 2: {
            Uint16 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case 3:
            if constexpr (SDL_BYTEORDER == SDL_BIG_ENDIAN) return (p[0] << 16) | (p[1] << 8) | p[2];
            return p[0] | (p[1] << 8) | (p[2] << 16);
        default: {
            Uint32 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

void write_pixel(SDL_Surface* s, int x, int y, Uint32 v) {
    Uint8* p = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch +
               static_cast<std::ptrdiff_t>(x) * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
        case 1: *p = static_cast<Uint8>(v); break;
        case 2: {
            const Uint16 v16 = static_cast<Uint16>(v);
            std::memcpy(p, &v16, sizeof v16);
            break;
        }
        case 3:
            if constexpr (SDL_BYTEORDER == SDL_BIG_ENDIAN) {
                p[0] = static_cast<Uint8>(v >> 16);
                p[1] = static_cast<Uint8>(v >> 8);
                p[2] = static_cast<Uint8>(v);
            } else {
                p[0] = static_cast<Uint8>(v);
                p[1] = static_cast<Uint8>(v >> 8);
                p[2] = static_cast<Uint8>(v >> 16);
            }
            break;
        default: std::memcpy(p, &v, sizeof v); break;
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

Uint32 read_be32(const unsigned char* p) {
    return (Uint32{p[0]} << 24) | (Uint32{p[1]} << 16) | (Uint32{p[2]} << 8) | Uint32{p[3]};
}

// What the signature and the IHDR chunk, which every PNG starts with, say of the picture.
struct PngHeader {
    Uint32 width = 0;
    Uint32 height = 0;
    unsigned bit_depth = 0;
    unsigned color_type = 0;
    bool interlaced = false;
};

// Reads the signature and the IHDR chunk and checks the picture's claimed size before the
// decoder allocates anything for it.
PngHeader check_png_header(SDL_RWops* rw, const std::string& path) {
    std::array<unsigned char, 29> header{};
    if (SDL_RWread(rw, header.data(), 1, header.size()) != header.size() ||
        !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), header.begin())) {
        throw PlatformError("not a PNG file: " + path);
    }
    const Uint32 chunk_length = read_be32(&header[8]);
    if (chunk_length != 13 || std::memcmp(&header[12], "IHDR", 4) != 0) {
        throw PlatformError("damaged PNG header: " + path);
    }
    PngHeader png;
    png.width = read_be32(&header[16]);
    png.height = read_be32(&header[20]);
    if (png.width == 0 || png.height == 0 || png.width > MAX_PNG_SIDE || png.height > MAX_PNG_SIDE ||
        std::uint64_t{png.width} * png.height > MAX_PNG_PIXELS) {
        throw PlatformError("refusing a PNG of " + std::to_string(png.width) + "x" +
                            std::to_string(png.height) + " pixels: " + path);
    }
    // The decoder refuses a header it cannot read too, but says so on the console first.
    png.bit_depth = header[24];
    png.color_type = header[25];
    bool depth_fits = false;
    switch (png.color_type) {
        case 0: depth_fits = png.bit_depth == 1 || png.bit_depth == 2 || png.bit_depth == 4 ||
                             png.bit_depth == 8 || png.bit_depth == 16; break;
        case 3: depth_fits = png.bit_depth == 1 || png.bit_depth == 2 || png.bit_depth == 4 ||
                             png.bit_depth == 8; break;
        case 2:
        case 4:
        case 6: depth_fits = png.bit_depth == 8 || png.bit_depth == 16; break;
        default: break;
    }
    const bool methods_known = header[26] == 0 && header[27] == 0 && header[28] <= 1;
    if (!depth_fits || !methods_known) throw PlatformError("damaged PNG header: " + path);
    png.interlaced = header[28] == 1;
    return png;
}

constexpr std::array<Uint32, 256> CRC_TABLE = [] {
    std::array<Uint32, 256> table{};
    for (Uint32 n = 0; n < 256; ++n) {
        Uint32 c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

Uint32 crc_update(Uint32 crc, const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) crc = CRC_TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Inflates the picture's compressed rows as they come, keeping none of them, to see that
// they are exactly the rows the header promises, each starting with a known filter.
class PixelDataCheck final {
public:
    explicit PixelDataCheck(const PngHeader& png) {
        static constexpr std::array<int, 7> X0 = {0, 4, 0, 2, 0, 1, 0};
        static constexpr std::array<int, 7> Y0 = {0, 0, 4, 0, 2, 0, 1};
        static constexpr std::array<int, 7> DX = {8, 8, 4, 4, 2, 2, 1};
        static constexpr std::array<int, 7> DY = {8, 8, 8, 4, 4, 2, 2};
        static constexpr std::array<int, 7> CHANNELS = {1, 0, 3, 1, 2, 0, 4};
        const std::size_t bits = static_cast<std::size_t>(CHANNELS[png.color_type]) * png.bit_depth;
        auto add_pass = [&](std::size_t w, std::size_t h) {
            // An empty pass has no rows at all, not even their filter bytes.
            if (w > 0 && h > 0) passes_.push_back({h, (w * bits + 7) / 8});
        };
        if (!png.interlaced) {
            add_pass(png.width, png.height);
        } else {
            for (std::size_t p = 0; p < 7; ++p) {
                add_pass((png.width - X0[p] + DX[p] - 1) / DX[p], (png.height - Y0[p] + DY[p] - 1) / DY[p]);
            }
        }
        if (inflateInit(&stream_) != Z_OK) throw PlatformError("cannot check a PNG's pixels");
    }
    PixelDataCheck(const PixelDataCheck&) = delete;
    PixelDataCheck& operator=(const PixelDataCheck&) = delete;
    ~PixelDataCheck() { inflateEnd(&stream_); }

    // False as soon as the data cannot be the picture's.
    bool feed(const unsigned char* data, std::size_t size) {
        if (ended_) return size == 0;
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        std::array<unsigned char, 16 * 1024> out{};
        for (;;) {
            stream_.next_out = out.data();
            stream_.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
            if (!take(out.data(), out.size() - stream_.avail_out)) return false;
            if (result == Z_STREAM_END) {
                ended_ = true;
                // Compressed data after the end of the stream.
                return stream_.avail_in == 0;
            }
            if (stream_.avail_in == 0 && stream_.avail_out != 0) return true;
            if (result == Z_BUF_ERROR) return false;
        }
    }

    bool complete() const { return ended_ && pass_ == passes_.size(); }

private:
    struct Pass {
        std::size_t rows;
        std::size_t row_bytes;
    };

    bool take(const unsigned char* bytes, std::size_t size) {
        std::size_t at = 0;
        while (at < size) {
            if (pass_ == passes_.size()) return false;  // more rows than the picture has
            if (left_in_row_ == 0) {
                if (bytes[at++] > 4) return false;  // filter types 0 to 4
                left_in_row_ = passes_[pass_].row_bytes;
            }
            const std::size_t run = std::min(left_in_row_, size - at);
            at += run;
            left_in_row_ -= run;
            if (left_in_row_ == 0 && ++row_ == passes_[pass_].rows) {
                row_ = 0;
                ++pass_;
            }
        }
        return true;
    }

    z_stream stream_{};
    std::vector<Pass> passes_;
    std::size_t pass_ = 0;
    std::size_t row_ = 0;
    std::size_t left_in_row_ = 0;
    bool ended_ = false;
};

bool chunk_is(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Reads every chunk up to IEND, checks its CRC, and gives back the PNG the decoder is to
// see: the header, the palette, the transparency and the pixels, all checked, and none of
// the optional chunks (colour profiles, gamma, text), which the game never uses.
//
// The decoder would refuse a truncated or damaged file too, and it would pass over a
// faulty optional chunk, but only after printing its complaint on the console, and a
// picture that cannot be used is meant to fail quietly.
std::vector<unsigned char> checked_png(SDL_RWops* rw, const PngHeader& png, const std::string& path) {
    auto damaged = [&path] { return PlatformError("damaged PNG file: " + path); };
    if (SDL_RWseek(rw, PNG_SIGNATURE.size(), RW_SEEK_SET) < 0) {
        throw PlatformError("cannot read " + path + ": " + SDL_GetError());
    }
    std::vector<unsigned char> kept(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end());
    PixelDataCheck pixels(png);
    std::array<unsigned char, 64 * 1024> buffer{};
    std::size_t palette_entries = 0;
    bool seen_transparency = false;
    bool in_data = false;
    bool after_data = false;
    for (bool first = true;; first = false) {
        std::array<unsigned char, 8> head{};
        if (SDL_RWread(rw, head.data(), 1, head.size()) != head.size()) {
            throw PlatformError("truncated PNG file: " + path);
        }
        const Uint32 length = read_be32(&head[0]);
        const unsigned char* type = &head[4];
        if (length > 0x7FFFFFFFu) throw damaged();
        if (!std::all_of(type, type + 4, [](unsigned char c) { return std::isalpha(c) != 0; })) {
            throw damaged();
        }
        const bool is_data = chunk_is(type, "IDAT");
        if (is_data && after_data) throw damaged();  // the pixels must come in one run
        if (in_data && !is_data) after_data = true;
        in_data = is_data;

        // Which chunks the decoder gets; the header was checked already.
        bool keep = false;
        if (chunk_is(type, "IHDR")) {
            if (!first) throw damaged();
            keep = true;
        } else if (chunk_is(type, "PLTE")) {
            if (in_data || after_data || palette_entries > 0 || length % 3 != 0 || length == 0 ||
                length / 3 > 256) {
                throw damaged();
            }
            if (png.color_type == 0 || png.color_type == 4) throw damaged();
            palette_entries = length / 3;
            if (png.color_type == 3 && palette_entries > (std::size_t{1} << png.bit_depth)) throw damaged();
            // True-colour pictures only suggest a palette; the game has no use for one.
            keep = png.color_type == 3;
        } else if (chunk_is(type, "tRNS")) {
            // A transparency chunk the decoder would only complain about is left out.
            const bool fits = (png.color_type == 0 && length == 2) || (png.color_type == 2 && length == 6) ||
                              (png.color_type == 3 && length >= 1 && length <= palette_entries);
            keep = fits && !seen_transparency && !in_data && !after_data;
            seen_transparency = true;
        } else if (is_data) {
            if (png.color_type == 3 && palette_entries == 0) throw damaged();
            keep = true;
        } else if (chunk_is(type, "IEND")) {
            keep = true;
        } else if (std::isupper(type[0])) {
            throw damaged();  // a chunk the picture cannot be read without, unknown here
        }
        if (first && !keep) throw damaged();

        if (keep) kept.insert(kept.end(), head.begin(), head.end());
        Uint32 crc = crc_update(0xFFFFFFFFu, type, 4);
        Uint32 left = length;
        while (left > 0) {
            const std::size_t want = std::min<std::size_t>(left, buffer.size());
            if (SDL_RWread(rw, buffer.data(), 1, want) != want) {
                throw PlatformError("truncated PNG file: " + path);
            }
            crc = crc_update(crc, buffer.data(), want);
            if (keep) kept.insert(kept.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(want));
            if (is_data && !pixels.feed(buffer.data(), want)) throw damaged();
            left -= static_cast<Uint32>(want);
        }
        std::array<unsigned char, 4> stored{};
        if (SDL_RWread(rw, stored.data(), 1, stored.size()) != stored.size()) {
            throw PlatformError("truncated PNG file: " + path);
        }
        if ((crc ^ 0xFFFFFFFFu) != read_be32(stored.data())) throw damaged();
        if (keep) kept.insert(kept.end(), stored.begin(), stored.end());
        if (chunk_is(type, "IEND")) break;
    }
    if (!pixels.complete()) throw PlatformError("PNG file without all its pixels: " + path);
    return kept;
}

// One destination pixel's share of the source along one axis.
struct Taps {
    std::vector<int> first;       // first source index, per destination index
    std::vector<int> count;       // number of source indices
    std::vector<float> weights;   // `count` weights per destination index, in order
    std::vector<int> offset;      // where each destination index's weights start
};

// Shrinking averages every source pixel a destination pixel covers (a box filter);
// enlarging interpolates between the two nearest source centres (bilinear).
Taps make_taps(int source, int destination) {
    Taps taps;
    taps.first.resize(destination);
    taps.count.resize(destination);
    taps.offset.resize(destination);
    const double scale = static_cast<double>(source) / destination;
    for (int i = 0; i < destination; ++i) {
        taps.offset[i] = static_cast<int>(taps.weights.size());
        if (destination < source) {
            const double lo = i * scale;
            const double hi = (i + 1) * scale;
            const int first = static_cast<int>(lo);
            const int last = std::min(source - 1, static_cast<int>(std::ceil(hi)) - 1);
            taps.first[i] = first;
            taps.count[i] = last - first + 1;
            for (int s = first; s <= last; ++s) {
                const double cover = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
                taps.weights.push_back(static_cast<float>(std::max(cover, 0.0) / scale));
            }
        } else {
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, source - 1.0);
            const int first = std::min(static_cast<int>(centre), source - 1);
            const double t = centre - first;
            taps.first[i] = first;
            if (first + 1 < source && t > 0.0) {
                taps.count[i] = 2;
                taps.weights.push_back(static_cast<float>(1.0 - t));
                taps.weights.push_back(static_cast<float>(t));
            } else {
                taps.count[i] = 1;
                taps.weights.push_back(1.0f);
            }
        }
    }
    return taps;
}

// Rounded half away from zero and clamped, as std::lround would round it, without the
// library call for every channel of every pixel: the sum in double is exact for any float
// below 255, so truncating it rounds exactly.
Uint8 to_channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<Uint8>(static_cast<double>(v) + 0.5);
}

}  // namespace

Image::Image(SDL_Surface* surface, bool owned) : surface_(surface), owned_(owned && surface) {}

Image::Image(Image&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), owned_(std::exchange(other.owned_, false)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        if (owned_) SDL_FreeSurface(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

Image::~Image() {
    if (owned_) SDL_FreeSurface(surface_);
}

int Image::width() const { return surface_ ? surface_->w : 0; }

int Image::height() const { return surface_ ? surface_->h : 0; }

bool Image::has_alpha() const { return surface_ && surface_->format->Amask != 0; }

Rgba Image::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
    SurfaceLock lock(surface_);
    Rgba out;
    SDL_GetRGBA(read_pixel(surface_, x, y), surface_->format, &out.r, &out.g, &out.b, &out.a);
    return out;
}

Image image_create(int width, int height, bool alpha) {
    require_size(width, height, "create an image");
    SurfacePtr surface = alpha ? create_surface(width, height, FORMAT_ALPHA, SDL_BLENDMODE_BLEND)
                               : create_surface(width, height, FORMAT_OPAQUE, SDL_BLENDMODE_NONE);
    // A new surface is zeroed: transparent black with alpha; without, the unused byte
    // is ignored, so it reads as opaque black.
    return Image(surface.release());
}

Image image_from_pixels(int width, int height, const std::vector<Rgba>& pixels) {
    require_size(width, height, "build an image");
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw PlatformError("cannot build a " + std::to_string(width) + "x" +
                            std::to_string(height) + " image from " +
                            std::to_string(pixels.size()) + " pixels");
    }
    SurfacePtr surface = create_surface(width, height, FORMAT_ALPHA, SDL_BLENDMODE_BLEND);
    const Channels ch(surface->format);
    SurfaceLock lock(surface.get());
    for (int y = 0; y < height; ++y) {
        Uint32* row = row32(surface.get(), y);
        const Rgba* src = pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) row[x] = ch.pack(src[x].r, src[x].g, src[x].b, src[x].a);
    }
    return Image(surface.release());
}

namespace {

std::uint64_t load_count = 0;

}  // namespace

std::uint64_t image_load_count() { return load_count; }

namespace {

// The PNG checks and the decoding, on a file or on its bytes already read: whichever the
// picture comes from, it passes or fails the same way.
Image load_png(SDL_RWops* rw, bool alpha, const std::string& path) {
    const PngHeader png = check_png_header(rw, path);
    const std::vector<unsigned char> checked = checked_png(rw, png, path);
    if (checked.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw PlatformError("refusing a PNG file this large: " + path);
    }
    RWPtr memory(SDL_RWFromConstMem(checked.data(), static_cast<int>(checked.size())));
    if (!memory) throw PlatformError("cannot read " + path + ": " + SDL_GetError());
    SurfacePtr decoded(IMG_LoadPNG_RW(memory.get()));
    if (!decoded) throw PlatformError("cannot decode " + path + ": " + IMG_GetError());

    SurfacePtr converted(
        SDL_ConvertSurfaceFormat(decoded.get(), alpha ? FORMAT_ALPHA : FORMAT_OPAQUE, 0));
    if (!converted) throw PlatformError("cannot convert " + path + ": " + SDL_GetError());
    SDL_SetSurfaceBlendMode(converted.get(), alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return Image(converted.release());
}

// Only a regular file is opened: a directory or a device of that name would open and then
// fail or block on the first read.
RWPtr open_regular_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw PlatformError("no such file: " + path);
    RWPtr rw(SDL_RWFromFile(path.c_str(), "rb"));
    if (!rw) throw PlatformError("cannot open " + path + ": " + SDL_GetError());
    return rw;
}

}  // namespace

Image image_load(const std::string& path, bool alpha) {
    ++load_count;
    RWPtr rw = open_regular_file(path);
    return load_png(rw.get(), alpha, path);
}

Image image_load_from_bytes(const std::vector<unsigned char>& bytes, bool alpha,
                            const std::string& name) {
    ++load_count;
    // Said as an empty file says it, before the reader refuses a buffer of nothing.
    if (bytes.empty()) throw PlatformError("not a PNG file: " + name);
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw PlatformError("refusing a PNG file this large: " + name);
    }
    RWPtr rw(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
    if (!rw) throw PlatformError("cannot read " + name + ": " + SDL_GetError());
    return load_png(rw.get(), alpha, name);
}

std::optional<std::vector<unsigned char>> file_bytes(const std::string& path, std::size_t limit) {
    RWPtr rw = open_regular_file(path);
    const Sint64 size = SDL_RWsize(rw.get());
    if (size > 0 && static_cast<std::uint64_t>(size) > limit) return std::nullopt;
    std::vector<unsigned char> bytes;
    if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
    std::array<unsigned char, 64 * 1024> buffer{};
    // To the end, whatever the size said: the file may have grown since.
    for (;;) {
        const std::size_t got = SDL_RWread(rw.get(), buffer.data(), 1, buffer.size());
        if (got == 0) break;
        if (bytes.size() + got > limit) return std::nullopt;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return bytes;
}

void image_save_png(const Image& image, const std::string& path) {
    require_image(image, "save");
    if (IMG_SavePNG(image.surface(), path.c_str()) != 0) {
        throw PlatformError("cannot write " + path + ": " + IMG_GetError());
    }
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

namespace {

// What the filter below gives for a picture already of the asked size: every weight is 1,
// so each pixel comes back as it was, except that a fully transparent one loses its colour.
SurfacePtr unscaled_copy(const Image& image, const Channels& ch) {
    SDL_Surface* source = image.surface();
    SurfacePtr copy = create_like(image, source->w, source->h);
    SurfaceLock source_lock(source);
    SurfaceLock copy_lock(copy.get());
    for (int y = 0; y < source->h; ++y) {
        const Uint32* src = row32(source, y);
        Uint32* dst = row32(copy.get(), y);
        for (int x = 0; x < source->w; ++x) {
            const Uint32 v = src[x];
            dst[x] = ch.a(v) == 0 ? 0 : ch.pack(ch.r(v), ch.g(v), ch.b(v), ch.a(v));
        }
    }
    return copy;
}

Image smooth_scaled(const Image& image, int width, int height) {
    SDL_Surface* source = image.surface();
    const Channels ch(source->format);
    if (!ch.fits(source->format)) throw PlatformError("cannot smooth-scale this pixel format");
    // The pack's pictures are drawn at the size the game shows them.
    if (width == source->w && height == source->h) return Image(unscaled_copy(image, ch).release());
    SurfacePtr scaled = create_like(image, width, height);

    const int sw = source->w;
    const int sh = source->h;
    const Taps across = make_taps(sw, width);
    const Taps down = make_taps(sh, height);

    // Colour is weighted by alpha so a transparent pixel's colour never bleeds into
    // the edge of a sprite.
    std::vector<float> rows(static_cast<std::size_t>(sh) * width * 4);
    {
        SurfaceLock lock(source);
        for (int y = 0; y < sh; ++y) {
            const Uint32* src = row32(source, y);
            float* out = &rows[static_cast<std::size_t>(y) * width * 4];
            for (int x = 0; x < width; ++x, out += 4) {
                const float* w = &across.weights[across.offset[x]];
                float r = 0, g = 0, b = 0, a = 0;
                for (int k = 0; k < across.count[x]; ++k) {
                    const Uint32 v = src[across.first[x] + k];
                    const float wa = w[k] * ch.a(v);
                    r += wa * ch.r(v);
                    g += wa * ch.g(v);
                    b += wa * ch.b(v);
                    a += wa;
                }
                out[0] = r;
                out[1] = g;
                out[2] = b;
                out[3] = a;
            }
        }
    }

    SurfaceLock lock(scaled.get());
    for (int y = 0; y < height; ++y) {
        Uint32* dst = row32(scaled.get(), y);
        const float* w = &down.weights[down.offset[y]];
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int k = 0; k < down.count[y]; ++k) {
                const float* in = &rows[(static_cast<std::size_t>(down.first[y] + k) * width + x) * 4];
                r += w[k] * in[0];
                g += w[k] * in[1];
                b += w[k] * in[2];
                a += w[k] * in[3];
            }
            if (a > 0.0f) {
                r /= a;
                g /= a;
                b /= a;
            }
            dst[x] = ch.pack(to_channel(r), to_channel(g), to_channel(b), to_channel(a));
        }
    }
    return Image(scaled.release());
}

}  // namespace

Image image_smooth_scale(const Image& image, int width, int height) {
    require_image(image, "smooth-scale");
    require_size(width, height, "smooth-scale an image");
    try {
        return smooth_scaled(image, width, height);
    } catch (const std::bad_alloc&) {
        // The filter works on a float copy of the picture; when that does not fit, the
        // caller still has the plain scale to fall back on.
        throw PlatformError("not enough memory to smooth-scale an image");
    }
}

Image image_flip_horizontal(const Image& image) {
    require_image(image, "flip");
    SDL_Surface* source = image.surface();
    SurfacePtr flipped = create_like(image, source->w, source->h);
    SurfaceLock source_lock(source);
    SurfaceLock flipped_lock(flipped.get());
    const int bpp = source->format->BytesPerPixel;
    for (int y = 0; y < source->h; ++y) {
        const Uint8* src = static_cast<const Uint8*>(source->pixels) +
                           static_cast<std::ptrdiff_t>(y) * source->pitch;
        Uint8* dst = static_cast<Uint8*>(flipped->pixels) +
                     static_cast<std::ptrdiff_t>(y) * flipped->pitch;
        for (int x = 0; x < source->w; ++x) {
            std::memcpy(dst + static_cast<std::ptrdiff_t>(source->w - 1 - x) * bpp,
                        src + static_cast<std::ptrdiff_t>(x) * bpp, bpp);
        }
    }
    return Image(flipped.release());
}

Image image_copy(const Image& image) {
    require_image(image, "copy");
    SDL_Surface* source = image.surface();
    SurfacePtr copy = create_like(image, source->w, source->h);
    SurfaceLock source_lock(source);
    SurfaceLock copy_lock(copy.get());
    const std::size_t row_bytes = static_cast<std::size_t>(source->w) * source->format->BytesPerPixel;
    for (int y = 0; y < source->h; ++y) {
        std::memcpy(static_cast<Uint8*>(copy->pixels) + static_cast<std::ptrdiff_t>(y) * copy->pitch,
                    static_cast<const Uint8*>(source->pixels) +
                        static_cast<std::ptrdiff_t>(y) * source->pitch,
                    row_bytes);
    }
    if (source->format->palette) SDL_SetSurfacePalette(copy.get(), source->format->palette);
    return Image(copy.release());
}

void image_copy_into(Image& target, const Image& source, bool mirror) {
    require_image(source, "copy");
    SDL_Surface* from = source.surface();
    SDL_Surface* to = target.surface();
    const bool reusable = to && to != from && to->w == from->w && to->h == from->h &&
                          to->format->format == from->format->format && !from->format->palette &&
                          blend_mode_of(to) == blend_mode_of(from);
    if (!reusable) {
        target = mirror ? image_flip_horizontal(source) : image_copy(source);
        return;
    }
    SurfaceLock from_lock(from);
    SurfaceLock to_lock(to);
    const int bpp = from->format->BytesPerPixel;
    const std::size_t row_bytes = static_cast<std::size_t>(from->w) * bpp;
    for (int y = 0; y < from->h; ++y) {
        const Uint8* src = static_cast<const Uint8*>(from->pixels) +
                           static_cast<std::ptrdiff_t>(y) * from->pitch;
        Uint8* dst = static_cast<Uint8*>(to->pixels) + static_cast<std::ptrdiff_t>(y) * to->pitch;
        if (!mirror) {
            std::memcpy(dst, src, row_bytes);
            continue;
        }
        if (bpp == 4) {
            std::reverse_copy(reinterpret_cast<const Uint32*>(src),
                              reinterpret_cast<const Uint32*>(src) + from->w,
                              reinterpret_cast<Uint32*>(dst));
            continue;
        }
        for (int x = 0; x < from->w; ++x) {
            std::memcpy(dst + static_cast<std::ptrdiff_t>(from->w - 1 - x) * bpp,
                        src + static_cast<std::ptrdiff_t>(x) * bpp, bpp);
        }
    }
}

void image_multiply(Image& image, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a) {
    if (image.empty()) return;
    SDL_Surface* s = image.surface();
    // Rounded to nearest, so 255 gives every channel back unchanged.
    auto times = [](Uint32 channel, Uint32 value) { return (channel * value + 127) / 255; };
    SurfaceLock lock(s);
    const Channels ch(s->format);
    if (ch.fits(s->format)) {
        for (int y = 0; y < s->h; ++y) {
            Uint32* row = row32(s, y);
            for (int x = 0; x < s->w; ++x) {
                const Uint32 v = row[x];
                row[x] = ch.pack(times(ch.r(v), r), times(ch.g(v), g), times(ch.b(v), b),
                                 times(ch.a(v), a));
            }
        }
        return;
    }
    // Some other window format: slow, but never used for the game's own images.
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            Uint8 pr, pg, pb, pa;
            SDL_GetRGBA(read_pixel(s, x, y), s->format, &pr, &pg, &pb, &pa);
            write_pixel(s, x, y,
                        SDL_MapRGBA(s->format, times(pr, r), times(pg, g), times(pb, b),
                                    times(pa, a)));
        }
    }
}

}  // namespace mw
