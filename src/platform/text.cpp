#include "platform/text.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>

#include "platform/error.h"

// Generated at configure time from the TrueType face the game is built with, DejaVu Sans
// Bold: its licence, which travels with every copy of the game, is DejaVu-font.LICENSE.
extern const unsigned char murkwane_default_font[];
extern const std::size_t murkwane_default_font_size;

namespace mw {

void Font::Close::operator()(_TTF_Font* font) const {
    // Once the text renderer has shut down, its faces are gone with it.
    if (TTF_WasInit()) TTF_CloseFont(font);
}

Font font_default(int size) {
    if (size <= 0) throw PlatformError("cannot open the built-in font at size " + std::to_string(size));
    SDL_RWops* rw = SDL_RWFromConstMem(murkwane_default_font,
                                       static_cast<int>(murkwane_default_font_size));
    if (!rw) throw PlatformError(std::string("cannot read the built-in font: ") + SDL_GetError());
    // Our face runs wide: at the requested size the longest story line would overflow
    // the window. A requested size gives 85 % of it in pixels, which keeps every line of
    // the screens inside 1280 px with a margin.
    const int pixel_size = std::max(1, static_cast<int>(std::lround(size * 0.85)));
    // The font takes the memory reader and closes it, even when opening fails.
    _TTF_Font* font = TTF_OpenFontRW(rw, 1, pixel_size);
    if (!font) throw PlatformError(std::string("cannot open the built-in font: ") + TTF_GetError());
    return Font(font);
}

Image font_render(const Font& font, const std::string& text, Color color) {
    if (text.empty()) return Image();
    if (!font.handle()) throw PlatformError("cannot render text without a font");
    const SDL_Color fg{color.r, color.g, color.b, 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font.handle(), text.c_str(), fg);
    if (!rendered) throw PlatformError(std::string("cannot render text: ") + TTF_GetError());
    // Blended text comes in ARGB8888, the format of every image with alpha, and blending.
    return Image(rendered);
}

}  // namespace mw
