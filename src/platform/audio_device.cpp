// The sound device and its keeper: the one place that opens and closes the mixer's
// device, and that holds the state the effects (audio_effects.cpp) and the soundtrack
// (audio_soundtrack.cpp) share with it.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.h"
#include "platform/error.h"

namespace mw {

// In the sound file of src/platform/os/: whether the keeper has a thread of its own (a
// browser gives none: there the loop's owner calls audio_poll at each turn), and what the
// system's sound output needs done as the mixer's device is closed and opened again.
bool sound_keeper_has_thread();
// And whether the device is first opened when something is to sound, rather than at once.
bool sound_device_opens_when_wanted();
// The device's buffer, in samples: the mixer fills one at each of the system's requests.
int sound_device_buffer_samples();
void sound_device_closing();
void sound_device_closed();
void sound_device_opened();

namespace sound_output {

Output& output() {
    static Output* const out = new Output;
    return *out;
}

MusicState& music_state() {
    static MusicState* const state = new MusicState;
    return *state;
}

}  // namespace sound_output

// The device's state and the helpers the sound files share (audio_output.h).
using namespace sound_output;

namespace {

// Three effects can overlap a looping soundtrack many times over in a busy second of
// play; with the mixer's default of 8 channels a fresh "jump" would be dropped.
constexpr int MIXING_CHANNELS = 16;

// An open device streams to the sound server even when it plays nothing, and the server
// then wakes some 86 times a second and cannot let the sound card sleep. So outside play
// the device is closed while nothing sounds and opened again when something is asked for.
// It stays open half a second after the last sound ends: the server still holds the last
// few buffers of the sound's tail, which closing would cut off, and flings in quick
// succession are spared a close and an open between their jumps.
constexpr auto SILENCE_BEFORE_CLOSING = std::chrono::milliseconds(500);
// How often the device's keeper looks whether anything still sounds, and whether the
// device is still there, while it is open.
constexpr auto SILENCE_CHECK = std::chrono::milliseconds(50);
// While the device cannot be opened, it is tried again no sooner than this: each try
// costs the sound server, or a missing one, a connection.
constexpr auto RETRY_AFTER = std::chrono::seconds(1);

// The device SDL opened for the mixer: the one playing now. The mixer is this program's
// only user of sound output.
SDL_AudioDeviceID find_mixer_device() {
    for (SDL_AudioDeviceID id = 1; id <= 16; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return id;
    }
    return 0;
}

void after_opening(Output& out) {
    Mix_AllocateChannels(MIXING_CHANNELS);
    Mix_HookMusic(feed_music, nullptr);
    out.device_id = find_mixer_device();
}

// With the device open: the effects asked for while it was closed start now.
void start_waiting_sounds(Output& out) {
    out.is_wanted = false;
    for (Mix_Chunk* chunk : out.pending) Mix_PlayChannel(-1, chunk, 0);
    out.pending.clear();
    out.last_heard = Clock::now();
}

bool is_sounding() { return Mix_Playing(-1) > 0 || is_music_heard(); }

// Whether the closed device should be opened: something is to sound, or play runs.
bool is_device_wanted(const Output& out) {
    return !out.is_held && (out.is_wanted || !out.pending.empty() || out.is_kept_open || is_music_heard());
}

void open_at_server(Output& out, std::unique_lock<std::mutex>& lock) {
    out.device = Output::Device::opening;
    out.is_wanted = false;
    lock.unlock();
    // Exactly the format of the first opening: no change of rate or channels allowed (SDL
    // converts if the server wants another).
    const bool is_open = Mix_OpenAudioDevice(out.rate, out.format, out.channels, sound_device_buffer_samples(),
                                             nullptr, 0) == 0;
    if (is_open) {
        after_opening(out);
        sound_device_opened();
    }
    lock.lock();
    if (!is_open) {
        // A device that cannot be had means silence: the effects asked for are dropped,
        // and the next request tries again, once the pause between tries is over. The
        // soundtrack still counts as playing.
        out.device = Output::Device::closed;
        out.pending.clear();
        out.next_try = Clock::now() + RETRY_AFTER;
    } else {
        out.device = Output::Device::open;
        if (!out.is_held) start_waiting_sounds(out);
        out.last_heard = Clock::now();
    }
    out.changed.notify_all();
}

void halt_and_close() {
    Mix_HookMusic(nullptr, nullptr);
    Mix_HaltChannel(-1);
    sound_device_closing();
    Mix_CloseAudio();
    sound_device_closed();
}

void close_at_server(Output& out, std::unique_lock<std::mutex>& lock) {
    out.device = Output::Device::closing;
    lock.unlock();
    halt_and_close();
    lock.lock();
    out.device = Output::Device::closed;
    out.device_id = 0;
    out.changed.notify_all();
}

// Gone at SDL: the sound server went away or restarted, the device was unplugged, or its
// stream failed. SDL goes on calling the mixer into nothing until the device is closed.
bool is_device_lost(const Output& out) {
    return out.device_id != 0 && SDL_GetAudioDeviceStatus(out.device_id) != SDL_AUDIO_PLAYING;
}

// When the keeper is to look at the device again, having looked once.
enum class NextLook { when_asked, at_next_try, soon, at_once };

// One look of the keeper's, which never waits: opens the device if something is to sound,
// closes it once held or silent a while, or lost, and says when to look again.
NextLook look_after_device(Output& out, std::unique_lock<std::mutex>& lock) {
    const Clock::time_point now = Clock::now();
    if (out.device == Output::Device::closed) {
        if (!is_device_wanted(out)) return NextLook::when_asked;
        if (now < out.next_try) return NextLook::at_next_try;
        open_at_server(out, lock);
        return NextLook::at_once;
    }
    if (is_device_lost(out)) {
        // What sounded is dropped; the soundtrack keeps its place and the device is
        // opened again at once if anything is still wanted.
        close_at_server(out, lock);
        out.next_try = Clock::now();
        return NextLook::at_once;
    }
    // Open: closed once held, or once nothing has sounded for a while outside play.
    if (!out.is_held && (out.is_kept_open || is_sounding())) out.last_heard = now;
    if (out.is_held || now - out.last_heard >= SILENCE_BEFORE_CLOSING) {
        close_at_server(out, lock);
        return NextLook::at_once;
    }
    return NextLook::soon;
}

void keep_device() {
    Output& out = output();
    std::unique_lock lock(out.mutex);
    while (!out.is_stopping) {
        switch (look_after_device(out, lock)) {
            case NextLook::when_asked: out.changed.wait(lock); break;
            case NextLook::at_next_try: out.changed.wait_until(lock, out.next_try); break;
            case NextLook::soon: out.changed.wait_for(lock, SILENCE_CHECK); break;
            case NextLook::at_once: break;
        }
    }
    // SDL keeps each thread's last error for it, and frees it only for threads it made.
    SDL_TLSCleanup();
}

void close_device() {
    Output& out = output();
    if (--out.open_devices == 0) {
        {
            std::lock_guard lock(out.mutex);
            out.is_stopping = true;
        }
        out.changed.notify_all();
        if (out.keeper.joinable()) out.keeper.join();
        if (out.device == Output::Device::open) halt_and_close();
        out.device = Output::Device::closed;
        out.device_id = 0;
        out.is_stopping = false;
        out.is_held = false;
        out.is_wanted = false;
        out.is_kept_open = false;
        out.next_try = {};
        out.pending.clear();
        {
            MusicState& state = music_state();
            state.playing = nullptr;
            state.is_silenced = false;
            state.volume = MIX_MAX_VOLUME;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

// Waits until the keeper is not in the middle of opening or closing the device, so the
// mixer may be called.
std::unique_lock<std::mutex> sound_output::lock_settled(Output& out) {
    std::unique_lock lock(out.mutex);
    out.changed.wait(lock, [&] {
        return out.device == Output::Device::open || out.device == Output::Device::closed;
    });
    return lock;
}

void AudioDevice::Close::operator()(const bool*) const { close_device(); }

AudioDevice audio_open() {
    // SDL asks PulseAudio (and PipeWire in its stead) to buffer no more than one 512-sample
    // buffer, 11.6 ms: a sound server or a game kept waiting that long by a busy machine
    // runs dry, and the player hears a stutter. Measured on a busy machine, 25 ms left a
    // tenth of the gaps or fewer and kept the stream's latency at the server about 22 ms
    // (30 ms did worse); a player's own setting wins.
    SDL_setenv("PULSE_LATENCY_MSEC", PULSE_LATENCY_MS, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw PlatformError(SDL_GetError());

    // One opening at the server serves every handle.
    Output& out = output();
    if (out.open_devices == 0 && sound_device_opens_when_wanted()) {
        // A browser's page: opened first when something is to sound. Opening makes the
        // page's audio context, which takes a browser the better part of half a second and
        // sounds nothing before the player's first key or click anyway; the game's first
        // picture does not wait for it. The format is the one asked for, which SDL converts
        // to the context's if they differ (the page asks its context for the same).
        out.rate = DEVICE_RATE;
        out.format = DEVICE_FORMAT;
        out.channels = DEVICE_CHANNELS;
        out.device = Output::Device::closed;
    } else if (out.open_devices == 0) {
        if (Mix_OpenAudio(DEVICE_RATE, DEVICE_FORMAT, DEVICE_CHANNELS, sound_device_buffer_samples()) != 0) {
            const std::string message = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            throw PlatformError(message);
        }
        Mix_QuerySpec(&out.rate, &out.format, &out.channels);
        after_opening(out);
        out.device = Output::Device::open;
        out.last_heard = Clock::now();
        // Closed by the keeper once it has been silent a while: the effects are loaded
        // in that time, and need the device's format only.
        out.keeper = std::thread(keep_device);
    }

    ++out.open_devices;
    static constexpr bool OPENED = true;
    AudioDevice device;
    device.open_.reset(&OPENED);
    return device;
}

void audio_keep_open(bool open) {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (out.is_kept_open == open) return;
    out.is_kept_open = open;
    out.last_heard = Clock::now();
    if (open && !out.is_held && out.device == Output::Device::closed) out.is_wanted = true;
    out.changed.notify_all();
}

void audio_hold() {
    Output& out = output();
    if (out.open_devices == 0) return;
    {
        std::lock_guard lock(out.mutex);
        if (out.is_held) return;
        out.is_held = true;
        out.pending.clear();
        silence_music(true);
        if (out.device == Output::Device::open) Mix_HaltChannel(-1);
        out.changed.notify_all();  // the keeper closes the device
    }
    // Without a thread, the keeper closes it now: held, the game may get no further turns
    // for a while (a browser gives a hidden page none).
    audio_poll();
}

void audio_poll() {
    Output& out = output();
    if (out.open_devices == 0 || sound_keeper_has_thread()) return;
    std::unique_lock lock(out.mutex);
    // A lost device is closed and opened again in one poll; no poll goes round for longer.
    for (int look = 0; look < 4; ++look) {
        if (look_after_device(out, lock) != NextLook::at_once) break;
    }
}

void audio_resume() {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (!out.is_held) return;
    out.is_held = false;
    silence_music(false);
    // Resumed before the keeper came to close it, the device plays on; closed, the keeper
    // opens it for the soundtrack, or whatever is asked for next.
    if (out.device == Output::Device::open) {
        start_waiting_sounds(out);
    } else if (is_music_heard()) {
        out.is_wanted = true;
    }
    out.changed.notify_all();
}

}  // namespace mw
