#pragma once

#include <cstdint>
#include <random>

namespace mw {

// The random source of one game. The game's only randomness is each new scientist's
// sensor phase, so that their periodic checks spread over different frames.
using RandomEngine = std::mt19937_64;

// A whole number from 0 to `most`, drawn as GCC's std::uniform_int_distribution draws it
// from a 64-bit engine (a multiply and a shift, with the rare draw that would favour some
// numbers made again). The distributions of the standard library are each library's own,
// and Emscripten's draws other numbers from the same seed: spelled out here, a seed makes
// the same game everywhere, the same the stored runs were made with.
inline std::uint64_t draw_up_to(RandomEngine& random, std::uint64_t most) {
    const std::uint64_t range = most + 1;
    unsigned __int128 product = static_cast<unsigned __int128>(random()) * range;
    auto low = static_cast<std::uint64_t>(product);
    if (low < range) {
        const std::uint64_t threshold = -range % range;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(random()) * range;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t nondeterministic_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace mw
