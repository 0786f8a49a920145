// Debian builds stb's resizer as a library for its own systems only; for any other the
// header is the library, compiled here from the same source.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
