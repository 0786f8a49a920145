#include <SDL.h>
#include <png.h>

#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/testing/hooks.h"

namespace mw {

void window_resize(Window& window, int width, int height) {
    if (window.handle()) SDL_SetWindowSize(window.handle(), width, height);
}

void pointer_move(Window& window, Point p) {
    if (window.handle()) SDL_WarpMouseInWindow(window.handle(), p.x, p.y);
}

void image_save_png(const Image& image, const std::string& path) {
    if (image.empty()) throw PlatformError("cannot save an empty image");
    // Converted to bytes in the order libpng reads them, whatever the machine's own.
    const bool alpha = image.has_alpha();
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
    const bool written =
        png_image_write_to_file(&png, path.c_str(), 0, bytes->pixels, bytes->pitch, nullptr) != 0;
    // The writer keeps its state behind the image until freed, on either path.
    const std::string message = png.message;
    png_image_free(&png);
    if (!written) throw PlatformError("cannot write " + path + ": " + message);
}

}  // namespace mw
