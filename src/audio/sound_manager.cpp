/*
 * Loads the effects and the soundtrack once, at construction, and turns later requests into calls
 * on the audio platform. A device that fails to open clears `enabled`, which the other methods
 * test before they reach the platform, while a file that fails costs only its own sound. Mute,
 * absence and pause are kept as separate flags, which hold_if_silenced folds into one hold on the
 * device.
 */
#include "audio/sound_manager.h"

#include <array>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "platform/files.h"

namespace mw {

namespace {

struct EffectFile {
    const char* name;
    const char* file;
};

// Loaded, and reported, in this order.
constexpr std::array<EffectFile, 3> EFFECTS = {{
    {"jump", "jump.mp3"},
    {"win", "win.mp3"},
    {"game_over", "game_over.mp3"},
}};

constexpr const char* SOUNDTRACK_FILE = "game_soundtrack.mp3";

// Each report line goes out whole and at once, so it is never lost or split if the
// game is killed or its output is piped.
void report(const std::string& line) { std::cout << line << std::endl; }

}  // namespace

SoundManager::SoundManager() {
    try {
        device = audio_open();
    } catch (const std::exception& error) {
        report(std::string("Audio Error: ") + error.what());
        enabled = false;
        // With no device no file is looked for: `sounds` stays empty and `music_loaded` false.
        return;
    }

    for (const EffectFile& effect : EFFECTS) {
        const std::string file = effect.file;
        // Caught inside the loop, so one bad file does not keep the next effect from loading.
        try {
            if (!file_exists(file)) {
                report("Warning: " + file + " missing.");
                continue;
            }
            Sound sound = sound_load(file);
            sound_set_volume(sound, 1.0);
            sounds.insert_or_assign(effect.name, std::move(sound));
            report("Loaded: " + file);
        } catch (const std::exception& error) {
            report("Error loading " + file + ": " + error.what());
        }
    }

    try {
        if (file_exists(SOUNDTRACK_FILE)) {
            music = music_load(SOUNDTRACK_FILE);
            music_set_volume(1.0);
            // Set last: a throw from either call above leaves it false, and play_music then starts
            // nothing.
            music_loaded = true;
        }
    } catch (const std::exception& error) {
        report(std::string("Music Error: ") + error.what());
    }
}

void SoundManager::play(const std::string& name) {
    if (on_request) on_request("play:" + name);
    if (!enabled || is_held_) return;
    // An effect that was missing or failed to load has no entry, so asking for it does nothing.
    const auto found = sounds.find(name);
    if (found != sounds.end()) sound_play(found->second);
}

void SoundManager::play_music() {
    if (on_request) on_request("play_music");
    // Unlike play, this does not test `is_held_`: a request made during a hold must still reach
    // music_play, or the soundtrack would be absent after it.
    if (!enabled || !music_loaded) return;
    // Asked for at every restart: music that is already playing goes on undisturbed.
    try {
        if (!music_busy()) music_play(music, -1);
    } catch (const std::exception&) {
        // The game simply stays silent.
    }
}

void SoundManager::stop_music() {
    if (on_request) on_request("stop_music");
    if (enabled) music_stop();
}

void SoundManager::set_in_play(bool in_play) {
    if (in_play == is_in_play_) return;
    is_in_play_ = in_play;
    if (enabled) audio_keep_open(in_play);
}

void SoundManager::set_muted(bool muted) {
    is_muted_ = muted;
    hold_if_silenced();
}

void SoundManager::set_away(bool away) {
    is_away_ = away;
    hold_if_silenced();
}

void SoundManager::set_paused(bool paused) {
    is_paused_ = paused;
    hold_if_silenced();
}

void SoundManager::hold_if_silenced() {
    const bool held = is_muted_ || is_away_ || is_paused_;
    // Only a change of the combined value goes further. Muted, then paused: the second call
    // returns here. Unmuting returns here too, as the pause still holds, and unpausing then
    // reaches audio_resume.
    if (held == is_held_) return;
    is_held_ = held;
    if (!enabled) return;
    if (held) {
        audio_hold();
    } else {
        audio_resume();
    }
}

}  // namespace mw
