/*
 * Lets tests move the window and pointer from outside, and carries pictures between plain pixels,
 * the game's images and PNG files. The window functions do nothing when the window has no handle.
 * The picture functions throw PlatformError for input they cannot use, and both allow for rows
 * that are longer in memory than their pixels.
 */
#include <SDL.h>
#include <png.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/testing/hooks.h"

namespace mw {

void window_resize(Window& window, int width, int height) {
    if (window.handle()) SDL_SetWindowSize(window.handle(), width, height);
}

void pointer_move(Window& window, Point p) {
    if (window.handle()) SDL_WarpMouseInWindow(window.handle(), p.x, p.y);
}

Image image_from_pixels(int width, int height, const std::vector<Rgba>& pixels) {
    // The signs are tested first, as a negative size cast to size_t would turn huge. Multiplying
    // as size_t keeps large sizes from overflowing int; 2 x 3 needs exactly 6 pixels.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw PlatformError("cannot build a " + std::to_string(width) + "x" +
                            std::to_string(height) + " image from " +
                            std::to_string(pixels.size()) + " pixels");
    }
    Image image = image_create(width, height, true);
    SDL_Surface* surface = image.surface();
    for (int y = 0; y < height; ++y) {
        // The pitch counts bytes and may include padding, so each row is found through a byte
        // pointer before it is written as 32-bit pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * surface->pitch);
        const Rgba* from = pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[x] = SDL_MapRGBA(surface->format, from[x].r, from[x].g, from[x].b, from[x].a);
        }
    }
    return image;
}

void image_save_png(const Image& image, const std::string& path) {
    if (image.empty()) throw PlatformError("cannot save an empty image");
    // Converted to bytes in the order libpng reads them, whatever the machine's own.
    const bool alpha = image.has_alpha();
    // A converted copy, which leaves the image as it was and is freed on every way out, the throws
    // included.
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> bytes(
        SDL_ConvertSurfaceFormat(image.surface(),
                                 alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24, 0),
        SDL_FreeSurface);
    if (!bytes) throw PlatformError("cannot write " + path + ": " + SDL_GetError());
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(bytes->w);
    png.height = static_cast<png_uint_32>(bytes->h);
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // libpng counts the row stride in components; at 8 bits each that is the same number as the
    // pitch in bytes.
    const bool written =
        png_image_write_to_file(&png, path.c_str(), 0, bytes->pixels, bytes->pitch, nullptr) != 0;
    // The writer keeps its state behind the image until freed, on either path.
    const std::string message = png.message;
    png_image_free(&png);
    if (!written) throw PlatformError("cannot write " + path + ": " + message);
}

}  // namespace mw
