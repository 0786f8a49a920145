#pragma once

// The sound layer's state and what its three parts ask of each other: the device and its
// keeper (audio_device.cpp), which holds the state, the effects (audio_effects.cpp) and
// the soundtrack (audio_soundtrack.cpp); and the test library's look into it
// (testing/audio_state.cpp). The game itself goes through audio.h alone.

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace mw {

// The soundtrack, decoded as it streams by a decoder of our own that the mixer calls for
// each buffer of music (Mix_HookMusic). The decoder keeps its place for as long as the
// soundtrack lives, so a soundtrack held, or cut off by a lost device, goes on from where
// it was heard last.
struct Soundtrack {
    SDL_RWops* file = nullptr;
    mpg123_handle* decoder = nullptr;
    // The decoder's samples converted to the device's format.
    SDL_AudioStream* stream = nullptr;
    long rate = 0;
    int channels = 0;
    std::vector<Uint8> mixed;  // one buffer of the device's, before its volume is applied
    int loops_left = 0;        // further passes after this one; -1 for without end
    std::uint64_t pass_samples = 0;  // decoded in this pass: a pass of none ends the playing
    std::uint64_t frames_heard = 0;  // device frames given to the mixer in this pass
    bool is_draining = false;        // the last pass is decoded: what is converted plays out
    std::atomic<bool> has_ended = false;
};

namespace sound_output {

using Clock = std::chrono::steady_clock;

// The device the game opens: 44.1 kHz, 16-bit stereo, 512-sample buffers (a page asks for
// larger ones: os/web_sound.cpp), and the sound server's buffer for its stream
// (PulseAudio's, in ms, unless the player sets their own).
constexpr int DEVICE_RATE = 44100;
constexpr Uint16 DEVICE_FORMAT = AUDIO_S16SYS;
constexpr int DEVICE_CHANNELS = 2;
constexpr int DEVICE_BUFFER_SAMPLES = 512;
constexpr const char* PULSE_LATENCY_MS = "25";

// The device as the sound server sees it. Opening and closing it take the server's time
// (a close waits for the mixing thread, an open for the server's answer), so they are done
// by a thread of their own, the keeper, and a frame never waits for the server. Everything
// below is guarded by `mutex`; the mixer is called by the game's thread only while the
// device is `open` or `closed`, never while the keeper is opening or closing it.
struct Output {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread keeper;
    bool is_stopping = false;

    enum class Device { closed, opening, open, closing };
    Device device = Device::closed;
    // The device's format as first opened, asked for exactly on every later opening: the
    // effects were converted to it when they were loaded.
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    // The mixer's device at SDL while it is open, watched for its loss (0: not found).
    SDL_AudioDeviceID device_id = 0;

    // Held: nothing sounds and nothing streams until resumed.
    bool is_held = false;
    // Effects asked for while the device was not open, played as soon as it is.
    std::vector<Mix_Chunk*> pending;
    bool is_wanted = false;  // something is to sound, or about to: open the device
    // Play runs: the device stays open through its silences, so no jump waits for it.
    bool is_kept_open = false;
    Clock::time_point last_heard;
    // After an opening failed, none is tried again before this.
    Clock::time_point next_try;

    // How many AudioDevice handles hold the device open (opened or not at the server). The
    // calls do nothing without one. Changed only on the game's thread, and read there
    // without the mutex.
    int open_devices = 0;
};

// Never destroyed: the keeper is stopped with the last device handle, and whatever ends
// the process otherwise must not find a running thread's object being torn down.
Output& output();

// What the mixer's music hook plays. The mixing thread runs at a higher priority than
// the game's threads, and a thread of theirs that held a lock it needs could keep it
// waiting, the sound server then running dry: so what the others ask and set often is
// read and written without a lock. The hook holds `mutex` while it decodes, and only what
// changes the decoder under it takes it too (starting a soundtrack, freeing one). Nothing
// that holds it may call the mixer or take Output's mutex.
struct MusicState {
    std::mutex mutex;
    std::atomic<Soundtrack*> playing = nullptr;  // asked to play, whether or not heard now
    std::atomic<bool> is_silenced = false;       // held: the hook gives nothing, keeps the place
    std::atomic<int> volume = MIX_MAX_VOLUME;
};

MusicState& music_state();

// The keeper's: waits until it is not in the middle of opening or closing the device, so
// that the mixer may be called.
std::unique_lock<std::mutex> lock_settled(Output& out);

// The soundtrack's: the mixer's music hook, which the keeper sets on every opening;
// whether the soundtrack is heard now (asked to play, not ended, not held); and holding it
// silent in its place, or letting it go on.
void SDLCALL feed_music(void*, Uint8* into, int length);
bool is_music_heard();
void silence_music(bool silenced);

// A volume from 0 to 1 as the mixer counts it.
inline int to_mixer_volume(double volume) {
    return static_cast<int>(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME);
}

}  // namespace sound_output
}  // namespace mw
