#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"

// The pictures part of murkwane_testing (platform/testing/hooks.h has the rest), apart for
// code that cannot take the window's header beside X11's.
namespace mw {

// How many pictures image_load and image_load_from_bytes have been asked to decode since
// the program started: lets tools and tests see pictures decoded more often than they
// need to be.
std::uint64_t image_load_count();

// An image made from rows of straight (not premultiplied) RGBA pixels, width x height of
// them, with per-pixel alpha. Throws PlatformError when the sizes do not match.
Image image_from_pixels(int width, int height, const std::vector<Rgba>& pixels);

// Writes a PNG file. Throws PlatformError when it cannot.
void image_save_png(const Image& image, const std::string& path);

}  // namespace mw
