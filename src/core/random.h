#pragma once

#include <cstdint>
#include <random>

namespace mw {

// The random source of one game. The game's only randomness is each new scientist's
// sensor phase, so that their periodic checks spread over different frames.
using RandomEngine = std::mt19937_64;

inline std::uint64_t nondeterministic_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace mw
