#pragma once

#include <memory>
#include <string>

#include "core/color.h"
#include "platform/image.h"

struct _TTF_Font;

namespace mw {

// A TrueType face at one size. Owns its handle; move-only.
class Font final {
public:
    Font() = default;
    explicit Font(_TTF_Font* font) : font_(font) {}

    _TTF_Font* handle() const { return font_.get(); }

private:
    struct Close {
        void operator()(_TTF_Font* font) const;
    };
    std::unique_ptr<_TTF_Font, Close> font_;
};

// The bold sans-serif face built into the executable. Throws PlatformError.
Font font_default(int size);

// Anti-aliased text on a transparent background, as large as the text. An empty text
// gives an empty Image.
Image font_render(const Font& font, const std::string& text, Color color);

}  // namespace mw
