// murkwane-autoplay: finds a winning run for one seed by trying flings and walks through
// the real simulation, going back to saved frames when a line of play leads nowhere,
// and writes the run as an input script.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/error.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"
#include "replay/autoplay.h"
#include "replay/runner.h"

namespace mw {
namespace {

// Returns 2 so that main can end with its result: 2 means the command line cannot be used, 1 that
// the search, the replay or the writing failed.
int usage() {
    std::fprintf(stderr,
                 "usage: murkwane-autoplay --seed N --out FILE [--budget SECONDS]\n"
                 "                         [--intro FRAMES] [--tail FRAMES]\n");
    return 2;
}

// The whole text must be the number: "12x" stops after 2 of its 3 characters and is refused. By
// then value already holds 12, so a caller must not use it after a false.
template <typename T>
bool parse_number(const std::string& text, T& value) {
    try {
        std::size_t used = 0;
        if constexpr (std::is_floating_point_v<T>) {
            value = std::stod(text, &used);
        } else {
            // stoull would accept "-1" and wrap it round to 2^64-1, so a leading minus is turned
            // away first.
            if (text.empty() || text[0] == '-') return false;
            value = static_cast<T>(std::stoull(text, &used));
        }
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace
}  // namespace mw

int main(int argc, char** argv) {
    // Optional, because 0 is a seed like any other and cannot stand for one that was not given.
    std::optional<std::uint64_t> seed;
    std::string out;
    double budget = 55.0;
    unsigned intro = 45;
    unsigned tail = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        // An option that comes last without its value matches no branch below and ends in the
        // usage text, as an unknown one does.
        bool ok = has_value;
        if (arg == "--seed" && has_value) {
            std::uint64_t value = 0;
            ok = mw::parse_number(argv[++i], value);
            seed = value;
        } else if (arg == "--out" && has_value) {
            out = argv[++i];
        } else if (arg == "--budget" && has_value) {
            const std::string text = argv[++i];
            if (!mw::parse_number(text, budget) || !mw::autoplay_budget_allowed(budget)) {
                std::fprintf(stderr,
                             "murkwane-autoplay: --budget must be a number of seconds above 0 and at "
                             "most %.0f (a week), not '%s'\n",
                             mw::MAX_AUTOPLAY_BUDGET_SECONDS, text.c_str());
                return 2;
            }
        } else if (arg == "--intro" && has_value) {
            ok = mw::parse_number(argv[++i], intro) && intro <= 600;
        } else if (arg == "--tail" && has_value) {
            ok = mw::parse_number(argv[++i], tail) && tail <= 600;
        } else {
            ok = false;
        }
        if (!ok) return mw::usage();
    }
    if (!seed || out.empty()) return mw::usage();
    // Better to hear of a wrong path now than after the search.
    const std::filesystem::path out_dir = std::filesystem::absolute(out).parent_path();
    // The path was made absolute first: a bare "run.txt" has an empty parent, which would fail
    // this test even though the current directory exists.
    if (!std::filesystem::is_directory(out_dir)) {
        std::fprintf(stderr, "murkwane-autoplay: no directory %s to write into\n",
                     out_dir.string().c_str());
        return 2;
    }

    mw::set_environment("SDL_VIDEODRIVER", "dummy", false);
    mw::set_environment("SDL_AUDIODRIVER", "dummy", false);

    try {
        const auto start = std::chrono::steady_clock::now();
        mw::InputScript script;
        long long simulated = 0;
        bool found = false;
        {
            // The player lives only in this block, so the script and the counts go to variables
            // that outlast it.
            mw::Autoplayer player(*seed, budget);
            found = player.solve(static_cast<int>(intro));
            simulated = player.frames_simulated();
            if (found) script = player.script(tail);
        }
        // Only once the searching games are gone, their sound devices closed: shutting the
        // platform down under an open device races its keeper for the device's thread.
        if (!found) {
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // solve gives no reason for failing, so the time decides: with a budget of 55, 55.2 s
            // spent reads as out of time and 12.0 s as every line tried.
            std::printf("no win found for seed %llu: searched %lld frames in %.1f s%s\n",
                        static_cast<unsigned long long>(*seed), simulated, spent,
                        spent >= budget ? ", out of time" : ", every line tried");
            mw::platform_shutdown();
            return 1;
        }
        // Measured before the replay below, so the time reported is the search's alone.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        // The proof: the script from a fresh game, exactly as the replay tool runs it.
        const mw::RunReport report = mw::run_script(script);
        // The first attempt to end must be the win: a script that dies, restarts and wins later is
        // refused. The final state is checked as well, since the tail frames run after the win and
        // must leave it standing.
        const bool won = !report.ends.empty() && report.ends.front().state == mw::GameState::won;
        if (!won || report.final_state != mw::GameState::won) {
            std::printf("the script found for seed %llu does not win when replayed\n",
                        static_cast<unsigned long long>(*seed));
            mw::platform_shutdown();
            return 1;
        }
        // Written only once the replay has won, so a failed proof leaves the file at this path as
        // it was.
        mw::save_script(out, script);
        std::printf("won at frame %lld; searched %lld frames in %.1f s; wrote %s\n",
                    report.ends.front().frame, simulated, seconds, out.c_str());
        mw::platform_shutdown();
        return 0;
    } catch (const mw::ScriptError& error) {
        std::fprintf(stderr, "murkwane-autoplay: %s\n", error.what());
    } catch (const mw::PlatformError& error) {
        std::fprintf(stderr, "murkwane-autoplay: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murkwane-autoplay: %s\n", error.what());
    }
    return 1;
}
