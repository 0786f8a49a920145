/*
 * Drives a game one frame at a time from given input and notes what happened. The constructor
 * gives the game functions that read the runner's own frame count and current input, so a step
 * stores the input, runs a frame and compares the game before and after it. Saving and restoring
 * carry these notes along with the game. A whole script is played through one runner, with news
 * and hashes gathered into a report and logged on request.
 */
#include "replay/runner.h"

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <utility>

#include "core/constants.h"
#include "platform/image.h"
#include "platform/testing/hooks.h"

namespace mw {

std::string state_name(std::optional<GameState> state) {
    if (!state) return "none";
    switch (*state) {
        case GameState::story: return "story";
        case GameState::playing: return "playing";
        case GameState::dead: return "dead";
        case GameState::won: return "won";
    }
    return "unknown";
}

// Sixteen hex digits, padded with zeros, and one char for the closing null: 255 becomes
// 00000000000000ff.
std::string hash_text(std::uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The functions below capture this and read frame_ and input_ at each call, so the runner has to
// stay at one address while its game lives.
ScriptRunner::ScriptRunner(std::uint64_t seed) {
    GameSeams seams;
    // Whole milliseconds, counted from the frame number, so no rounding piles up.
    seams.ticks = [this] {
        // Multiplied before dividing: at 60 frames a second frame_ values 1, 2 and 3 give 1016,
        // 1033 and 1050, where adding a rounded 16 each time would give 1048 by the third.
        return REPLAY_START_TICKS_MS + static_cast<std::uint64_t>(frame_) * 1000 / FPS;
    };
    seams.key_held = [this](Key key) {
        return (key == Key::a && input_.held_a) || (key == Key::d && input_.held_d);
    };
    seams.pointer = [this] { return input_.pointer; };
    // A script holds no gamepad: a pad plugged into the machine aims nothing in a replay.
    seams.pad_aim = [] { return std::optional<Vector2>(); };
    // Handed straight to this game: the system's queue is shared by every game in the
    // process, and would give one runner's events (and any window's) to another.
    seams.events = [this](std::vector<Event>& out) { out = input_.events; };
    // Seeded before the game is made: building a level draws every scientist's sensor phase.
    seams.random.seed(seed);
    game_ = std::make_unique<Game>(std::move(seams));
}

bool ScriptRunner::step(const FrameInput& input, bool draw) {
    input_ = input;

    const std::optional<int> host_before = game_->attempt().mask.possessed_npc;
    const std::uint64_t attempts_before = game_->attempts_begun();
    const GameState state_before = game_->state();

    const bool running = game_->frame(draw);
    // Counted after the frame, so the first frame sees the clock at 1000 and its news is recorded
    // as frame 1.
    ++frame_;

    // A new attempt began in this frame: its scientists' ids name others than before, so
    // the same id held again is a new possession.
    const bool new_attempt = game_->attempts_begun() != attempts_before;
    const std::optional<int> host = game_->attempt().mask.possessed_npc;
    if (host && (host != host_before || new_attempt)) possessions_.push_back({*host, frame_});
    const GameState state = game_->state();
    const bool ended = state == GameState::dead || state == GameState::won;
    // An ended state can last many frames and is recorded only on entering it, or when a new
    // attempt began and ended within this one frame.
    if (ended && (state_before != state || new_attempt)) ends_.push_back({state, frame_});
    return running;
}

ScriptRunner::Snapshot ScriptRunner::save() const {
    return {take_snapshot(*game_), frame_, possessions_, ends_};
}

// frame_ goes back with the game because the clock is worked out from it. input_ is left alone, as
// step replaces it before the next frame.
void ScriptRunner::restore(const Snapshot& snapshot) {
    restore_snapshot(*game_, snapshot.game);
    frame_ = snapshot.frame;
    possessions_ = snapshot.possessions;
    ends_ = snapshot.ends;
}

RunReport run_script(const InputScript& script, const RunOptions& options) {
    const bool save_frames = !options.frames_dir.empty();
    if (save_frames) std::filesystem::create_directories(options.frames_dir);

    ScriptRunner runner(script.seed);
    RunReport report;
    std::size_t possessions_logged = 0;
    std::size_t ends_logged = 0;
    auto log_news = [&] {
        for (; possessions_logged < runner.possessions().size(); ++possessions_logged) {
            const Possession& p = runner.possessions()[possessions_logged];
            if (options.log)
                *options.log << "possessed " << p.scientist << " at frame " << p.frame << '\n';
        }
        for (; ends_logged < runner.ends().size(); ++ends_logged) {
            const AttemptEnd& e = runner.ends()[ends_logged];
            if (options.log) *options.log << state_name(e.state) << " at frame " << e.frame << '\n';
        }
    };

    for (const ScriptRun& run : script.runs) {
        for (long long i = 0; i < run.count && !report.quit; ++i) {
            report.quit = !runner.step(run.input, options.draw || save_frames);
            if (save_frames && !report.quit) {
                char name[32];
                // Five digits keep the names in frame order up to 99999; the longest long long
                // still fits, at 30 characters with the closing null.
                std::snprintf(name, sizeof name, "frame-%05lld.png", runner.frames_run());
                image_save_png(runner.game().screen(),
                               (std::filesystem::path(options.frames_dir) / name).string());
            }
            log_news();
            if (runner.frames_run() % HASH_INTERVAL == 0) {
                report.hashes.emplace_back(runner.frames_run(), runner.hash());
                if (options.log)
                    *options.log << "hash " << runner.frames_run() << ' '
                                 << hash_text(report.hashes.back().second) << '\n';
            }
        }
        if (report.quit) break;
    }

    report.frames = runner.frames_run();
    // The last frame gets a hash unless it just had one: 130 frames give hashes at 60, 120 and
    // 130, 120 frames only at 60 and 120, and an empty script one at 0.
    if (report.hashes.empty() || report.hashes.back().first != report.frames) {
        report.hashes.emplace_back(report.frames, runner.hash());
        if (options.log)
            *options.log << "hash " << report.frames << ' ' << hash_text(report.hashes.back().second)
                         << '\n';
    }
    report.final_state = runner.game().state();
    report.possessions = runner.possessions();
    report.ends = runner.ends();
    if (options.log) {
        *options.log << "final " << state_name(report.final_state) << " after " << report.frames
                     << " frames" << (report.quit ? " (quit)" : "") << '\n';
    }
    return report;
}

}  // namespace mw
