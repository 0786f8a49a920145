#pragma once

#include <stdexcept>
#include <string>

namespace mw {

// Every failure the platform reports: a missing or undecodable file, a device that
// will not open, a scale that could not be made. Callers that can fall back catch it.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mw
