#pragma once

// The sound layer's state, for audio.cpp and for the test library's look into it
// (testing/audio_state.cpp); the game itself goes through audio.h alone.

#include <SDL_mixer.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace mw::sound_output {

using Clock = std::chrono::steady_clock;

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

    // Held: nothing sounds and nothing streams until resumed.
    bool is_held = false;
    // Effects asked for while the device was not open, played as soon as it is.
    std::vector<Mix_Chunk*> pending;
    bool is_wanted = false;  // something is to sound, or about to: open the device
    // The soundtrack that is playing, whether or not it is heard now; where it goes on
    // from when the device next plays it; whether the open device plays it now.
    Mix_Music* music = nullptr;
    int music_loops = 0;
    double music_at = 0.0;
    bool is_music_started = false;
    int music_volume = MIX_MAX_VOLUME;
    Clock::time_point last_heard;

    // How many AudioDevice handles hold the device open (opened or not at the server). The
    // calls do nothing without one. Changed only on the game's thread, and read there
    // without the mutex.
    int open_devices = 0;
};

// Never destroyed: the keeper is stopped with the last device handle, and whatever ends
// the process otherwise must not find a running thread's object being torn down.
Output& output();

// Where the playing soundtrack is now, in seconds from its beginning.
double music_place(Mix_Music* music);

}  // namespace mw::sound_output
