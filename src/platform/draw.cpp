#include "platform/draw.h"

#include <SDL.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace mw {

namespace {

// Four pixels in one register. The shuffles below are the compiler's own vector extension,
// which it lowers to each processor's shuffle instructions (or to plain moves where there
// are none), so the code stays portable.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

Pixels4 load4(const std::uint32_t* from) {
    Pixels4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

void store4(std::uint32_t* to, Pixels4 v) { std::memcpy(to, &v, sizeof v); }

// Coordinates far outside any surface are pinned here first, so that the truncation to
// int and the sums of edges below can never overflow.
constexpr double COORD_LIMIT = 1 << 28;

int to_pixel(double v) {
    if (!(v == v)) return 0;  // NaN
    return static_cast<int>(std::clamp(v, -COORD_LIMIT, COORD_LIMIT));
}

int clamp_coord(int v) {
    return std::clamp(v, -static_cast<int>(COORD_LIMIT), static_cast<int>(COORD_LIMIT));
}

// `color` as `format` stores it. A format of four bytes without alpha leaves one byte
// unused, which SDL's own mapping leaves at 0 and a browser's canvas shows as alpha: it is
// 255 here, as in every picture decoded or blended (see blit), so that the page's canvas
// shows what the desktop's window shows.
Uint32 opaque_value(const SDL_PixelFormat* format, Color color) {
    Uint32 value = SDL_MapRGB(format, color.r, color.g, color.b);
    if (format->BytesPerPixel == 4) {
        value |= ~(format->Rmask | format->Gmask | format->Bmask | format->Amask);
    }
    return value;
}

// The target surface while a shape is drawn onto it: every primitive is reduced to
// horizontal runs of one colour, clipped here.
class Canvas final {
public:
    // No surface the game draws on is RLE-accelerated, so its pixels need no locking.
    Canvas(Image& target, Color color) : surface_(target.surface()) {
        if (!surface_) return;
        value_ = opaque_value(surface_->format, color);
        const SDL_Rect& clip = surface_->clip_rect;
        left_ = clip.x;
        top_ = clip.y;
        right_ = clip.x + clip.w;
        bottom_ = clip.y + clip.h;
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ready() const { return surface_ != nullptr; }
    int top() const { return top_; }
    int bottom() const { return bottom_; }
    int left() const { return left_; }
    int right() const { return right_; }

    // Pixels x0 .. x1 - 1 of row y.
    void span(int x0, int x1, int y) {
        if (y < top_ || y >= bottom_) return;
        x0 = std::max(x0, left_);
        x1 = std::min(x1, right_);
        if (x0 >= x1) return;
        if (surface_->format->BytesPerPixel == 4) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface_->pixels) +
                                                         static_cast<std::ptrdiff_t>(y) * surface_->pitch);
            std::fill(row + x0, row + x1, value_);
        } else {
            SDL_Rect run{x0, y, x1 - x0, 1};
            SDL_FillRect(surface_, &run, value_);
        }
    }

    void plot(int x, int y) { span(x, x + 1, y); }

private:
    SDL_Surface* surface_;
    Uint32 value_ = 0;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// The horizontal extent [left, right) of one row of a shape; empty when left >= right.
struct Extent {
    int left = 0;
    int right = 0;
    bool empty() const { return left >= right; }
};

// A rectangle with rounded corners, row by row. Each corner is the quarter of a
// circle of `radius` centred `radius` pixels in from both edges; a pixel at offset
// (dx, dy) from that centre is inside when dx² + dy² < r(r + 1), which keeps the
// corner pixel itself out even for a radius of 1.
struct RoundedRect {
    int x, y, width, height, radius;

    RoundedRect(int x_, int y_, int w_, int h_, int r_)
        : x(x_), y(y_), width(w_), height(h_),
          radius(std::clamp(r_, 0, std::max(0, std::min(w_, h_) / 2))) {}

    bool empty() const { return width <= 0 || height <= 0; }

    Extent row(int py) const {
        if (empty() || py < y || py >= y + height) return {};
        const int j = py - y;
        int dy = 0;
        if (j < radius) dy = radius - j;
        else if (j >= height - radius) dy = j - (height - 1 - radius);
        int inset = 0;
        if (dy > 0) {
            const int reach = radius * (radius + 1) - 1 - dy * dy;
            int dx = static_cast<int>(std::sqrt(static_cast<double>(reach)));
            while (dx * dx > reach) --dx;
            while ((dx + 1) * (dx + 1) <= reach) ++dx;
            inset = radius - dx;
        }
        return {x + inset, x + width - inset};
    }
};

// The ellipse inscribed in a rectangle, row by row: a pixel belongs to it when its
// centre does, so the shape is symmetric and fills its rectangle's middle row and
// column edge to edge.
struct Ellipse {
    int x, y, width, height;

    bool empty() const { return width <= 0 || height <= 0; }

    Extent row(int py) const {
        if (empty() || py < y || py >= y + height) return {};
        const double a = width / 2.0;
        const double b = height / 2.0;
        const double dy = (py + 0.5 - (y + b)) / b;
        const double rest = 1.0 - dy * dy;
        if (rest < 0.0) return {};
        const double half = a * std::sqrt(rest);
        const double cx = x + a;
        return {static_cast<int>(std::ceil(cx - half - 0.5)),
                static_cast<int>(std::floor(cx + half - 0.5)) + 1};
    }
};

template <typename Shape>
void fill_shape(Canvas& canvas, const Shape& shape) {
    const int y0 = std::max(shape.y, canvas.top());
    const int y1 = std::min(shape.y + shape.height, canvas.bottom());
    for (int py = y0; py < y1; ++py) {
        const Extent e = shape.row(py);
        canvas.span(e.left, e.right, py);
    }
}

// What lies inside `outer` and not inside `inner`, row by row; `inner` sits within
// `outer`, so each row is at most two runs.
template <typename Shape>
void ring_shape(Canvas& canvas, const Shape& outer, const Shape& inner) {
    const int y0 = std::max(outer.y, canvas.top());
    const int y1 = std::min(outer.y + outer.height, canvas.bottom());
    for (int py = y0; py < y1; ++py) {
        const Extent o = outer.row(py);
        const Extent i = inner.row(py);
        if (i.empty()) {
            canvas.span(o.left, o.right, py);
        } else {
            canvas.span(o.left, i.left, py);
            canvas.span(i.right, o.right, py);
        }
    }
}

// Blending, as the desktop's SDL does it. SDL blends a picture with alpha onto one of the
// same channel order with its MMX blitter wherever the processor has MMX (every x86 one,
// so the Linux and Windows games), and with plain C code elsewhere, a browser's
// WebAssembly among them; the two round differently, and the same picture came out a shade
// apart in many of its edge pixels. Here every build blends with the MMX blitter's
// arithmetic, four pixels at a time on any processor's vector unit: each channel is
// (source * alpha >> 8) + (target * (255 - alpha) >> 8), a source pixel of alpha 0 leaves
// the target as it is, and one of alpha 255 replaces it. On a target with alpha, alpha
// blends the same way, as MMX's does; on one without, the unused byte is 255.
//
// A browser's canvas takes red in the low byte, where the game's pictures have blue: the
// page draws its frame in the canvas's order (os/web_display.cpp), and pictures are blended
// or copied onto it with red and blue exchanged on the way, which SDL would do only through
// its general conversion, a pixel at a time.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

constexpr Pixels4 TOP_BYTES = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
constexpr Pixels4 NONE4 = {0, 0, 0, 0};
constexpr Pixels4 OPAQUE4 = {255, 255, 255, 255};
// The same sixteen bytes as two halves, to ask about all four pixels at once.
using Halves = std::uint64_t __attribute__((vector_size(16)));
constexpr std::uint64_t OPAQUE_HALF = 0xFF000000FF000000u;

Pixels4 swap_red_blue(Pixels4 v) {
    const Bytes16 b = reinterpret_cast<Bytes16>(v);
    return reinterpret_cast<Pixels4>(
        __builtin_shufflevector(b, b, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
}

// Each byte of four pixels: (source * alpha >> 8) + (target * (255 - alpha) >> 8), where a
// colour's factor is its pixel's alpha and alpha's own is 255.
#if defined(__SSE2__)
// With SSE2, as the MMX blitter itself does it: two pixels at a time widened to 16 bits a
// byte, multiplied, shifted, and packed back. Every x86-64 processor has it, and Emscripten
// carries it over to WebAssembly's SIMD; either way it is several times quicker than the
// portable code below as the compilers lower that.
Pixels4 mix4(Pixels4 source, Pixels4 target) {
    const __m128i s = reinterpret_cast<__m128i>(source);
    const __m128i t = reinterpret_cast<__m128i>(target);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alpha_factor = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i all_255 = _mm_set1_epi16(255);
    const auto two = [&](__m128i from, __m128i onto) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(from, 0xFF), 0xFF);
        const __m128i of_source = _mm_or_si128(_mm_and_si128(alpha, colours), alpha_factor);
        const __m128i of_target = _mm_xor_si128(alpha, all_255);
        return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(from, of_source), 8),
                             _mm_srli_epi16(_mm_mullo_epi16(onto, of_target), 8));
    };
    const __m128i low = two(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(t, zero));
    const __m128i high = two(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(t, zero));
    // No sum passes 255: the packing's saturation never comes into it.
    return reinterpret_cast<Pixels4>(_mm_packus_epi16(low, high));
}
#else
using Words16 = std::uint16_t __attribute__((vector_size(32)));
constexpr Bytes16 ALL_255 = {255, 255, 255, 255, 255, 255, 255, 255,
                             255, 255, 255, 255, 255, 255, 255, 255};

Pixels4 mix4(Pixels4 source, Pixels4 target) {
    const Bytes16 s = reinterpret_cast<Bytes16>(source);
    const Bytes16 t = reinterpret_cast<Bytes16>(target);
    const Bytes16 of_source =
        __builtin_shufflevector(s, ALL_255, 3, 3, 3, 16, 7, 7, 7, 16, 11, 11, 11, 16, 15, 15, 15, 16);
    const Bytes16 of_target =
        __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15) ^ ALL_255;
    const Words16 sum =
        ((__builtin_convertvector(s, Words16) * __builtin_convertvector(of_source, Words16)) >> 8) +
        ((__builtin_convertvector(t, Words16) * __builtin_convertvector(of_target, Words16)) >> 8);
    return reinterpret_cast<Pixels4>(__builtin_convertvector(sum, Bytes16));
}
#endif

// Four source pixels, alpha in their top byte and the target's channel order, over four
// target pixels.
Pixels4 blend4(Pixels4 source, Pixels4 target, bool opaque_target) {
    Pixels4 blended = mix4(source, target);
    if (opaque_target) blended |= TOP_BYTES;
    const Pixels4 alpha = source >> 24;
    const Pixels4 clear = reinterpret_cast<Pixels4>(alpha == NONE4);
    const Pixels4 solid = reinterpret_cast<Pixels4>(alpha == OPAQUE4);
    blended = (blended & ~solid) | (source & solid);
    return (blended & ~clear) | (target & clear);
}

// The last pixels of a row, fewer than four, through the same arithmetic: the missing
// source pixels are clear and leave their (unused) target pixels alone.
template <typename Four>
void tail(const std::uint32_t* in, std::uint32_t* out, int count, Four four) {
    std::uint32_t source[4] = {};
    std::uint32_t target[4] = {};
    std::memcpy(source, in, static_cast<std::size_t>(count) * 4);
    std::memcpy(target, out, static_cast<std::size_t>(count) * 4);
    store4(target, four(load4(source), load4(target)));
    std::memcpy(out, target, static_cast<std::size_t>(count) * 4);
}

void blend_row(const std::uint32_t* in, std::uint32_t* out, int count, bool swap, bool opaque_target) {
    const auto four = [swap, opaque_target](Pixels4 s, Pixels4 t) {
        return blend4(swap ? swap_red_blue(s) : s, t, opaque_target);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const Pixels4 s = load4(in + i);
        // Most of a sprite is wholly clear or wholly opaque: four such pixels leave the
        // target as it is, or replace it, as blend4 would, without its arithmetic.
        const Halves alphas = reinterpret_cast<Halves>(s & TOP_BYTES);
        if ((alphas[0] | alphas[1]) == 0) continue;
        if ((alphas[0] & alphas[1]) == OPAQUE_HALF) {
            store4(out + i, swap ? swap_red_blue(s) : s);
            continue;
        }
        store4(out + i, four(s, load4(out + i)));
    }
    if (i < count) tail(in + i, out + i, count - i, four);
}

// An opaque picture copied into the other channel order; the unused byte is 255.
void copy_swapped_row(const std::uint32_t* in, std::uint32_t* out, int count) {
    const auto four = [](Pixels4 s, Pixels4) { return swap_red_blue(s) | TOP_BYTES; };
    int i = 0;
    for (; i + 4 <= count; i += 4) store4(out + i, four(load4(in + i), NONE4));
    if (i < count) tail(in + i, out + i, count - i, four);
}

// Which blits are done here: a picture with alpha blended onto one of four bytes a pixel,
// in the same channel order or with red and blue exchanged, and an opaque one copied into
// the other order. SDL does the rest (a plain copy in one order is its memcpy).
enum class Pairing { blend, blend_swapped, copy_swapped, other };

Pairing pairing_of(SDL_Surface* from, SDL_Surface* to) {
    const SDL_PixelFormat* f = from->format;
    const SDL_PixelFormat* t = to->format;
    constexpr Uint32 LOW = 0x000000FF;
    constexpr Uint32 HIGH = 0x00FF0000;
    if (f->BytesPerPixel != 4 || t->BytesPerPixel != 4 || SDL_MUSTLOCK(from) || SDL_MUSTLOCK(to) ||
        f->Gmask != 0x0000FF00 || t->Gmask != 0x0000FF00 || (f->Amask != 0 && f->Amask != 0xFF000000) ||
        (f->Rmask != LOW && f->Rmask != HIGH) || f->Bmask != (f->Rmask ^ LOW ^ HIGH) ||
        (t->Rmask != LOW && t->Rmask != HIGH) || t->Bmask != (t->Rmask ^ LOW ^ HIGH) ||
        SDL_HasColorKey(from)) {
        return Pairing::other;
    }
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetSurfaceColorMod(from, &r, &g, &b);
    SDL_GetSurfaceAlphaMod(from, &a);
    if ((r & g & b & a) != 255) return Pairing::other;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(from, &mode);
    const bool swapped = f->Rmask != t->Rmask;
    if (mode == SDL_BLENDMODE_BLEND && f->Amask != 0) {
        // An exchanged order is only ever the page's opaque frame.
        if (!swapped) return Pairing::blend;
        return t->Amask == 0 ? Pairing::blend_swapped : Pairing::other;
    }
    if (mode == SDL_BLENDMODE_NONE && f->Amask == 0 && swapped) return Pairing::copy_swapped;
    return Pairing::other;
}

}  // namespace

void fill(Image& target, Color color) {
    if (target.empty()) return;
    SDL_Surface* surface = target.surface();
    // Without a rectangle SDL fills the clip rectangle, opaque where the format has alpha.
    SDL_FillRect(surface, nullptr, opaque_value(surface->format, color));
}

void shade(Image& target, Color color, int alpha) {
    if (target.empty()) return;
    SDL_Surface* surface = target.surface();
    // One translucent layer of the target's size, blended over it as any picture is.
    SDL_Surface* made =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!made) return;
    const Image layer(made);
    const auto a = static_cast<Uint8>(std::clamp(alpha, 0, 255));
    SDL_FillRect(made, nullptr, SDL_MapRGBA(made->format, color.r, color.g, color.b, a));
    SDL_SetSurfaceBlendMode(made, SDL_BLENDMODE_BLEND);
    blit(target, layer, 0, 0);
}

void blit(Image& target, const Image& source, double x, double y) {
    if (target.empty() || source.empty()) return;
    SDL_Surface* from = source.surface();
    SDL_Surface* to = target.surface();
    // Truncated toward zero, like every position the game hands over: -0.5 lands on 0.
    const int left = to_pixel(x);
    const int top = to_pixel(y);
    const Pairing pairing = pairing_of(from, to);
    if (pairing == Pairing::other) {
        SDL_Rect where{left, top, 0, 0};
        SDL_BlitSurface(from, nullptr, to, &where);
        return;
    }
    // The part of the source that lands inside the target's clip rectangle.
    const SDL_Rect& clip = to->clip_rect;
    const int x0 = std::max(left, clip.x);
    const int y0 = std::max(top, clip.y);
    const int x1 = std::min(left + from->w, clip.x + clip.w);
    const int y1 = std::min(top + from->h, clip.y + clip.h);
    if (x0 >= x1 || y0 >= y1) return;
    for (int row = y0; row < y1; ++row) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(
                             static_cast<const std::uint8_t*>(from->pixels) +
                             static_cast<std::ptrdiff_t>(row - top) * from->pitch) +
                         (x0 - left);
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(to->pixels) +
                                                     static_cast<std::ptrdiff_t>(row) * to->pitch) +
                    x0;
        switch (pairing) {
            case Pairing::blend: blend_row(in, out, x1 - x0, false, to->format->Amask == 0); break;
            case Pairing::blend_swapped: blend_row(in, out, x1 - x0, true, true); break;
            case Pairing::copy_swapped: copy_swapped_row(in, out, x1 - x0); break;
            case Pairing::other: break;
        }
    }
}

void draw_rect(Image& target, Color color, const Rect& rect, int width, int radius) {
    if (target.empty() || width < 0) return;
    const int x = clamp_coord(rect.x);
    const int y = clamp_coord(rect.y);
    const int w = clamp_coord(rect.width);
    const int h = clamp_coord(rect.height);
    if (w <= 0 || h <= 0) return;
    Canvas canvas(target, color);
    if (!canvas.ready()) return;
    const RoundedRect outer(x, y, w, h, radius);
    if (width == 0 || 2 * width >= std::min(w, h)) {
        fill_shape(canvas, outer);
        return;
    }
    // The inner edge follows the outer one, `width` pixels in.
    const RoundedRect inner(x + width, y + width, w - 2 * width, h - 2 * width,
                            outer.radius - width);
    ring_shape(canvas, outer, inner);
}

void draw_ellipse(Image& target, Color color, const Rect& rect, int width) {
    if (target.empty() || width < 0) return;
    const Ellipse outer{clamp_coord(rect.x), clamp_coord(rect.y), clamp_coord(rect.width),
                        clamp_coord(rect.height)};
    if (outer.empty()) return;
    Canvas canvas(target, color);
    if (!canvas.ready()) return;
    if (width == 0 || 2 * width >= std::min(outer.width, outer.height)) {
        fill_shape(canvas, outer);
        return;
    }
    const Ellipse inner{outer.x + width, outer.y + width, outer.width - 2 * width,
                        outer.height - 2 * width};
    ring_shape(canvas, outer, inner);
}

void draw_line(Image& target, Color color, Vector2 start, Vector2 end, int width) {
    if (target.empty() || width < 1) return;
    width = std::min(width, LINE_MAX_WIDTH);
    Canvas canvas(target, color);
    if (!canvas.ready()) return;

    std::int64_t x0 = to_pixel(start.x), y0 = to_pixel(start.y);
    std::int64_t x1 = to_pixel(end.x), y1 = to_pixel(end.y);
    const bool steep = std::llabs(y1 - y0) > std::llabs(x1 - x0);
    // Walk along the major axis; each step paints a short run across it, so a
    // horizontal line of width 4 covers exactly 4 rows.
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const std::int64_t dx = x1 - x0;
    const std::int64_t dy = y1 - y0;
    // The run across is stretched by the slope so a diagonal looks as thick as a
    // straight line of the same width.
    const double length = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    const int across = dx == 0 ? width : std::max(1, static_cast<int>(std::lround(width * length / dx)));
    const int before = across / 2;

    // Only the steps that can touch the target are walked, whatever the line's length.
    const int major_lo = steep ? canvas.top() : canvas.left();
    const int major_hi = steep ? canvas.bottom() : canvas.right();
    const std::int64_t first = std::max<std::int64_t>(x0, major_lo);
    const std::int64_t last = std::min<std::int64_t>(x1, major_hi - 1);
    for (std::int64_t m = first; m <= last; ++m) {
        // The minor coordinate rounded to nearest, halves away from the start.
        const std::int64_t num = 2 * (m - x0) * dy;
        const std::int64_t den = dx == 0 ? 1 : 2 * dx;
        const std::int64_t offset = dx == 0 ? 0 : (num >= 0 ? (num + dx) / den : -((-num + dx) / den));
        // Within a few times COORD_LIMIT, so it fits an int.
        const int minor = static_cast<int>(y0 + offset - before);
        if (steep) {
            canvas.span(minor, minor + across, static_cast<int>(m));
        } else {
            const int lo = std::max(minor, canvas.top());
            const int hi = std::min(minor + across, canvas.bottom());
            for (int row = lo; row < hi; ++row) canvas.plot(static_cast<int>(m), row);
        }
    }
}

namespace {

// Where target pixel i of `count` falls in a source of `source_count` pixels, as SDL's
// nearest scaling places it: stepping in 16.16 fixed point from half a step in.
void nearest_map(std::vector<int>& map, int source_count, int count) {
    map.resize(static_cast<std::size_t>(count));
    const std::uint32_t step = (static_cast<std::uint32_t>(source_count) << 16) /
                               static_cast<std::uint32_t>(count);
    std::uint32_t position = step / 2;
    for (int i = 0; i < count; ++i) {
        map[static_cast<std::size_t>(i)] = static_cast<int>(position >> 16);
        position += step;
    }
}

// Every target row that shows the same source row is written in the one pass, from the
// registers: a repeated row then costs its stores alone, not a copy read back from memory.
constexpr int ROWS_AT_ONCE = 4;
struct Rows {
    std::uint32_t* at[ROWS_AT_ONCE];
    int count;
};

// The scaled picture is written once and not read again before it is presented, so on x86
// its stores go around the cache, as SDL's own fill does: a store that passes through the
// cache first reads the line it writes, twice the memory traffic of the picture.
void put4(const Rows& rows, int offset, Pixels4 v) {
    for (int r = 0; r < rows.count; ++r) {
#if defined(__SSE2__)
        std::uint32_t* to = rows.at[r] + offset;
        if ((reinterpret_cast<std::uintptr_t>(to) & 15) == 0) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), reinterpret_cast<__m128i>(v));
            continue;
        }
#endif
        store4(rows.at[r] + offset, v);
    }
}

void put1(std::uint32_t* to, std::uint32_t pixel) {
#if defined(__SSE2__)
    _mm_stream_si32(reinterpret_cast<int*>(to), static_cast<int>(pixel));
#else
    *to = pixel;
#endif
}

// A slight stretch (less than 4/3, as from 1280 to 1366 columns) repeats at most one pixel in
// any four target pixels, so four of them starting at column i show the four source pixels
// from columns[i], each lane its own or its left neighbour's. Bit k of a group's shifts says
// lane k takes its left neighbour's; LANE_MASKS turns the bits into a mask of whole lanes.
constexpr std::uint8_t NOT_A_STRETCH = 0xFF;
constexpr Pixels4 lane_mask(int bits) {
    return Pixels4{(bits & 1) ? ~0u : 0u, (bits & 2) ? ~0u : 0u, (bits & 4) ? ~0u : 0u,
                   (bits & 8) ? ~0u : 0u};
}
const Pixels4 LANE_MASKS[16] = {lane_mask(0),  lane_mask(1),  lane_mask(2),  lane_mask(3),
                                lane_mask(4),  lane_mask(5),  lane_mask(6),  lane_mask(7),
                                lane_mask(8),  lane_mask(9),  lane_mask(10), lane_mask(11),
                                lane_mask(12), lane_mask(13), lane_mask(14), lane_mask(15)};

// For each target column i, which lanes of the four target pixels from i take their left
// neighbour's pixel, or NOT_A_STRETCH where the four are not such a stretch or would read
// past the source row's end.
void stretch_shifts(std::vector<std::uint8_t>& shifts, const std::vector<int>& columns,
                    int source_width) {
    const int width = static_cast<int>(columns.size());
    shifts.assign(static_cast<std::size_t>(width), NOT_A_STRETCH);
    for (int i = 0; i + 4 <= width; ++i) {
        const int first = columns[static_cast<std::size_t>(i)];
        if (first + 4 > source_width) continue;
        int bits = 0;
        bool stretch = true;
        for (int k = 1; k < 4 && stretch; ++k) {
            const int left_by = k - (columns[static_cast<std::size_t>(i + k)] - first);
            stretch = left_by == 0 || left_by == 1;
            bits |= left_by << k;
        }
        if (stretch) shifts[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits);
    }
}

// A block of the row: `in` source pixels make `out` target pixels, and which source pixel
// each target pixel of the block shows.
struct Pattern {
    int in;
    int out;
    int offsets[16];
};
constexpr Pattern DOUBLE_EACH{4, 8, {0, 0, 1, 1, 2, 2, 3, 3}};
constexpr Pattern TRIPLE_EACH{4, 12, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}};
constexpr Pattern QUADRUPLE_EACH{4, 16, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}};
constexpr Pattern TWO_TO_THREE{8, 12, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7}};

// How many target pixels from the row's start follow `pattern` block after block in the
// column map, reading no source pixel past the row's end.
int pattern_reach(const Pattern& pattern, const std::vector<int>& columns, int source_width) {
    const int width = static_cast<int>(columns.size());
    int blocks = 0;
    for (;; ++blocks) {
        const int first_in = blocks * pattern.in;
        const int first_out = blocks * pattern.out;
        if (first_out + pattern.out > width || first_in + pattern.in > source_width) break;
        bool same = true;
        for (int k = 0; k < pattern.out && same; ++k) {
            same = columns[static_cast<std::size_t>(first_out + k)] == first_in + pattern.offsets[k];
        }
        if (!same) break;
    }
    return blocks * pattern.out;
}

void double_each(const std::uint32_t* in, const Rows& rows, int count) {
    for (int i = 0; i < count; i += 8, in += 4) {
        const Pixels4 a = load4(in);
        put4(rows, i, __builtin_shufflevector(a, a, 0, 0, 1, 1));
        put4(rows, i + 4, __builtin_shufflevector(a, a, 2, 2, 3, 3));
    }
}

void triple_each(const std::uint32_t* in, const Rows& rows, int count) {
    for (int i = 0; i < count; i += 12, in += 4) {
        const Pixels4 a = load4(in);
        put4(rows, i, __builtin_shufflevector(a, a, 0, 0, 0, 1));
        put4(rows, i + 4, __builtin_shufflevector(a, a, 1, 1, 2, 2));
        put4(rows, i + 8, __builtin_shufflevector(a, a, 2, 3, 3, 3));
    }
}

void quadruple_each(const std::uint32_t* in, const Rows& rows, int count) {
    for (int i = 0; i < count; i += 16, in += 4) {
        const Pixels4 a = load4(in);
        put4(rows, i, __builtin_shufflevector(a, a, 0, 0, 0, 0));
        put4(rows, i + 4, __builtin_shufflevector(a, a, 1, 1, 1, 1));
        put4(rows, i + 8, __builtin_shufflevector(a, a, 2, 2, 2, 2));
        put4(rows, i + 12, __builtin_shufflevector(a, a, 3, 3, 3, 3));
    }
}

// Source pixels a b c d e f g h become a a b c c d e e f g g h.
void two_to_three(const std::uint32_t* in, const Rows& rows, int count) {
    for (int i = 0; i < count; i += 12, in += 8) {
        const Pixels4 a = load4(in);
        const Pixels4 b = load4(in + 4);
        put4(rows, i, __builtin_shufflevector(a, a, 0, 0, 1, 2));
        put4(rows, i + 4, __builtin_shufflevector(a, b, 2, 3, 4, 4));
        put4(rows, i + 8, __builtin_shufflevector(b, b, 1, 2, 2, 3));
    }
}

}  // namespace

void NearestScaler::build_maps(int source_width, int source_height, int width, int height) {
    if (source_width == source_width_ && source_height == source_height_ && width == width_ &&
        height == height_) {
        return;
    }
    nearest_map(columns_, source_width, width);
    nearest_map(rows_, source_height, height);
    source_width_ = source_width;
    source_height_ = source_height;
    width_ = width;
    height_ = height;

    across_ = Across::map;
    patterned_ = 0;
    stretch_shifts(shifts_, columns_, source_width);
    if (width == source_width) {
        across_ = Across::copy;  // the map is then every column in turn
        return;
    }
    // A pattern is taken only where it gives the map's own pixels; the map does the rest.
    const std::pair<Across, const Pattern*> patterns[] = {{Across::double_each, &DOUBLE_EACH},
                                                          {Across::triple_each, &TRIPLE_EACH},
                                                          {Across::quadruple_each, &QUADRUPLE_EACH},
                                                          {Across::two_to_three, &TWO_TO_THREE}};
    for (const auto& [across, pattern] : patterns) {
        const int reach = pattern_reach(*pattern, columns_, source_width);
        if (reach > patterned_ && reach >= width / 2) {
            across_ = across;
            patterned_ = reach;
        }
    }
}

void NearestScaler::scale_row(const std::uint32_t* in, std::uint32_t* const* outs,
                              int count) const {
    Rows rows{};
    rows.count = count;
    for (int r = 0; r < count; ++r) rows.at[r] = outs[r];
    switch (across_) {
        case Across::copy:
            for (int r = 0; r < count; ++r) std::memcpy(outs[r], in, static_cast<std::size_t>(width_) * 4);
            return;
        case Across::double_each: double_each(in, rows, patterned_); break;
        case Across::triple_each: triple_each(in, rows, patterned_); break;
        case Across::quadruple_each: quadruple_each(in, rows, patterned_); break;
        case Across::two_to_three: two_to_three(in, rows, patterned_); break;
        case Across::map: break;
    }
    // The rest through the column map, four pixels to a store wherever the row allows one
    // that goes around the cache: a row of an odd width starts each other row off the
    // 16-byte boundary, so every row finds its own.
    const int* column = columns_.data();
    const std::uint8_t* shifts = shifts_.data();
    for (int r = 0; r < count; ++r) {
        std::uint32_t* out = outs[r];
        int i = patterned_;
        for (; i < width_ && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i) {
            put1(out + i, in[column[i]]);
        }
        const Rows one{{out}, 1};
        for (; i + 4 <= width_; i += 4) {
            if (shifts[i] != NOT_A_STRETCH) {
                const Pixels4 own = load4(in + column[i]);
                const Pixels4 take_left = LANE_MASKS[shifts[i]];
                put4(one, i, (__builtin_shufflevector(own, own, 0, 0, 1, 2) & take_left) | (own & ~take_left));
            } else {
                put4(one, i, Pixels4{in[column[i]], in[column[i + 1]], in[column[i + 2]], in[column[i + 3]]});
            }
        }
        for (; i < width_; ++i) put1(out + i, in[column[i]]);
    }
}

void NearestScaler::scale(const Image& source, Image& target, int x, int y, int width, int height) {
    SDL_Surface* from = source.surface();
    SDL_Surface* to = target.surface();
    if (!from || !to || width <= 0 || height <= 0 || from->w <= 0 || from->h <= 0) return;
    const bool quick = from->format->format == to->format->format &&
                       from->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(from) &&
                       !SDL_MUSTLOCK(to) && x >= 0 && y >= 0 && width <= to->w - x &&
                       height <= to->h - y && from->w <= 0xFFFF && from->h <= 0xFFFF &&
                       width <= 0xFFFF && height <= 0xFFFF;
    if (!quick) {
        SDL_Rect where{x, y, width, height};
        SDL_BlitScaled(from, nullptr, to, &where);
        return;
    }
    build_maps(from->w, from->h, width, height);

    const auto* source_pixels = static_cast<const std::uint8_t*>(from->pixels);
    auto* target_pixels = static_cast<std::uint8_t*>(to->pixels);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    const auto target_row = [&](int row) {
        return reinterpret_cast<std::uint32_t*>(target_pixels +
                                                static_cast<std::size_t>(y + row) * to->pitch +
                                                static_cast<std::size_t>(x) * 4);
    };
    std::uint32_t* outs[ROWS_AT_ONCE];
    for (int row = 0; row < height;) {
        // The run of target rows that show this source row.
        const int source_row = rows_[static_cast<std::size_t>(row)];
        int run = 1;
        while (row + run < height && rows_[static_cast<std::size_t>(row + run)] == source_row) ++run;
        const int at_once = std::min(run, ROWS_AT_ONCE);
        for (int r = 0; r < at_once; ++r) outs[r] = target_row(row + r);
        scale_row(reinterpret_cast<const std::uint32_t*>(
                      source_pixels + static_cast<std::size_t>(source_row) * from->pitch),
                  outs, at_once);
        // Only a picture scaled more than fourfold has more.
        for (int r = at_once; r < run; ++r) std::memcpy(target_row(row + r), outs[0], row_bytes);
        row += run;
    }
#if defined(__SSE2__)
    _mm_sfence();  // the stores around the cache are seen before the picture is presented
#endif
}

}  // namespace mw
