// Sound output on the desktop: the device's keeper has a thread of its own, and the sound
// server needs nothing beyond the mixer's own closing and opening.
#include "platform/audio_output.h"

namespace mw {

bool sound_keeper_has_thread() { return true; }
bool sound_device_opens_when_wanted() { return false; }
int sound_device_buffer_samples() { return sound_output::DEVICE_BUFFER_SAMPLES; }
void sound_device_closing() {}
void sound_device_closed() {}
void sound_device_opened() {}

}  // namespace mw
