// A sound effect file: read under its bound, checked, decoded and converted to the
// device's format, through the game's own loader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/audio.h"
#include "platform/error.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mw::fuzz::use_quiet_audio(false);
    // Open once: the loader converts to whatever the open device plays.
    static const mw::AudioDevice device = mw::audio_open();
    path = mw::fuzz::scratch_file("effect.mp3");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > mw::EFFECT_MAX_FILE_BYTES) return -1;
    mw::fuzz::write_scratch(path, data, size);
    try {
        mw::Sound sound = mw::sound_load(path);
        mw::sound_set_volume(sound, 0.5);
    } catch (const mw::PlatformError&) {
        // Refused or damaged: the game plays on without it.
    }
    return 0;
}
