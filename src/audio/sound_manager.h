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

    // While play runs the stream stays open through the silences between effects, so that
    // no jump waits for the sound server; the still screens let it close.
    void set_in_play(bool in_play);

    // While muted nothing sounds: effects asked for are dropped and the soundtrack holds
    // its place. Unmuting lets it go on, or start if it was asked for meanwhile.
    void set_muted(bool muted);
    bool muted() const { return is_muted_; }
    // The same hold while nobody can see the game (minimised or hidden), and while play is
    // paused. Each reason holds on its own: the sound goes on once none holds it.
    void set_away(bool away);
    void set_paused(bool paused);

    // Every request as it is made ("play:jump", "play_music", "stop_music"), whether or
    // not anything sounds: lets a test see what the game asked for. Empty by default.
    std::function<void(const std::string&)> on_request;

    AudioDevice device;  // first, so that it closes after the sounds are freed
    std::map<std::string, Sound> sounds;
    bool enabled = true;
    bool music_loaded = false;
    Music music;

private:
    void hold_if_silenced();

    bool is_muted_ = false;
    bool is_away_ = false;
    bool is_paused_ = false;
    bool is_held_ = false;
    bool is_in_play_ = false;
};

}  // namespace mw
