#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"

// A sound server of the tests' and the bench's own, as a player's desktop runs one: Debian's
// PulseAudio with a null sink, started as a child with its runtime, home and configuration
// directories in a temporary directory, so that neither the player's configuration nor a
// server already running on the machine is seen, and nothing is left behind.
namespace mw::e2e {

class SoundServer final {
public:
    // What is missing on this machine for a private server ("pulseaudio (Debian package
    // pulseaudio)"), or nothing when it can be started. Callers skip, saying this, instead
    // of failing.
    static std::optional<std::string> missing();

    // Starts the server and waits until it answers; throws std::runtime_error if it cannot.
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Kills the server at once, as a crash does, and starts a new one at the same address
    // (what a desktop's "restart the sound" does); throws std::runtime_error if it cannot.
    void restart();

    // The environment entries ("NAME=value") that make SDL play on this server and on no
    // other: for a game started by XSession::launch, or any other child.
    const std::vector<std::string>& environment() const { return environment_; }
    // The server's address as PULSE_SERVER takes it ("unix:/tmp/.../native").
    const std::string& address() const { return address_; }
    // The null sink's name; its monitor, "NAME.monitor", hears everything played.
    static constexpr const char* kSink = "murkwane_sink";

    pid_t pid() const { return pid_; }
    double cpu_seconds() const { return threads_cpu_seconds(pid_); }

    // How many playback streams (sink inputs) are open on the server now, recorders not
    // counted; -1 when the server could not be asked.
    int playback_streams() const;

    // Runs one of PulseAudio's command-line clients (pactl, parec) against this server,
    // returning what it printed on standard output, or nothing when it failed.
    std::optional<std::string> run_client(const std::vector<std::string>& argv) const;

private:
    void start();
    void shut_down();

    std::string dir_;
    std::string address_;
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
};

// Records everything the server's null sink plays, from its monitor, as 16-bit stereo at
// 44.1 kHz, with the time at which each frame was played, so a test can tell when a sound
// reached the sink.
class SinkRecorder final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 44100;

    // Starts recording and waits until the first samples arrive; throws std::runtime_error
    // if it cannot.
    explicit SinkRecorder(const SoundServer& server);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    // The samples recorded so far, interleaved left and right.
    std::vector<std::int16_t> samples() const;
    // When a recorded frame (a pair of samples) was played, counted at the sink's steady
    // rate from the read that came soonest after its frames, whatever kept the others late.
    // A null sink mixes up to its latency ahead of the clock, and its monitor hears it then:
    // a frame may be dated that much early.
    Clock::time_point frame_time(std::size_t frame) const;
    // Waits until the recording reaches `moment`; false on timeout.
    bool wait_until_recorded(Clock::time_point moment, std::chrono::milliseconds timeout) const;
    // The times at which sounds began: a sample whose magnitude exceeds `threshold` after
    // at least `gap` of samples that do not.
    std::vector<Clock::time_point> onsets(int threshold = 64,
                                          std::chrono::milliseconds gap = std::chrono::milliseconds(100)) const;

private:
    void read_loop(int fd);
    void shut_down();

    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::int16_t> samples_;
    // Each read: the total count of frames after it and when it arrived.
    std::vector<std::pair<std::size_t, Clock::time_point>> reads_;
    // When the first frame began to play, as the reads so far date it.
    Clock::time_point start_;
};

}  // namespace mw::e2e
