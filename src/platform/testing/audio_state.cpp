// What the sound layer is doing now, read under its own lock.
#include <mutex>

#include "platform/audio_output.h"
#include "platform/testing/hooks.h"

namespace mw {

using sound_output::Output;

bool audio_streaming() {
    Output& out = sound_output::output();
    std::lock_guard lock(out.mutex);
    const bool is_asked_for = !out.is_held && (out.is_wanted || !out.pending.empty());
    return out.device != Output::Device::closed || is_asked_for;
}

double music_position() {
    Output& out = sound_output::output();
    if (out.open_devices == 0) return 0.0;
    std::lock_guard lock(out.mutex);
    if (!out.music) return 0.0;
    if (out.is_music_started && out.device == Output::Device::open) {
        return sound_output::music_place(out.music);
    }
    return out.music_at;
}

}  // namespace mw
