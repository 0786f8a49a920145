#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <streambuf>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "replay/autoplay.h"
#include "replay/runner.h"
#include "platform/error.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"
#include "replay/snapshot.h"
#include "support/fixtures.h"

namespace mw {
namespace {

const std::string DATA_DIR = MURKWANE_TEST_DATA_DIR;

// What the replay tool printed for the stored run when it was recorded.
struct Expected {
    std::vector<std::pair<long long, std::string>> hashes;
    std::vector<std::string> possessions;  // "I at frame F"
    std::vector<std::string> ends;         // "won at frame F"
    std::string final_line;
};

Expected load_expected(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    Expected expected;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "hash") {
            long long frame = 0;
            std::string hash;
            words >> frame >> hash;
            expected.hashes.emplace_back(frame, hash);
        } else if (word == "possessed") {
            expected.possessions.push_back(line.substr(word.size() + 1));
        } else if (word == "won" || word == "dead") {
            expected.ends.push_back(line);
        } else if (word == "final") {
            expected.final_line = line;
        }
    }
    return expected;
}

std::vector<std::string> possession_lines(const RunReport& report) {
    std::vector<std::string> lines;
    for (const Possession& p : report.possessions)
        lines.push_back(std::to_string(p.scientist) + " at frame " + std::to_string(p.frame));
    return lines;
}

std::vector<std::string> end_lines(const RunReport& report) {
    std::vector<std::string> lines;
    for (const AttemptEnd& e : report.ends)
        lines.push_back(state_name(e.state) + " at frame " + std::to_string(e.frame));
    return lines;
}

// The first recorded hash the run misses names where the simulation changed.
void expect_same_run(const RunReport& report, const Expected& expected) {
    ASSERT_FALSE(expected.hashes.empty());
    long long last_good = 0;
    for (std::size_t i = 0; i < expected.hashes.size(); ++i) {
        const auto& [frame, hash] = expected.hashes[i];
        const bool matches = i < report.hashes.size() && report.hashes[i].first == frame &&
                             hash_text(report.hashes[i].second) == hash;
        if (!matches) {
            ADD_FAILURE() << "the run diverges from the recorded one by frame " << frame
                          << " (it still matched at frame " << last_good << ")";
            break;
        }
        last_good = frame;
    }
    EXPECT_EQ(report.hashes.size(), expected.hashes.size());
    EXPECT_EQ(possession_lines(report), expected.possessions);
    EXPECT_EQ(end_lines(report), expected.ends);
    EXPECT_EQ("final " + state_name(report.final_state) + " after " +
                  std::to_string(report.frames) + " frames",
              expected.final_line);
}

class Replay : public test::TempDirTest {};

TEST_F(Replay, StoredWinningRunStillWinsFrameForFrame) {
    const InputScript script = load_script(DATA_DIR + "/winning-run.txt");
    const Expected expected = load_expected(DATA_DIR + "/winning-run.expected");
    ASSERT_EQ(expected.ends.size(), 1u);
    ASSERT_EQ(expected.ends.front().rfind("won at frame ", 0), 0u);

    const RunReport report = run_script(script);
    expect_same_run(report, expected);
    EXPECT_EQ(report.final_state, GameState::won);
}

// Drawing must never feed back into play: the drawn run hashes like the undrawn one.
TEST_F(Replay, DrawingDoesNotChangeTheRun) {
    const InputScript script = load_script(DATA_DIR + "/winning-run.txt");
    RunOptions draw;
    draw.draw = true;
    EXPECT_EQ(run_script(script, draw).hashes, run_script(script).hashes);
}

// The search is repeatable: for the stored run's seed it finds that very run again, with
// the same opening and the same quiet frames after the win.
TEST_F(Replay, TheAutoplayerFindsTheStoredWinningRunAgain) {
    const InputScript stored = load_script(DATA_DIR + "/winning-run.txt");
    InputScript found;
    {
        // The budget only guards against a search that never ends: it takes seconds.
        Autoplayer player(stored.seed, 600.0);
        ASSERT_TRUE(player.solve(45));
        found = player.script(120);
    }
    EXPECT_EQ(found.seed, stored.seed);
    EXPECT_EQ(found.frame_count(), stored.frame_count());
    ASSERT_EQ(found.runs.size(), stored.runs.size());
    for (std::size_t i = 0; i < found.runs.size(); ++i) {
        EXPECT_EQ(found.runs[i].count, stored.runs[i].count) << "run " << i;
        EXPECT_TRUE(found.runs[i].input == stored.runs[i].input) << "run " << i;
    }
}

TEST_F(Replay, SavesEveryFrameAsTheWindowShowsIt) {
    InputScript script;
    script.seed = 3;
    script.append(FrameInput{}, 2);
    script.append(FrameInput{{0, 0}, false, false, {{Event::Type::key_down, Key::space}}});
    RunOptions options;
    options.frames_dir = "out/frames";
    run_script(script, options);
    for (const char* name : {"frame-00001.png", "frame-00002.png", "frame-00003.png"}) {
        const Image frame = image_load(std::string("out/frames/") + name, false);
        EXPECT_EQ(frame.width(), 1280);
        EXPECT_EQ(frame.height(), 720);
    }
    EXPECT_FALSE(std::filesystem::exists("out/frames/frame-00004.png"));
    // The story screen, then the laboratory: the two differ.
    const Image story = image_load("out/frames/frame-00002.png", false);
    const Image play = image_load("out/frames/frame-00003.png", false);
    bool differs = false;
    for (int y = 0; y < 720 && !differs; y += 8)
        for (int x = 0; x < 1280 && !differs; x += 8) differs = story.pixel(x, y) != play.pixel(x, y);
    EXPECT_TRUE(differs);
}

FrameInput frame_at(int x, int y, std::vector<Event> events = {}, bool a = false,
                    bool d = false) {
    FrameInput input;
    input.pointer = {x, y};
    input.held_a = a;
    input.held_d = d;
    input.events = std::move(events);
    return input;
}

const Event SPACE{Event::Type::key_down, Key::space};
const Event PRESS{Event::Type::mouse_down, Key::other};
const Event RELEASE{Event::Type::mouse_up, Key::other};
const Event R{Event::Type::key_down, Key::r};

// A pause is input like any other: the stored run with a minute's pause in the middle of
// play (muted, the focus lost, the pointer pressed and let go meanwhile) plays the same
// run a minute of frames later, every hash before the win the same as a minute earlier.
TEST_F(Replay, APauseInTheMiddleOfPlayDelaysTheRunAndChangesNothingElse) {
    const InputScript stored = load_script(DATA_DIR + "/winning-run.txt");
    const RunReport plain = run_script(stored);
    ASSERT_EQ(plain.ends.size(), 1u);
    const long long won_at = plain.ends.front().frame;

    // The pause comes before frame `at`, in play, just past a minute's mark: `delay`
    // frames that play nothing, the first of them the one that pauses, then frame `at`
    // itself, resumed first.
    constexpr long long at = 601;
    constexpr long long delay = 60;
    ASSERT_LT(at, won_at);
    const Event escape{Event::Type::key_down, Key::escape};
    const Event mute{Event::Type::key_down, Key::m};
    const Event focus_lost{Event::Type::focus_lost, Key::other};
    const Event resume{Event::Type::key_down, Key::p};
    InputScript paused;
    paused.seed = stored.seed;
    long long frame = 0;
    for (const ScriptRun& run : stored.runs) {
        for (long long i = 0; i < run.count; ++i) {
            if (++frame == at) {
                FrameInput still = run.input;
                still.events = {escape, mute};
                paused.append(still);
                still.events = {PRESS, focus_lost};
                paused.append(still);
                still.events = {};
                paused.append(still, delay - 3);
                still.events = {RELEASE, mute};
                paused.append(still);
                FrameInput going_on = run.input;
                going_on.events.insert(going_on.events.begin(), resume);
                paused.append(going_on);
            } else {
                paused.append(run.input);
            }
        }
    }
    // Written out and read back, as the replay tool would take it.
    std::stringstream text;
    write_script(text, paused);
    for (const char* word : {"key:escape", "key:m", "focus-lost", "key:p"})
        EXPECT_NE(text.str().find(word), std::string::npos) << word;
    const RunReport delayed = run_script(parse_script(text));

    std::map<long long, std::uint64_t> hashes(delayed.hashes.begin(), delayed.hashes.end());
    for (const auto& [f, hash] : plain.hashes) {
        if (f >= won_at) break;
        EXPECT_EQ(hashes[f < at ? f : f + delay], hash) << "frame " << f;
    }
    ASSERT_EQ(delayed.possessions.size(), plain.possessions.size());
    for (std::size_t i = 0; i < plain.possessions.size(); ++i) {
        const Possession& p = plain.possessions[i];
        EXPECT_EQ(delayed.possessions[i].scientist, p.scientist);
        EXPECT_EQ(delayed.possessions[i].frame, p.frame < at ? p.frame : p.frame + delay);
    }
    ASSERT_EQ(delayed.ends.size(), 1u);
    EXPECT_EQ(delayed.ends.front().state, GameState::won);
    EXPECT_EQ(delayed.ends.front().frame, won_at + delay);
}

TEST_F(Replay, SameSeedSameRunAndTheSeedReachesTheScientists) {
    InputScript script;
    script.seed = 42;
    script.append(frame_at(200, 570, {SPACE}));
    script.append(frame_at(90, 650), 10);
    script.append(frame_at(90, 650, {PRESS, RELEASE}));
    script.append(frame_at(90, 650), 200);

    const RunReport first = run_script(script);
    const RunReport second = run_script(script);
    EXPECT_EQ(first.hashes, second.hashes);

    script.seed = 43;
    const RunReport other = run_script(script);
    EXPECT_NE(other.hashes.front().second, first.hashes.front().second);
}

// Runners share nothing: two made side by side and stepped alternately, frame by frame,
// each play their own script exactly as they would alone. The second script restarts
// often, so both games draw from their random sources while the other runs.
TEST_F(Replay, TwoRunnersSteppedAlternatelyEachPlayAsAlone) {
    const InputScript stored = load_script(DATA_DIR + "/winning-run.txt");
    const Expected stored_expected = load_expected(DATA_DIR + "/winning-run.expected");
    InputScript other;
    other.seed = 42;
    other.append(frame_at(200, 570, {SPACE}));
    for (int i = 0; i < 6; ++i) {
        // A lob onto the first scientist's head, then a walk one way or the other.
        other.append(frame_at(90, 650), 10);
        other.append(frame_at(90, 650, {PRESS}));
        other.append(frame_at(104, 690, {RELEASE}));
        other.append(frame_at(104, 690, {}, i % 2 == 0, i % 2 == 1), 60);
        other.append(frame_at(90, 650, {R}));
    }
    const RunReport other_alone = run_script(other);

    const auto frames_of = [](const InputScript& script) {
        std::vector<FrameInput> frames;
        for (const ScriptRun& run : script.runs)
            frames.insert(frames.end(), static_cast<std::size_t>(run.count), run.input);
        return frames;
    };
    struct Side {
        std::vector<FrameInput> frames;
        ScriptRunner runner;
        std::map<long long, std::uint64_t> hashes;  // after every frame
    };
    Side sides[] = {{frames_of(stored), ScriptRunner(stored.seed), {}},
                    {frames_of(other), ScriptRunner(other.seed), {}}};
    const std::size_t longest = std::max(sides[0].frames.size(), sides[1].frames.size());
    for (std::size_t f = 0; f < longest; ++f) {
        for (Side& side : sides) {
            if (f >= side.frames.size()) continue;
            // Every tenth frame drawn, so the two windows are in use together as well.
            ASSERT_TRUE(side.runner.step(side.frames[f], f % 10 == 0));
            side.hashes[side.runner.frames_run()] = side.runner.hash();
        }
    }

    // What run_script would report for each: a hash every HASH_INTERVAL frames and the last.
    const auto report_of = [](Side& side) {
        RunReport report;
        report.frames = side.runner.frames_run();
        report.final_state = side.runner.game().state();
        report.possessions = side.runner.possessions();
        report.ends = side.runner.ends();
        for (const auto& [frame, hash] : side.hashes) {
            if (frame % HASH_INTERVAL == 0 || frame == report.frames)
                report.hashes.emplace_back(frame, hash);
        }
        return report;
    };
    const RunReport stored_together = report_of(sides[0]);
    const RunReport other_together = report_of(sides[1]);
    expect_same_run(stored_together, stored_expected);
    EXPECT_EQ(other_together.hashes, other_alone.hashes);
    EXPECT_EQ(possession_lines(other_together), possession_lines(other_alone));
    EXPECT_EQ(end_lines(other_together), end_lines(other_alone));
    EXPECT_EQ(other_together.final_state, other_alone.final_state);
    // The second script really played: every attempt took a host.
    EXPECT_EQ(other_alone.possessions.size(), 6u);
}

// A snapshot brings back every field, the list's membership and which scientist is which,
// so play from it goes on exactly as it did the first time; the attempt it brings back is
// a copy that keeps nothing of the one it replaces.
TEST_F(Replay, SnapshotRestoresTheSimulationExactly) {
    ScriptRunner runner(7);
    runner.step(frame_at(200, 570, {SPACE}));
    for (int i = 0; i < 10; ++i) runner.step(frame_at(90, 650));
    runner.step(frame_at(90, 650, {PRESS}));
    const ScriptRunner::Snapshot saved = runner.save();
    const std::uint64_t saved_hash = runner.hash();
    const std::vector<NPC> saved_npcs = runner.game().attempt().npcs;

    auto play_on = [&] {
        std::vector<std::uint64_t> hashes;
        // A lob onto the first scientist's head, then a few steps of the host.
        runner.step(frame_at(104, 690, {RELEASE}));
        for (int i = 0; i < 150; ++i) {
            runner.step(frame_at(104, 690, {}, false, i % 3 == 0));
            hashes.push_back(runner.hash());
        }
        return hashes;
    };
    const std::vector<std::uint64_t> first = play_on();
    ASSERT_FALSE(runner.possessions().empty()) << "the fling should have taken a scientist";

    // Disturb everything a search could: cull a scientist, spend a host, move the mask.
    Game& game = runner.game();
    game.attempt().npcs.erase(game.attempt().npcs.begin() + 2);
    game.attempt().npcs.front().was_used = true;
    game.attempt().npcs.front().rect.x += 33;
    game.attempt().mask.possessed_npc = game.attempt().npcs.back().id;
    game.attempt().mask.air_timer = 3.0;
    game.attempt().camera_x = 5000.0;
    game.set_state(GameState::dead);

    const std::vector<NPC> disturbed = game.attempt().npcs;
    runner.restore(saved);
    EXPECT_EQ(runner.hash(), saved_hash);
    EXPECT_TRUE(take_snapshot(game) == saved.game);
    ASSERT_EQ(game.attempt().npcs.size(), saved_npcs.size());
    EXPECT_EQ(game.attempt().npcs, saved_npcs);
    EXPECT_NE(game.attempt().npcs, disturbed);
    EXPECT_EQ(game.attempt().target, game.attempt().npcs.back().id);
    // It sounds through this game's own sound manager.
    EXPECT_EQ(game.attempt().mask.sounds, &game.sounds());
    EXPECT_TRUE(runner.possessions().empty());
    EXPECT_EQ(runner.frames_run(), saved.frame);
    EXPECT_EQ(play_on(), first);
}

TEST_F(Replay, ReportsEveryAttemptsEndAndHashesEveryMinuteOfFrames) {
    InputScript script;
    script.seed = 1;
    script.append(frame_at(200, 570, {SPACE}));
    script.append(frame_at(200, 570), 240);  // the mask dries out on the floor
    script.append(frame_at(200, 570, {R}));
    script.append(frame_at(200, 570), 5);
    const RunReport report = run_script(script);
    ASSERT_EQ(report.ends.size(), 1u);
    EXPECT_EQ(report.ends[0].state, GameState::dead);
    // Play starts within frame 1, so the 210th update without a host is in frame 210.
    EXPECT_EQ(report.ends[0].frame, 210);
    EXPECT_EQ(report.final_state, GameState::playing);
    EXPECT_EQ(report.frames, 247);
    EXPECT_EQ(report.hashes.back().first, 247);
    EXPECT_EQ(report.hashes.front().first, 60);
}

TEST_F(Replay, AQuitEventEndsTheRun) {
    InputScript script;
    script.append(frame_at(0, 0), 3);
    script.append(frame_at(0, 0, {Event{Event::Type::quit, Key::other}}));
    script.append(frame_at(0, 0), 100);
    const RunReport report = run_script(script);
    EXPECT_TRUE(report.quit);
    EXPECT_EQ(report.frames, 4);
    EXPECT_EQ(report.final_state, GameState::story);
}

// A frame's events, in the game, are what SDL's queue held: no script frame holds more.
TEST_F(Replay, AFrameHoldsAsManyEventsAsTheEventQueueTakesAndNoMore) {
    // What the queue really takes, pushed one by one as the system pushes them.
    platform_init();
    std::vector<Event> drained;
    events_poll(drained);
    for (std::size_t i = 0; i < MAX_FRAME_EVENTS; ++i) push_event({Event::Type::key_down, Key::other});
    EXPECT_THROW(push_event({Event::Type::key_down, Key::other}), PlatformError);
    events_poll(drained);
    EXPECT_EQ(drained.size(), MAX_FRAME_EVENTS);

    const auto frame_line = [](std::size_t events) {
        std::string line = "1 0,0 -";
        for (std::size_t i = 1; i < events; ++i) line += " key:other";
        return line + " key:space\n";
    };
    const std::string head = "murkwane-script 1\nseed 1\n1 0,0 -\n";
    std::istringstream at_bound(head + frame_line(MAX_FRAME_EVENTS));
    const InputScript script = parse_script(at_bound);
    ASSERT_EQ(script.runs.back().input.events.size(), MAX_FRAME_EVENTS);
    // Every one reaches the game: the last starts play.
    EXPECT_EQ(run_script(script).final_state, GameState::playing);

    std::istringstream above(head + frame_line(MAX_FRAME_EVENTS + 1));
    try {
        parse_script(above);
        ADD_FAILURE() << "a frame of " << MAX_FRAME_EVENTS + 1 << " events was accepted";
    } catch (const ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("line 4: a frame holds at most 65535 events"), std::string::npos)
            << error.what();
    }
}

// Lines made as they are read, so that millions cost no memory: a header, a seed, blank
// lines up to `lines` in all, the last one a frame.
class GeneratedScript final : public std::streambuf {
public:
    explicit GeneratedScript(std::uint64_t lines)
        : head_("murkwane-script 1\nseed 1\n"), blanks_(lines - 3), tail_("1 0,0 -\n"), buffer_(1 << 16, '\n') {
        setg(head_.data(), head_.data(), head_.data() + head_.size());
    }

protected:
    int_type underflow() override {
        if (blanks_ > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blanks_, buffer_.size()));
            blanks_ -= n;
            setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        } else if (!tail_done_) {
            tail_done_ = true;
            setg(tail_.data(), tail_.data(), tail_.data() + tail_.size());
        } else {
            return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string head_;
    std::uint64_t blanks_;
    std::string tail_;
    bool tail_done_ = false;
    std::vector<char> buffer_;
};

// An endless stream of blank lines is refused once it passes the most lines a script
// may have, rather than read for ever; its line numbers hold right to there.
TEST(ScriptFormat, AScriptMayHaveAtMostSoManyLines) {
    {
        GeneratedScript lines(MAX_SCRIPT_LINES);
        std::istream in(&lines);
        EXPECT_EQ(parse_script(in).frame_count(), 1);
    }
    GeneratedScript lines(MAX_SCRIPT_LINES + 1);
    std::istream in(&lines);
    try {
        parse_script(in);
        ADD_FAILURE() << "a script of " << MAX_SCRIPT_LINES + 1 << " lines was accepted";
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "line 20000001: the script runs past 20000000 lines");
    }
}

// The autoplayer's budget is a time it can wait for: a number of seconds above 0 and at
// most a week. Anything else is refused before any search, saying why.
TEST(Autoplay, RefusesABudgetItCannotHonour) {
    struct Case {
        std::string budget;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"inf", 2, "--budget must be"},  {"-inf", 2, "--budget must be"},   {"nan", 2, "--budget must be"},
        {"0", 2, "--budget must be"},    {"-1", 2, "--budget must be"},     {"1e999", 2, "--budget must be"},
        {"604801", 2, "--budget must be"}, {"10s", 2, "--budget must be"},  {"''", 2, "--budget must be"},
        {"abc", 2, "--budget must be"},
        // Honoured: far too short to win, it runs out of time, not out of lines to try.
        {"0.001", 1, "out of time"},
    };
    const std::string out = (std::filesystem::temp_directory_path() / "murkwane-budget-test.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE("--budget " + c.budget);
        const std::string command = std::string("'") + MURKWANE_AUTOPLAY + "' --seed 1 --out '" + out +
                                    "' --budget " + c.budget + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ScriptFormat, WritesRunsAndReadsThemBack) {
    InputScript script;
    script.seed = 18446744073709551615ULL;
    script.append(frame_at(640, 360), 45);
    script.append(frame_at(640, 360, {SPACE}));
    script.append(frame_at(640, 360), 3);
    script.append(frame_at(-5, 719, {PRESS, RELEASE}, true, true));
    script.append(frame_at(12, 34, {R, {Event::Type::key_down, Key::a},
                                    {Event::Type::key_down, Key::d},
                                    {Event::Type::key_down, Key::other}}, false, true), 2);
    script.append(frame_at(12, 34, {{Event::Type::key_down, Key::escape},
                                    {Event::Type::key_down, Key::p},
                                    {Event::Type::key_down, Key::m},
                                    {Event::Type::key_down, Key::start},
                                    {Event::Type::focus_lost, Key::other}}));
    script.append(frame_at(12, 34, {{Event::Type::quit, Key::other}}));
    ASSERT_EQ(script.runs.size(), 7u);
    EXPECT_EQ(script.frame_count(), 54);

    std::stringstream text;
    write_script(text, script);
    const std::string written = text.str();
    EXPECT_NE(written.find("45        640,360    -"), std::string::npos) << written;
    EXPECT_NE(written.find("press  release"), std::string::npos) << written;
    EXPECT_NE(written.find("key:escape  key:p  key:m  pad:start  focus-lost"), std::string::npos)
        << written;

    const InputScript back = parse_script(text);
    EXPECT_EQ(back.seed, script.seed);
    ASSERT_EQ(back.runs.size(), script.runs.size());
    for (std::size_t i = 0; i < back.runs.size(); ++i) {
        EXPECT_EQ(back.runs[i].count, script.runs[i].count) << i;
        EXPECT_TRUE(back.runs[i].input == script.runs[i].input) << i;
    }
}

TEST(ScriptFormat, AcceptsCommentsBlankLinesAndMergesEqualLines) {
    std::istringstream text(
        "# a hand-written run\n"
        "\n"
        "murkwane-script 1   # version\n"
        "seed 9\n"
        "2 10,20 da\n"
        "3 10,20 ad\n");
    const InputScript script = parse_script(text);
    ASSERT_EQ(script.runs.size(), 1u);
    EXPECT_EQ(script.runs[0].count, 5);
    EXPECT_TRUE(script.runs[0].input.held_a && script.runs[0].input.held_d);
}

TEST(ScriptFormat, RejectsBadScriptsNamingTheLine) {
    const std::string head = "murkwane-script 1\nseed 1\n";
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "empty script"},
        {"seed 1\n", "line 1: a script begins with"},
        {"murkwane-script 2\nseed 1\n", "line 1: version 2"},
        {"murkwane-script 1\n1 0,0 -\n", "line 2: the seed must come before"},
        {"murkwane-script 1\n", "no seed"},
        {head + "seed 2\n", "line 3: the seed is given twice"},
        {"murkwane-script 1\nseed -1\n", "line 2: seed must be"},
        {"murkwane-script 1\nseed 18446744073709551616\n", "line 2: seed must be"},
        {head + "1 0,0\n", "line 3: a frame line is"},
        {head + "0 0,0 -\n", "line 3: frame count"},
        {head + "x 0,0 -\n", "line 3: frame count"},
        {head + "1 0;0 -\n", "line 3: pointer"},
        {head + "1 0,99999999999 -\n", "line 3: pointer"},
        {head + "1 0,0 w\n", "line 3: held keys"},
        {head + "1 0,0 aa\n", "line 3: held keys"},
        {head + "1 0,0 - key:q\n", "line 3: unknown event 'key:q'"},
        {head + "9000000 0,0 -\n2000000 0,0 -\n", "line 4: the script runs past 10000000"},
    };
    for (const Case& c : cases) {
        std::istringstream text(c.text);
        try {
            parse_script(text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScriptError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what();
        }
    }
}

TEST(ScriptFormat, AMissingFileIsAScriptError) {
    EXPECT_THROW(load_script("/nonexistent/run.txt"), ScriptError);
}

}  // namespace
}  // namespace mw
