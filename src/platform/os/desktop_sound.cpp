// Sound output on the desktop: the device's keeper has a thread of its own, and the sound
// server needs nothing beyond the mixer's own closing and opening.
namespace mw {

bool sound_keeper_has_thread() { return true; }
bool sound_device_opens_when_wanted() { return false; }
void sound_device_closing() {}
void sound_device_closed() {}
void sound_device_opened() {}

}  // namespace mw
