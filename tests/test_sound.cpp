#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "audio/sound_manager.h"
#include "hostile/bombs.h"
#include "platform/audio.h"
#include "platform/error.h"
#include "platform/testing/hooks.h"
#include "support/fixtures.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::GameTest;
using test::TempDirTest;

// tests/data holds tiny MP3s made once with lame from a synthesized sine:
//   sox -n -r 44100 -c 1 -b 16 jump.wav synth 0.2 sine 660 vol 0.6
//   lame -b 32 -m m --resample 44.1 --noreplaygain -t jump.wav jump.mp3
// (880 Hz for win, 220 Hz for game_over, 0.5 s of 440 Hz for the soundtrack).
void copy_fixture(const std::string& name) {
    fs::copy_file(fs::path(MURKWANE_TEST_DATA_DIR) / name, fs::current_path() / name);
}

const std::vector<std::string> ALL_FILES = {"jump.mp3", "win.mp3", "game_over.mp3",
                                            "game_soundtrack.mp3"};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Restores the audio driver the test run was started with.
class AudioDriverGuard {
public:
    AudioDriverGuard() {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) previous_ = old;
    }
    ~AudioDriverGuard() { setenv("SDL_AUDIODRIVER", previous_.c_str(), 1); }

private:
    std::string previous_ = "dummy";
};

class SoundManagerTest : public TempDirTest {
protected:
    AudioDriverGuard driver_guard;
};

// The console report, line by line: a line given as "prefix*" only has to start so,
// since the decoder's own message follows the prefix.
TEST_F(SoundManagerTest, ReportsEachFileOnItsOwnLineInTableOrder) {
    struct Case {
        const char* label;
        std::vector<std::string> fixtures;          // copied from tests/data
        std::vector<std::string> garbage;           // present but not MP3
        std::vector<std::string> expected_lines;
        std::vector<std::string> loaded_effects;
        bool music_loaded;
    };
    const Case cases[] = {
        {"all present", ALL_FILES, {},
         {"Loaded: jump.mp3", "Loaded: win.mp3", "Loaded: game_over.mp3"},
         {"game_over", "jump", "win"}, true},
        {"none present", {}, {},
         {"Warning: jump.mp3 missing.", "Warning: win.mp3 missing.",
          "Warning: game_over.mp3 missing."},
         {}, false},
        {"undecodable files", {"jump.mp3", "game_over.mp3"}, {"win.mp3", "game_soundtrack.mp3"},
         {"Loaded: jump.mp3", "Error loading win.mp3: *", "Loaded: game_over.mp3",
          "Music Error: *"},
         {"game_over", "jump"}, false},
        {"only the soundtrack", {"game_soundtrack.mp3"}, {},
         {"Warning: jump.mp3 missing.", "Warning: win.mp3 missing.",
          "Warning: game_over.mp3 missing."},
         {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove(entry);
        for (const std::string& name : c.fixtures) copy_fixture(name);
        for (const std::string& name : c.garbage) {
            test::write_file(name, "this is not a sound at all, only some words\n");
        }

        testing::internal::CaptureStdout();
        std::vector<std::string> effects;
        bool music_loaded = false;
        {
            SoundManager sounds;
            EXPECT_TRUE(sounds.enabled);
            for (const auto& [name, sound] : sounds.sounds) {
                effects.push_back(name);
                EXPECT_NE(sound.handle(), nullptr);
            }
            music_loaded = sounds.music_loaded;
        }
        const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());

        ASSERT_EQ(lines.size(), c.expected_lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& want = c.expected_lines[i];
            if (want.ends_with('*')) {
                const std::string prefix = want.substr(0, want.size() - 1);
                EXPECT_TRUE(lines[i].starts_with(prefix)) << lines[i];
                EXPECT_GT(lines[i].size(), prefix.size()) << "no message after " << prefix;
            } else {
                EXPECT_EQ(lines[i], want);
            }
        }
        EXPECT_EQ(effects, c.loaded_effects);
        EXPECT_EQ(music_loaded, c.music_loaded);
    }
}

// Sound files are bounded before they are decoded: an effect is read only when it is a
// regular file of at most 2 MB, kept only when it is MP3 by its contents and at most five
// seconds long; the soundtrack, streamed, only when it is a regular file with a length.
// Each refusal is one "Error loading" or "Music Error" line, as for a damaged file.
TEST_F(SoundManagerTest, FilesBeyondTheBoundsAreRefusedWithOneLine) {
    using namespace std::string_literals;
    const std::uint64_t GB = std::uint64_t{1} << 30;
    struct Case {
        const char* label;
        std::function<void(const std::string&)> place;
        std::string effect_line;  // the jump.mp3 line, after "jump.mp3"
        std::string music_line;   // the soundtrack's line, if any
    };
    auto bytes = [](std::string b) { return [b](const std::string& name) { test::write_file(name, b); }; };
    const Case cases[] = {
        {"four seconds of MP3", bytes(bombs::mp3_silence(4.0)), "Loaded: jump.mp3", ""},
        {"six seconds of MP3", bytes(bombs::mp3_silence(6.0)),
         "Error loading jump.mp3: longer than 5 seconds", ""},
        {"an hour of silence, 3.6 MB", bytes(bombs::mp3_silence(3600.0)),
         "Error loading jump.mp3: larger than 2 MB", ""},
        {"a MIDI note of eight hours", bytes(bombs::midi_long_note(8)),
         "Error loading jump.mp3: not an MP3 file", "Music Error: *"},
        {"a WAV at 1 Hz", bytes(bombs::wav(1, 1000)), "Error loading jump.mp3: not an MP3 file",
         "Music Error: *"},
        {"MPEG layer II", [](const std::string& name) {
             fs::copy_file(fs::path(MURKWANE_CORPUS_DIR) / "mp3" / "l2-nonstandard-test32-size.mp3", name);
         },
         "Error loading jump.mp3: not an MP3 file (MPEG layer 2)", ""},
        {"a sparse 4 GB file", [&](const std::string& name) { bombs::write_sparse(name, "", 4 * GB); },
         "Error loading jump.mp3: larger than 2 MB", "Music Error: *"},
        {"a sparse 100 GB file of MP3 frames",
         [&](const std::string& name) { bombs::write_sparse(name, bombs::mp3_silence(1.0), 100 * GB); },
         "Error loading jump.mp3: larger than 2 MB", ""},
        {"a tag claiming 256 MB", [&](const std::string& name) {
             bombs::write_sparse(name, "ID3\x04\0\0\x7f\x7f\x7f\x7f"s, 300u << 20);
         },
         "Error loading jump.mp3: larger than 2 MB", "Music Error: *"},
        {"a link to /proc/self/pagemap",
         [](const std::string& name) { fs::create_symlink("/proc/self/pagemap", name); },
         "Error loading jump.mp3: not an MP3 file", "Music Error: empty file: game_soundtrack.mp3"},
        {"a FIFO", [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); },
         "Warning: jump.mp3 missing.", ""},
        {"a directory", [](const std::string& name) { fs::create_directory(name); },
         "Warning: jump.mp3 missing.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove_all(entry);
        copy_fixture("win.mp3");
        copy_fixture("game_over.mp3");
        c.place("jump.mp3");
        c.place("game_soundtrack.mp3");

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool jump_loaded = false;
        bool music_loaded = false;
        {
            SoundManager sounds;
            jump_loaded = sounds.sounds.contains("jump");
            music_loaded = sounds.music_loaded;
        }
        const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        std::vector<std::string> want = {c.effect_line, "Loaded: win.mp3", "Loaded: game_over.mp3"};
        if (!c.music_line.empty()) want.push_back(c.music_line);
        ASSERT_EQ(lines.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (want[i].ends_with('*')) {
                EXPECT_TRUE(lines[i].starts_with(want[i].substr(0, want[i].size() - 1))) << lines[i];
                continue;
            }
            EXPECT_EQ(lines[i], want[i]);
        }
        EXPECT_EQ(jump_loaded, c.effect_line.starts_with("Loaded"));
        EXPECT_EQ(music_loaded, c.music_line.empty() && !c.effect_line.starts_with("Warning"));
    }
}

TEST_F(SoundManagerTest, WithoutADeviceItSaysSoOnceAndStaysSilent) {
    for (const std::string& name : ALL_FILES) copy_fixture(name);
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);

    testing::internal::CaptureStdout();
    SoundManager sounds;
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Audio Error: ")) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("Audio Error: ").size());
    EXPECT_FALSE(sounds.enabled);
    EXPECT_TRUE(sounds.sounds.empty());
    EXPECT_FALSE(sounds.music_loaded);

    // Requests are still seen, but nothing reaches the (absent) device.
    std::vector<std::string> requests;
    sounds.on_request = [&](const std::string& r) { requests.push_back(r); };
    sounds.play("jump");
    sounds.play_music();
    EXPECT_FALSE(music_busy());
    sounds.stop_music();
    EXPECT_EQ(requests, (std::vector<std::string>{"play:jump", "play_music", "stop_music"}));
}

TEST_F(SoundManagerTest, SoundtrackLoopsUntilStoppedAndIsNeverStartedTwice) {
    for (const std::string& name : ALL_FILES) copy_fixture(name);
    testing::internal::CaptureStdout();
    SoundManager sounds;
    testing::internal::GetCapturedStdout();
    std::vector<std::string> requests;
    sounds.on_request = [&](const std::string& r) { requests.push_back(r); };

    EXPECT_FALSE(music_busy());
    sounds.play_music();
    EXPECT_TRUE(music_busy());
    sounds.play_music();
    // The fixture is half a second long: it is still going because it loops.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(music_busy());
    sounds.play("jump");
    sounds.play("no such effect");
    sounds.stop_music();
    EXPECT_FALSE(music_busy());
    sounds.stop_music();  // nothing playing: no effect, no error
    EXPECT_EQ(requests, (std::vector<std::string>{"play_music", "play_music", "play:jump",
                                                  "play:no such effect", "stop_music",
                                                  "stop_music"}));
}

TEST(AudioPlatform, NullHandlesAreHarmless) {
    Sound sound;
    sound_set_volume(sound, 0.5);
    sound_play(sound);
    Music music;
    EXPECT_THROW(music_play(music, -1), PlatformError);
    EXPECT_FALSE(music_busy());
    music_stop();
    EXPECT_THROW(sound_load("no such file.mp3"), PlatformError);
    EXPECT_THROW(music_load("no such file.mp3"), PlatformError);
}

// Polls `condition` until it holds; a loaded machine may take a while.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A soundtrack long enough to tell a place in it from a new start: MP3 frames stand alone,
// so the half-second fixture repeated is one valid stream.
void write_long_soundtrack(int half_seconds) {
    std::ifstream in(fs::path(MURKWANE_TEST_DATA_DIR) / "game_soundtrack.mp3", std::ios::binary);
    const std::string half_second{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream out("game_soundtrack.mp3", std::ios::binary);
    for (int i = 0; i < half_seconds; ++i) out << half_second;
}

// The stream to the sound server is open only while something sounds or play runs: opened
// at start-up, closed once that is silent, opened for an effect and closed after it, kept
// open by play and by the soundtrack however long it plays.
TEST_F(SoundManagerTest, TheStreamIsOpenOnlyWhileSomethingSounds) {
    for (const std::string& name : ALL_FILES) copy_fixture(name);
    testing::internal::CaptureStdout();
    SoundManager sounds;
    testing::internal::GetCapturedStdout();
    auto closed = [] { return !audio_streaming(); };

    ASSERT_TRUE(eventually(closed)) << "open on a silent start";
    sounds.play("jump");
    EXPECT_TRUE(audio_streaming());
    ASSERT_TRUE(eventually(closed)) << "open after the effect ended";
    // Kept open through silence while play runs, and closed once it no longer does.
    sounds.set_in_play(true);
    EXPECT_TRUE(audio_streaming());
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(audio_streaming());
    sounds.set_in_play(false);
    ASSERT_TRUE(eventually(closed)) << "open after play ended";

    sounds.play_music();
    EXPECT_TRUE(audio_streaming());
    // Longer than the soundtrack and than the wait before closing: it loops, and stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(audio_streaming());
    EXPECT_TRUE(music_busy());
    sounds.stop_music();
    ASSERT_TRUE(eventually(closed)) << "open after the music stopped";
    EXPECT_FALSE(music_busy());
}

// Muted, away or paused, nothing streams: effects are dropped and the soundtrack keeps its place,
// to go on from there once neither holds it; one asked for while held starts then.
TEST_F(SoundManagerTest, HeldSoundStreamsNothingAndTheSoundtrackGoesOnFromItsPlace) {
    write_long_soundtrack(10);
    SoundManager sounds;
    ASSERT_TRUE(sounds.music_loaded);
    auto closed = [] { return !audio_streaming(); };

    sounds.play_music();
    ASSERT_TRUE(eventually([] { return music_position() > 0.3; }));
    sounds.set_muted(true);
    EXPECT_TRUE(sounds.muted());
    const double held_at = music_position();
    EXPECT_GT(held_at, 0.3);
    ASSERT_TRUE(eventually(closed)) << "streams while muted";
    sounds.set_away(true);
    sounds.set_paused(true);
    sounds.set_muted(false);  // still away and paused
    EXPECT_FALSE(sounds.muted());
    sounds.set_away(false);  // still paused
    sounds.play("jump");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(audio_streaming()) << "an effect was played while held";
    EXPECT_TRUE(music_busy());
    EXPECT_EQ(music_position(), held_at);

    sounds.set_paused(false);
    EXPECT_TRUE(audio_streaming());
    ASSERT_TRUE(eventually([&] { return music_position() > held_at + 0.2; }));
    EXPECT_LT(music_position(), held_at + 3.0) << "went on from elsewhere";

    // Stopped, then asked for while muted: it starts from its beginning on unmuting.
    sounds.stop_music();
    sounds.set_muted(true);
    sounds.play_music();
    EXPECT_TRUE(music_busy());
    ASSERT_TRUE(eventually(closed));
    EXPECT_EQ(music_position(), 0.0);
    sounds.set_muted(false);
    ASSERT_TRUE(eventually([] { return music_position() > 0.1; }));
    EXPECT_LT(music_position(), 3.0);
    EXPECT_TRUE(audio_streaming());
}

// A device that opened at start-up but cannot be opened again later is silence: no line,
// no error, requests still taken, and sound again once the device can be had.
TEST_F(SoundManagerTest, ADeviceThatCannotBeOpenedAgainIsSilence) {
    for (const std::string& name : ALL_FILES) copy_fixture(name);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        SoundManager sounds;
        ASSERT_TRUE(sounds.enabled);
        auto closed = [] { return !audio_streaming(); };
        ASSERT_TRUE(eventually(closed));

        setenv("SDL_DISKAUDIOFILE", (dir / "no such directory" / "out.raw").c_str(), 1);
        sounds.play("jump");
        ASSERT_TRUE(eventually(closed));
        sounds.play_music();
        EXPECT_TRUE(music_busy());  // asked for, though nothing is heard
        ASSERT_TRUE(eventually(closed));
        sounds.set_muted(true);
        sounds.set_muted(false);
        ASSERT_TRUE(eventually(closed));

        setenv("SDL_DISKAUDIOFILE", (dir / "again.raw").c_str(), 1);
        sounds.play("jump");
        EXPECT_TRUE(eventually([&] { return fs::exists(dir / "again.raw"); }));
        sounds.stop_music();
        ASSERT_TRUE(eventually(closed));
    }
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Loaded: jump.mp3\nLoaded: win.mp3\nLoaded: game_over.mp3\n");
    // The disk driver announces itself at every opening; nothing else may be said.
    for (const std::string& line : lines_of(testing::internal::GetCapturedStderr())) {
        EXPECT_TRUE(line.starts_with("CRITICAL: ")) << line;
    }
}

class GameSoundTest : public GameTest {
protected:
    AudioDriverGuard driver_guard;

    void start_quietly() {
        testing::internal::CaptureStdout();
        start();
        testing::internal::GetCapturedStdout();
    }
};

// The soundtrack follows the attempts: off on the story screen, on from the first
// attempt, left running by a restart in play, stopped by a death and back after it.
TEST_F(GameSoundTest, MusicFollowsTheAttempts) {
    copy_fixture("game_soundtrack.mp3");
    start_quietly();
    Game& g = *game;

    ASSERT_TRUE(frame_with({}));
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(music_busy());
    EXPECT_TRUE(eventually([] { return !audio_streaming(); })) << "streams on the story screen";

    ASSERT_TRUE(frame_with({key(Key::space)}));
    EXPECT_EQ(requests, (std::vector<std::string>{"play_music", "play_music"}));
    EXPECT_TRUE(music_busy());
    EXPECT_TRUE(audio_streaming());

    requests.clear();
    ASSERT_TRUE(frame_with({key(Key::r)}));
    EXPECT_EQ(requests, (std::vector<std::string>{"play_music"}));
    EXPECT_TRUE(music_busy());

    requests.clear();
    g.attempt().mask.air_timer = 1.0;  // runs out in this frame's update
    ASSERT_TRUE(frame_with({}));
    ASSERT_EQ(g.state(), GameState::dead);
    EXPECT_EQ(requests, (std::vector<std::string>{"stop_music", "play:game_over"}));
    EXPECT_FALSE(music_busy());
    EXPECT_TRUE(eventually([] { return !audio_streaming(); })) << "streams on a silent end screen";

    requests.clear();
    ASSERT_TRUE(frame_with({key(Key::r)}));
    EXPECT_EQ(requests, (std::vector<std::string>{"play_music"}));
    EXPECT_TRUE(music_busy());
}

// Play without a soundtrack is silent between jumps, but the stream stays open through
// those silences, so that no jump waits for it to open; muted, paused or on an end screen
// it closes.
TEST_F(GameSoundTest, PlayKeepsTheStreamOpenBetweenJumps) {
    copy_fixture("jump.mp3");
    start_quietly();
    Game& g = *game;
    auto closed = [] { return !audio_streaming(); };
    ASSERT_TRUE(frame_with({}));
    ASSERT_TRUE(eventually(closed)) << "streams on the story screen";
    ASSERT_TRUE(frame_with({key(Key::space)}));
    ASSERT_TRUE(eventually([] { return audio_streaming(); }));
    // Well past the half second a silent stream is otherwise kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(audio_streaming()) << "closed between jumps";

    g.sounds().set_muted(true);
    EXPECT_TRUE(eventually(closed)) << "streams while muted";
    g.sounds().set_muted(false);
    EXPECT_TRUE(eventually([] { return audio_streaming(); }));

    g.attempt().mask.air_timer = 1.0;  // runs out in this frame's update
    ASSERT_TRUE(frame_with({}));
    ASSERT_EQ(g.state(), GameState::dead);
    EXPECT_TRUE(eventually(closed)) << "streams on the end screen";
}

// Through the disk driver the mixed output lands in a file: a launch must put the
// "jump" effect into it, and without one the output stays silent.
TEST_F(GameSoundTest, ALaunchIsHeard) {
    for (const bool launch : {false, true}) {
        SCOPED_TRACE(launch ? "with a launch" : "without a launch");
        const fs::path output = dir / (launch ? "launch.raw" : "quiet.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        copy_fixture("jump.mp3");
        start_quietly();
        Game& g = *game;
        ASSERT_TRUE(g.sounds().enabled);
        ASSERT_TRUE(frame_with({key(Key::space)}));
        ASSERT_TRUE(g.attempt().mask.can_launch);

        mouse = Point{100, 700};
        ASSERT_TRUE(frame_with({press()}));
        ASSERT_TRUE(frame_with(launch ? std::vector<Event>{release()} : std::vector<Event>{}));
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "play:jump"), launch ? 1 : 0);

        // The disk driver writes in real time; the effect is 0.2 s long. Half a second more
        // of output is waited for as it comes, not for half a second: on a busy machine the
        // driver's thread may write less in that time.
        constexpr std::uintmax_t HALF_A_SECOND = 44100 * 2 * 2 / 2;
        const std::uintmax_t at_launch = fs::file_size(output);
        EXPECT_TRUE(eventually([&] { return fs::file_size(output) >= at_launch + HALF_A_SECOND; }));
        game.reset();  // closes the device and with it the file
        unsetenv("SDL_DISKAUDIOFILE");
        fs::remove("jump.mp3");
        requests.clear();

        std::ifstream in(output, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        ASSERT_GT(bytes.size(), 44100u);  // a quarter of a second of 16-bit stereo at least
        int loudest = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto sample = static_cast<std::int16_t>(
                static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        }
        if (launch) {
            EXPECT_GT(loudest, 3000);
        } else {
            EXPECT_EQ(loudest, 0);
        }
    }
}

}  // namespace
}  // namespace mw
