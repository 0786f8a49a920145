// Proves a library prefix built by scripts/deps.sh: every library the game links, used once
// the way the game uses it, in one program built for the prefix's target.
//
//   deps_check <font.ttf> <picture.png> <sound.mp3> [--headless]
//
// Prints one line per library and exits 0 when all of them worked. In a browser page the
// page gives the arguments and the console gets the lines. --headless is for node,
// which has no page to draw on and no audio device (nor a thread to drive SDL's dummy
// one): it draws through SDL's dummy video driver, and the mixer only initialises its MP3
// decoder rather than playing.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <mpg123.h>
#include <png.h>
#include <stb_image_resize.h>
#include <zlib.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int failures = 0;

void report(bool ok, const char* what, const char* detail) {
    std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", what, detail);
    std::fflush(stdout);
    if (!ok) ++failures;
}

// A window with a renderer, text drawn into it, and the drawn text read back.
void check_video_and_text(const char* font_path) {
    SDL_Window* window = SDL_CreateWindow("deps check", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 320, 180, 0);
    if (window == nullptr) return report(false, "SDL2 window", SDL_GetError());
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) return report(false, "SDL2 renderer", SDL_GetError());
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s video driver, window 320x180",
                  SDL_GetCurrentVideoDriver());
    report(true, "SDL2", detail);

    TTF_Font* font = TTF_OpenFont(font_path, 32);
    if (font == nullptr) return report(false, "SDL2_ttf font", TTF_GetError());
    SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Murkwane", SDL_Color{255, 255, 255, 255});
    if (text == nullptr) return report(false, "SDL2_ttf render", TTF_GetError());
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, text);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect place{10, 10, text->w, text->h};
    SDL_RenderCopy(renderer, texture, nullptr, &place);
    std::vector<Uint32> pixels(320 * 180);
    int lit = 0;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             320 * 4) == 0) {
        for (Uint32 p : pixels) lit += (p & 0xffffff) != 0;
    }
    SDL_RenderPresent(renderer);
    int major = 0, minor = 0, patch = 0;
    TTF_GetFreeTypeVersion(&major, &minor, &patch);
    std::snprintf(detail, sizeof detail, "\"Murkwane\" rendered %dx%d, %d pixels lit (FreeType %d.%d.%d)",
                  text->w, text->h, lit, major, minor, patch);
    report(text->w > 0 && lit > 100, "SDL2_ttf", detail);
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(text);
    TTF_CloseFont(font);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}

// A picture through libpng's simplified reader, then halved through stb_image_resize.
void check_png(const char* path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return report(false, "libpng", image.message);
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return report(false, "libpng", image.message);
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s decoded %ux%u (libpng %s, zlib %s)", path,
                  image.width, image.height, png_get_libpng_ver(nullptr), zlibVersion());
    report(true, "libpng", detail);

    int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    std::vector<unsigned char> half(static_cast<size_t>((w / 2) * (h / 2) * 4));
    bool ok = stbir_resize_uint8(rgba.data(), w, h, 0, half.data(), w / 2, h / 2, 0, 4) == 1;
    std::snprintf(detail, sizeof detail, "resized to %dx%d", w / 2, h / 2);
    report(ok, "stb_image_resize", detail);
}

// The sound decoded by mpg123 directly, as the game decodes its effects.
void check_mpg123(const char* path) {
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr || mpg123_open(handle, path) != MPG123_OK)
        return report(false, "mpg123", "cannot open the sound");
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(handle, &rate, &channels, &encoding);
    std::vector<unsigned char> buffer(1 << 16);
    size_t total = 0, done = 0;
    int result;
    do {
        result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        total += done;
    } while (result == MPG123_OK);
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s: %ld Hz, %d channels, %zu bytes decoded", path,
                  rate, channels, total);
    report(result == MPG123_DONE && total > 0, "mpg123", detail);
    mpg123_close(handle);
    mpg123_delete(handle);
}

// The sound through SDL2_mixer: as a chunk (decoded whole) and as music played for a while.
// Playing is polled, once a frame in a browser (whose audio runs only between frames) and
// every 10 ms elsewhere.
struct Playing {
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    double position = 0;
    int polls = 0;
};
Playing playing;

bool start_mixer(const char* path, bool play) {
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        report(false, "SDL2_mixer MP3", Mix_GetError());
        return false;
    }
    if (!play) {
        report(true, "SDL2_mixer", "MP3 support initialised; no audio device to play on here");
        return false;
    }
    if (Mix_OpenAudio(48000, AUDIO_S16SYS, 2, 512) != 0) {
        report(false, "SDL2_mixer open", Mix_GetError());
        return false;
    }
    playing.chunk = Mix_LoadWAV(path);
    playing.music = Mix_LoadMUS(path);
    if (playing.chunk == nullptr || playing.music == nullptr) {
        report(false, "SDL2_mixer load", Mix_GetError());
        return false;
    }
    Mix_PlayChannel(-1, playing.chunk, 0);
    Mix_PlayMusic(playing.music, 0);
    return true;
}

// True while the music should be given more time.
bool poll_mixer() {
    playing.position = Mix_GetMusicPosition(playing.music);
    return ++playing.polls < 300 && playing.position < 0.25 && Mix_PlayingMusic();
}

void finish_mixer() {
    char detail[200];
    std::snprintf(detail, sizeof detail,
                  "%s audio driver: chunk of %u bytes, music played to %.2f s of %.2f s",
                  SDL_GetCurrentAudioDriver(), playing.chunk->alen, playing.position,
                  Mix_MusicDuration(playing.music));
    report(playing.chunk->alen > 0 && playing.position > 0.2, "SDL2_mixer", detail);
    Mix_HaltMusic();
    Mix_FreeMusic(playing.music);
    Mix_FreeChunk(playing.chunk);
    Mix_CloseAudio();
}

int finish() {
    TTF_Quit();
    Mix_Quit();
    SDL_Quit();
    std::printf(failures == 0 ? "all libraries work\n" : "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

#ifdef __EMSCRIPTEN__
void frame() {
    if (poll_mixer()) return;
    finish_mixer();
    emscripten_cancel_main_loop();
    emscripten_force_exit(finish());
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s font.ttf picture.png sound.mp3 [--headless]\n", argv[0]);
        return 2;
    }
    bool play = !(argc > 4 && std::strcmp(argv[4], "--headless") == 0);
    if (!play) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    std::printf("SDL %d.%d.%d on %s\n", sdl.major, sdl.minor, sdl.patch, SDL_GetPlatform());
    if (SDL_Init(SDL_INIT_VIDEO | (play ? SDL_INIT_AUDIO : 0)) != 0) {
        report(false, "SDL2 init", SDL_GetError());
        return 1;
    }
    if (TTF_Init() != 0) report(false, "SDL2_ttf init", TTF_GetError());
    check_video_and_text(argv[1]);
    check_png(argv[2]);
    check_mpg123(argv[3]);
    if (start_mixer(argv[3], play)) {
#ifdef __EMSCRIPTEN__
        emscripten_set_main_loop(frame, 0, 1);
#else
        while (poll_mixer()) SDL_Delay(10);
        finish_mixer();
#endif
    }
    return finish();
}
