// The process on Windows: a GUI program, started from the desktop with no console.
#include <SDL.h>
#include <windows.h>

#include <cstdio>

#include "platform/process.h"

namespace mw {

void prepare_standard_streams() {
    // Nor does Windows show a dialog of its own for a drive that is not ready: the game
    // treats what it cannot read as missing.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Started from a console or with its output sent to a file, the game has the handles it
    // was given; otherwise its lines go nowhere, and no library's write can fail on them.
    struct Stream {
        DWORD id;
        FILE* file;
        const char* mode;
    };
    for (const Stream& s : {Stream{STD_INPUT_HANDLE, stdin, "r"}, Stream{STD_OUTPUT_HANDLE, stdout, "w"},
                            Stream{STD_ERROR_HANDLE, stderr, "w"}}) {
        const HANDLE handle = GetStdHandle(s.id);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || _fileno(s.file) < 0) {
            (void)std::freopen("NUL", s.mode, s.file);
        }
    }
}

void report_fatal_error(const std::string& line) {
    std::fprintf(stderr, "murkwane: %s\n", line.c_str());
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Murkwane", line.c_str(), nullptr);
}

}  // namespace mw
