// murkwane-replay: runs the real game headless on an input script and reports how the
// run went: possessions, the end of each attempt, and state hashes to compare runs by.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"
#include "replay/runner.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: murkwane-replay [--draw] [--frames DIR] SCRIPT\n"
                 "  --draw        run the rendering pass in every frame\n"
                 "  --frames DIR  draw every frame and save it as DIR/frame-NNNNN.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    mw::RunOptions options;
    std::string script_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--draw") {
            options.draw = true;
        } else if (arg == "--frames" && i + 1 < argc) {
            options.frames_dir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (script_path.empty()) {
            script_path = arg;
        } else {
            return usage();
        }
    }
    if (script_path.empty()) return usage();

    // Headless unless the caller chose a driver.
    mw::set_environment("SDL_VIDEODRIVER", "dummy", false);
    mw::set_environment("SDL_AUDIODRIVER", "dummy", false);

    try {
        const mw::InputScript script = mw::load_script(script_path);
        if (!options.frames_dir.empty())
            options.frames_dir = std::filesystem::absolute(options.frames_dir).string();
        // Like the game, find the pictures beside the executable, so saved frames look
        // like the game; the simulation does not depend on them.
        mw::set_working_directory_to_executable();

        options.log = &std::cout;
        mw::run_script(script, options);
        std::cout.flush();
        mw::platform_shutdown();
        return 0;
    } catch (const mw::ScriptError& error) {
        std::fprintf(stderr, "murkwane-replay: %s\n", error.what());
        return 2;
    } catch (const mw::PlatformError& error) {
        std::fprintf(stderr, "murkwane-replay: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murkwane-replay: %s\n", error.what());
        return 1;
    }
}
