#include "e2e/sound_server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mw::e2e {

namespace {

using namespace std::chrono_literals;

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Starts `argv` with `env` added to ours, its standard error silenced and its standard
// output on a pipe whose reading end is returned, or on `output_file` when one is given.
std::pair<pid_t, int> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            const std::string& output_file = {}) {
    int out[2] = {-1, -1};
    if (output_file.empty() && pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork_bound();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (output_file.empty()) {
            dup2(out[1], 1);
            dup2(devnull, 2);
        } else {
            const int log = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
        }
        for (const std::string& entry : env) putenv(strdup(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (out[1] >= 0) close(out[1]);
    return {pid, out[0]};
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::optional<std::string> SoundServer::missing() {
    if (!on_path("pulseaudio")) return "pulseaudio is not installed (Debian package pulseaudio)";
    if (!on_path("pactl") || !on_path("parec")) {
        return "pactl and parec are not installed (Debian package pulseaudio-utils)";
    }
    return std::nullopt;
}

SoundServer::SoundServer() {
    if (auto what = missing()) throw std::runtime_error(*what);
    char dir_template[] = "/tmp/murkwane-sound-XXXXXX";
    if (!mkdtemp(dir_template)) throw std::runtime_error("cannot make a directory for the sound server");
    dir_ = dir_template;
    for (const char* sub : {"/home", "/config", "/runtime", "/state"}) mkdir((dir_ + sub).c_str(), 0700);
    const std::string socket = dir_ + "/native";
    address_ = "unix:" + socket;
    {
        // No autospawn: a client that loses our server must fail, not start the user's.
        std::ofstream client(dir_ + "/client.conf");
        client << "autospawn = no\n";
    }
    environment_ = {"SDL_AUDIODRIVER=pulseaudio",
                    "PULSE_SERVER=" + address_,
                    "PULSE_CLIENTCONFIG=" + dir_ + "/client.conf",
                    "PULSE_RUNTIME_PATH=" + dir_ + "/runtime",
                    "PULSE_SINK=" + std::string(kSink)};

    start();
}

void SoundServer::restart() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    start();
}

void SoundServer::start() {
    const std::string socket = dir_ + "/native";
    // A killed server leaves its socket behind.
    unlink(socket.c_str());
    // Its own home and XDG directories and no default script (-n): nothing of the user's
    // configuration is read. It never exits on idle, since a game that has closed its
    // stream must find it there when it opens another. It raises its own priority, and takes
    // real-time scheduling where it may, as a desktop's server does through its defaults:
    // one left to compete with a busy machine's other work starves, and its gaps would be
    // counted as the game's. We run the tests as root too, where it warns and carries on.
    const std::vector<std::string> env = {
        "HOME=" + dir_ + "/home",          "XDG_CONFIG_HOME=" + dir_ + "/config",
        "XDG_RUNTIME_DIR=" + dir_ + "/runtime", "PULSE_RUNTIME_PATH=" + dir_ + "/runtime",
        "PULSE_STATE_PATH=" + dir_ + "/state",  "DISPLAY=",
        "DBUS_SESSION_BUS_ADDRESS=",
    };
    const std::vector<std::string> argv = {
        "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--system=no",
        "--exit-idle-time=-1", "--disallow-exit", "--realtime=yes", "--high-priority=yes",
        "--log-target=stderr",
        "--load=module-null-sink sink_name=" + std::string(kSink) + " rate=44100",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
    };
    pid_ = spawn(argv, env, dir_ + "/server.log").first;

    // A loaded machine may take seconds to start it; it has answered once pactl gets through.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!run_client({"pactl", "info"})) {
        int status = 0;
        const bool gone = waitpid(pid_, &status, WNOHANG) == pid_;
        if (gone || std::chrono::steady_clock::now() >= end) {
            std::ifstream log_file(dir_ + "/server.log");
            std::stringstream log;
            log << log_file.rdbuf();
            if (gone) pid_ = -1;
            shut_down();
            throw std::runtime_error("the private PulseAudio did not start: " + log.str());
        }
        std::this_thread::sleep_for(50ms);
    }
}

SoundServer::~SoundServer() { shut_down(); }

void SoundServer::shut_down() {
    stop(pid_);
    pid_ = -1;
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}

std::optional<std::string> SoundServer::run_client(const std::vector<std::string>& argv) const {
    const auto [pid, fd] = spawn(argv, environment_);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

int SoundServer::playback_streams() const {
    const auto listed = run_client({"pactl", "list", "short", "sink-inputs"});
    if (!listed) return -1;
    return static_cast<int>(std::count(listed->begin(), listed->end(), '\n'));
}

SinkRecorder::SinkRecorder(const SoundServer& server) {
    // Small reads keep each frame's time close to when it was played.
    const std::vector<std::string> argv = {
        "parec", "--raw", "--format=s16le", "--rate=" + std::to_string(kRate), "--channels=2",
        "--latency-msec=10", "--device=" + std::string(SoundServer::kSink) + ".monitor"};
    std::tie(pid_, fd_) = spawn(argv, server.environment());
    reader_ = std::thread([this] { read_loop(fd_); });
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, 20s, [this] { return !reads_.empty(); })) {
        lock.unlock();
        shut_down();
        throw std::runtime_error("parec recorded nothing from the private sound server");
    }
}

SinkRecorder::~SinkRecorder() { shut_down(); }

void SinkRecorder::shut_down() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    stop(pid_);
    pid_ = -1;
}

namespace {

SinkRecorder::Clock::duration frames_duration(std::size_t count) {
    return std::chrono::duration_cast<SinkRecorder::Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(count) / SinkRecorder::kRate));
}

}  // namespace

void SinkRecorder::read_loop(int fd) {
    char buffer[4096];
    std::string pending;  // a frame split between two reads
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const Clock::time_point now = Clock::now();
        pending.append(buffer, static_cast<std::size_t>(n));
        const std::size_t whole = pending.size() / 4 * 4;
        if (whole == 0) continue;
        std::lock_guard lock(mutex_);
        const std::size_t old = samples_.size();
        samples_.resize(old + whole / 2);
        std::memcpy(samples_.data() + old, pending.data(), whole);
        pending.erase(0, whole);
        reads_.emplace_back(samples_.size() / 2, now);
        // The sink plays at a steady rate and the recording loses nothing, so one moment
        // dates every frame. A read arrives some time after its last frame was played, late
        // by as much as the recorder was kept waiting: the read that arrived soonest after
        // its frames dates them best.
        const Clock::time_point start = now - frames_duration(samples_.size() / 2);
        if (reads_.size() == 1 || start < start_) start_ = start;
        arrived_.notify_all();
    }
}

std::vector<std::int16_t> SinkRecorder::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

SinkRecorder::Clock::time_point SinkRecorder::frame_time(std::size_t frame) const {
    std::lock_guard lock(mutex_);
    if (reads_.empty()) return Clock::now();
    return start_ + frames_duration(frame + 1);
}

bool SinkRecorder::wait_until_recorded(Clock::time_point moment, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return !reads_.empty() && reads_.back().second >= moment; });
}

std::vector<SinkRecorder::Clock::time_point> SinkRecorder::onsets(int threshold,
                                                                  std::chrono::milliseconds gap) const {
    const std::vector<std::int16_t> recorded = samples();
    const std::size_t gap_frames = static_cast<std::size_t>(gap.count()) * kRate / 1000;
    std::vector<Clock::time_point> found;
    // The recording's start counts as quiet.
    std::size_t quiet = gap_frames;
    for (std::size_t frame = 0; frame * 2 + 1 < recorded.size(); ++frame) {
        const bool loud = std::abs(recorded[frame * 2]) > threshold || std::abs(recorded[frame * 2 + 1]) > threshold;
        if (!loud) {
            ++quiet;
            continue;
        }
        if (quiet >= gap_frames) found.push_back(frame_time(frame));
        quiet = 0;
    }
    return found;
}

}  // namespace mw::e2e
