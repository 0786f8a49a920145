#pragma once

#include <cstdint>

namespace mw {

// An opaque RGB colour, 0 to 255 a channel.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend constexpr bool operator==(Color, Color) = default;
};

}  // namespace mw
