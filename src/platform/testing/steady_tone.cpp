// The floor under the game's sound: the least a program does to sound without a break.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/audio_output.h"
#include "platform/error.h"
#include "platform/testing/hooks.h"

namespace mw {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Lives on play_steady_tone's stack and is reached by SDL's audio thread through userdata, so it
// must outlast the device.
struct Tone {
    double step = 0.0;   // radians a frame
    double phase = 0.0;
};

void SDLCALL fill_tone(void* userdata, Uint8* into, int length) {
    Tone& tone = *static_cast<Tone*>(userdata);
    auto* samples = reinterpret_cast<Sint16*>(into);
    // The length is in bytes, and a frame is two 16-bit samples: 4096 bytes hold 1024 frames.
    const int frames = length / (2 * static_cast<int>(sizeof(Sint16)));
    for (int f = 0; f < frames; ++f) {
        const auto value = static_cast<Sint16>(std::lround(0.6 * 32767.0 * std::sin(tone.phase)));
        samples[2 * f] = value;
        samples[2 * f + 1] = value;
        // The phase carries over to the next call, so buffers join without a click, and wrapping
        // it keeps it small and the sine exact.
        tone.phase = std::fmod(tone.phase + tone.step, TWO_PI);
    }
}

}  // namespace

void play_steady_tone(double seconds, double hz) {
    using namespace sound_output;
    // The last 0 keeps a value already set in the environment.
    SDL_setenv("PULSE_LATENCY_MSEC", PULSE_LATENCY_MS, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw PlatformError(SDL_GetError());
    Tone tone{TWO_PI * hz / DEVICE_RATE, 0.0};
    SDL_AudioSpec want{};
    want.freq = DEVICE_RATE;
    want.format = DEVICE_FORMAT;
    want.channels = DEVICE_CHANNELS;
    want.samples = DEVICE_BUFFER_SAMPLES;
    want.callback = fill_tone;
    want.userdata = &tone;
    // With no changes allowed, SDL converts for the hardware itself, and fill_tone gets the format
    // asked for.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        // Copied before the shutdown, which may replace SDL's error text.
        const std::string message = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw PlatformError(message);
    }
    // A device opens paused, and the callback's sound starts only here.
    SDL_PauseAudioDevice(device, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Closing ends the callbacks, which must happen before the tone goes out of scope.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace mw
