// What the sound layer is doing now, read under its own lock.
#include <mutex>

#include "platform/audio_output.h"
#include "platform/testing/hooks.h"

namespace mw {

using sound_output::Output;

// A held output counts as wanting no sound, even with sounds pending. A device in any state but
// closed counts as streaming, held or not.
bool audio_streaming() {
    Output& out = sound_output::output();
    std::lock_guard lock(out.mutex);
    const bool is_asked_for = !out.is_held && (out.is_wanted || !out.pending.empty());
    return out.device != Output::Device::closed || is_asked_for;
}

double music_position() {
    const Output& out = sound_output::output();
    // The rate divides the frame count below: 96000 frames heard at 48000 a second give 2.0.
    if (out.open_devices == 0 || out.rate <= 0) return 0.0;
    sound_output::MusicState& state = sound_output::music_state();
    std::lock_guard lock(state.mutex);
    if (!state.playing) return 0.0;
    return static_cast<double>(state.playing->frames_heard) / out.rate;
}

}  // namespace mw
