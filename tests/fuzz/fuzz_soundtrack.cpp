// The soundtrack: opened as the game opens it and played once through the mixer, which
// decodes it as it streams. The audio device writes nowhere and waits for nothing, so a
// few seconds of sound are decoded in a fraction of one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "platform/audio.h"
#include "platform/error.h"

namespace {

std::string path;

// Long enough to decode every second of any input the fuzzer makes at the device's pace,
// short enough that a stream that never ends does not stall the search.
constexpr auto MOST_PLAYING = std::chrono::seconds(2);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mw::fuzz::use_quiet_audio(true);
    path = mw::fuzz::scratch_file("soundtrack.mp3");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mw::fuzz::write_scratch(path, data, size);
    // A device for each input: an idle one would mix silence as fast as it can between them.
    mw::AudioDevice device = mw::audio_open();
    try {
        const mw::Music music = mw::music_load(path);
        mw::music_set_volume(0.5);
        mw::music_play(music, 0);
        const auto until = std::chrono::steady_clock::now() + MOST_PLAYING;
        while (mw::music_busy() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        mw::music_stop();
    } catch (const mw::PlatformError&) {
        // Refused or damaged: the game plays on in silence.
    }
    return 0;
}
