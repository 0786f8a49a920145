#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/audio.h"

namespace mw {

// The game's three effects and its looping soundtrack, silent when the device or a file
// is missing. The only part of the game that writes to standard output.
class SoundManager final {
public:
    SoundManager();

    void play(const std::string& name);
    void play_music();
    void stop_music();
    // Muted, effects are dropped and the music holds where it is; a request for music
    // meanwhile is kept for the unmute, which lets everything go on.
    void set_muted(bool muted);
    bool muted() const { return muted_; }

    // Every request as it is made ("play:jump", "play_music", "stop_music"), whether or
    // not anything sounds: lets a test see what the game asked for. Empty by default.
    std::function<void(const std::string&)> on_request;

    AudioDevice device;  // first, so that it closes after the sounds are freed
    std::map<std::string, Sound> sounds;
    bool enabled = true;
    bool music_loaded = false;
    Music music;

private:
    bool muted_ = false;
    // Music asked for or stopped while muted, settled on unmute.
    bool music_wanted_ = false;
};

}  // namespace mw
