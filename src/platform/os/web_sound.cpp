// Sound output in a browser. A page has no threads to give the device's keeper: the loop
// calls audio_poll at each animation frame instead, and a held device is closed at once.
// Nor is the device opened before the game's first sound (see audio_open).
//
// Closing SDL's device would also close the page's audio context, and a new one may start
// only with a player's key or click (browsers' rule for sound): after a pause, or a hidden
// tab, the game would come back silent until then. So the context outlives the device,
// suspended while it is closed (the browser then stops its sound output, and SDL's
// script processor is gone with the device), and resumed when the device opens again,
// which a context once let start may do at any time.
#include <SDL.h>
#include <emscripten.h>

#include <cstring>

namespace mw {

bool sound_keeper_has_thread() { return false; }

// In a page, opening the device waits for the game's first sound: see audio_open. Where
// SDL has another driver (the replay tool built for node has none that opens), it is
// opened at once, as on the desktop, and fails there as it does.
bool sound_device_opens_when_wanted() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && std::strcmp(driver, "emscripten") == 0;
}

// A page's script processor asks for each buffer on the page's own thread, between its
// pictures: 2048 samples (46 ms) ask a quarter as often as the desktop's 512, for 35 ms
// more delay before a sound is heard, no more than browser games commonly have.
int sound_device_buffer_samples() { return 2048; }

void sound_device_closing() {
    // SDL closes the context only when it finds one: it is kept aside meanwhile.
    EM_ASM({
        var sdl = Module['SDL2'];
        if (sdl && sdl.audioContext) {
            sdl.keptContext = sdl.audioContext;
            sdl.audioContext = undefined;
        }
    });
}

void sound_device_closed() {
    EM_ASM({
        var sdl = Module['SDL2'];
        if (!sdl || !sdl.keptContext) return;
        sdl.audioContext = sdl.keptContext;
        sdl.keptContext = undefined;
        if (sdl.audioContext.state === 'running') {
            sdl.audioContext.suspend();
            sdl.suspendedContext = true;
        }
    });
}

void sound_device_opened() {
    // Only a context suspended here, or by the page that made it: one SDL made, which the
    // player has not yet let sound, waits for their first key or click, when SDL resumes it.
    EM_ASM({
        var sdl = Module['SDL2'];
        if (sdl && sdl.audioContext && sdl.suspendedContext) {
            sdl.suspendedContext = false;
            sdl.audioContext.resume();
        }
    });
}

}  // namespace mw
