// A replay script: read, written out, and read again. What was read must survive the
// round trip unchanged, and what is written must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "replay/script.h"

namespace {

bool same(const mw::InputScript& a, const mw::InputScript& b) {
    if (a.seed != b.seed || a.runs.size() != b.runs.size()) return false;
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        if (a.runs[i].count != b.runs[i].count || !(a.runs[i].input == b.runs[i].input)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mw::InputScript first;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        first = mw::parse_script(in);
    } catch (const mw::ScriptError&) {
        return 0;
    }
    std::ostringstream written;
    mw::write_script(written, first);
    std::istringstream again(written.str());
    // A script the game wrote that it cannot read, or reads as another, is a fault.
    const mw::InputScript second = mw::parse_script(again);
    if (!same(first, second)) std::abort();
    std::ostringstream rewritten;
    mw::write_script(rewritten, second);
    if (rewritten.str() != written.str()) std::abort();
    return 0;
}
