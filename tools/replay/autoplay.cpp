#include "replay/autoplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/constants.h"
#include "replay/runner.h"

namespace mw {

namespace {

// The mouse is held this many frames before a release, so a replay shows the aim.
constexpr int DRAG_FRAMES = 6;
// A fling that has not come to rest by then is lost anyway: the air timer is 210.
constexpr int MAX_FLIGHT_FRAMES = 220;
// Tried at every decision, best first, before going back to the one before.
constexpr std::size_t BRANCHES_PER_DECISION = 3;
// A fresh host is worth this much x, for its refilled air and its walk.
constexpr double HOST_BONUS = 700.0;
// Each frame of air left at rest is worth this much x.
constexpr double AIR_WEIGHT = 3.0;
// Landing without a host counts only this far on from where the fling began.
constexpr double MIN_HOP = 40.0;

// Frames of walking (or, without a host, of waiting) tried before a fling.
const int WALKS_RIGHT[] = {0, 15, 30, 50, 75, 100, 130, 160, 200, 240, 280};
const int WALKS_LEFT[] = {15, 40, 80};
const int WAITS[] = {0, 20, 45};

// Direction of flight in degrees above the rightward horizontal, and pull length in
// pixels (the full power of 25 is reached at 125).
const double FLING_ANGLES[] = {-30, -20, -10, 0,  5,  10, 15, 20,  25,  30,  35,  40,
                               45,  50,  55,  60, 65, 70, 75, 80,  85,  95,  110, 130, 150};
const double PULLS[] = {30, 45, 60, 75, 90, 105, 125};

struct Action {
    int steer = 0;  // -1 left, 0 none, 1 right; a host walks only while it is held
    int walk = 0;   // frames before the press window ends
    double angle = 0.0;
    double pull = 0.0;
};

enum class Outcome { lost, host, rest, won };

struct Child {
    Action action;
    Outcome outcome = Outcome::lost;
    double value = 0.0;
    int host = -1;   // the id of the new host
    double x = 0.0;  // where the mask ended up
    double air = 0.0;
};

using Clock = std::chrono::steady_clock;

}  // namespace

class Autoplayer::Search final {
public:
    Search(std::uint64_t seed, double budget_seconds)
        : runner_(seed),
          deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(budget_seconds))) {}

    // Runs the search; the winning frames are in `frames()` when it returns true.
    bool solve(int intro_frames) {
        pointer_ = in_window(screen_position()).value_or(Point{});
        for (int i = 0; i < intro_frames; ++i) run(neutral());
        FrameInput start = neutral();
        start.events.push_back({Event::Type::key_down, Key::space});
        run(start);
        return search();
    }

    const std::vector<FrameInput>& frames() const { return frames_; }
    long long frames_simulated() const { return simulated_; }

private:
    struct Saved {
        ScriptRunner::Snapshot snapshot;
        std::size_t frame_count;
        Point pointer;
    };

    Saved save() const { return {runner_.save(), frames_.size(), pointer_}; }
    void load(const Saved& saved) {
        runner_.restore(saved.snapshot);
        frames_.resize(saved.frame_count);
        pointer_ = saved.pointer;
    }

    Game& game() { return runner_.game(); }
    bool out_of_time() const { return Clock::now() > deadline_; }

    void run(const FrameInput& input) {
        runner_.step(input, false);
        frames_.push_back(input);
        pointer_ = input.pointer;
        ++simulated_;
    }

    FrameInput neutral() const {
        FrameInput input;
        input.pointer = pointer_;
        return input;
    }

    // Where the mask stands in the window, as the next frame's event pass will see it.
    Vector2 screen_position() {
        const Attempt& attempt = game().attempt();
        return {attempt.mask.pos.x - attempt.camera_x, attempt.mask.pos.y};
    }

    static Vector2 pull_offset(double angle, double pull) {
        // The mask flies away from the pointer, so the pointer goes the opposite way.
        const double radians = angle * std::numbers::pi / 180.0;
        return {-std::cos(radians) * pull, std::sin(radians) * pull};
    }

    static std::optional<Point> in_window(Vector2 p) {
        const Point point{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
        if (point.x < 0 || point.x >= SCREEN_WIDTH || point.y < 0 || point.y >= SCREEN_HEIGHT)
            return std::nullopt;
        return point;
    }

    bool ended() const { return runner_.game().state() != GameState::playing; }

    // Walks (or waits) and presses the mouse, stopping just before the release. With
    // `aim` the pointer moves out along the pull during the drag, which only the aiming
    // line shows; without it the pointer stays put. False when the attempt ended.
    bool lead_in(const Action& action, bool aim) {
        const int lead = std::max(action.walk, DRAG_FRAMES);
        const int press_at = lead - DRAG_FRAMES;
        const Vector2 offset = pull_offset(action.angle, action.pull);
        for (int f = 0; f < lead; ++f) {
            FrameInput input = neutral();
            if (f < action.walk && action.steer != 0) {
                (action.steer > 0 ? input.held_d : input.held_a) = true;
                if (f == 0) input.events.push_back({Event::Type::key_down,
                                                    action.steer > 0 ? Key::d : Key::a});
            }
            if (f == press_at) input.events.push_back({Event::Type::mouse_down, Key::other});
            if (aim && f >= press_at) {
                const double t = double(f - press_at + 1) / (DRAG_FRAMES + 1);
                const Vector2 mask = screen_position();
                if (auto p = in_window({mask.x + offset.x * t, mask.y + offset.y * t}))
                    input.pointer = *p;
            }
            run(input);
            if (ended()) return false;
        }
        return game().attempt().mask.is_dragging;
    }

    // Releases and flies until the mask can be flung again, the attempt ends, or the
    // flight runs too long.
    Outcome release_and_fly(const Action& action) {
        const Vector2 mask = screen_position();
        const Vector2 offset = pull_offset(action.angle, action.pull);
        const std::optional<Point> aim = in_window({mask.x + offset.x, mask.y + offset.y});
        if (!aim) return Outcome::lost;
        FrameInput input = neutral();
        input.pointer = *aim;
        input.events.push_back({Event::Type::mouse_up, Key::other});
        run(input);
        for (int f = 0; f <= MAX_FLIGHT_FRAMES; ++f) {
            if (game().state() == GameState::won) return Outcome::won;
            if (game().state() != GameState::playing) return Outcome::lost;
            // Still able to launch right after the release: refused, or flung straight
            // back into the floor. Either way it went nowhere.
            if (game().attempt().mask.can_launch) {
                if (f == 0) return Outcome::lost;
                return game().attempt().mask.possessed_npc ? Outcome::host : Outcome::rest;
            }
            run(neutral());
        }
        return Outcome::lost;
    }

    int host_id() const { return runner_.game().attempt().mask.possessed_npc.value_or(-1); }

    Child judge(const Action& action, Outcome outcome) {
        Child child{action, outcome};
        const Mask& mask = game().attempt().mask;
        child.x = mask.pos.x;
        child.air = mask.air_timer;
        if (outcome == Outcome::host) {
            child.host = host_id();
            child.value = child.x + HOST_BONUS;
        } else if (outcome == Outcome::rest) {
            child.value = child.x + AIR_WEIGHT * child.air;
        } else if (outcome == Outcome::won) {
            child.value = 1e9;
        }
        return child;
    }

    std::vector<Action> lead_ins() {
        std::vector<Action> actions;
        if (game().attempt().mask.possessed_npc) {
            for (int walk : WALKS_RIGHT) actions.push_back({walk > 0 ? 1 : 0, walk});
            for (int walk : WALKS_LEFT) actions.push_back({-1, walk});
        } else {
            for (int wait : WAITS) actions.push_back({0, wait});
        }
        return actions;
    }

    // Every fling after every lead-in from here, the outcomes worth going on from, best
    // first. Returns early with the winner when one wins.
    std::vector<Child> expand() {
        const Saved here = save();
        const double start_x = game().attempt().mask.pos.x;
        std::vector<Child> children;
        std::optional<int> blocked_x;
        for (const Action& lead : lead_ins()) {
            load(here);
            const std::optional<int> host_id = game().attempt().mask.possessed_npc;
            if (!lead_in(lead, false)) {
                if (game().state() == GameState::won) {
                    children.push_back(judge(lead, Outcome::won));
                    break;
                }
                continue;
            }
            // A host stopped by a wall gains nothing by pushing on: skip longer walks.
            if (const NPC* const host = game().attempt().npc(host_id); host && lead.steer > 0) {
                if (blocked_x && *blocked_x == host->rect.x) continue;
                blocked_x = host->rect.x;
            }
            const Saved pressed = save();
            for (double angle : FLING_ANGLES) {
                for (double pull : PULLS) {
                    load(pressed);
                    Action action = lead;
                    action.angle = angle;
                    action.pull = pull;
                    const Outcome outcome = release_and_fly(action);
                    if (outcome == Outcome::lost) continue;
                    // A hop that lands no farther on only burns air.
                    if (outcome == Outcome::rest && game().attempt().mask.pos.x < start_x + MIN_HOP)
                        continue;
                    children.push_back(judge(action, outcome));
                    if (outcome == Outcome::won) {
                        load(here);
                        return {children.back()};
                    }
                }
            }
            if (out_of_time()) break;
        }
        load(here);

        // One child per new host and per patch of floor: they lead to the same places.
        std::map<long long, Child> best;
        for (const Child& child : children) {
            const long long key = child.outcome == Outcome::host
                                      ? child.host
                                      : 1000 + static_cast<long long>(child.x / 40.0);
            auto [it, fresh] = best.emplace(key, child);
            if (!fresh && child.value > it->second.value) it->second = child;
        }
        std::vector<Child> ranked;
        for (auto& [key, child] : best) ranked.push_back(child);
        std::sort(ranked.begin(), ranked.end(),
                  [](const Child& a, const Child& b) { return a.value > b.value; });
        return ranked;
    }

    // Plays the chosen action for good, with the aim shown during the drag.
    bool commit(const Action& action) {
        if (!lead_in(action, true)) return game().state() == GameState::won;
        const Outcome outcome = release_and_fly(action);
        return outcome != Outcome::lost;
    }

    void report(const Child& child) {
        const long long frame = runner_.frames_run();
        switch (child.outcome) {
            case Outcome::host:
                std::printf("frame %6lld: took scientist %d at x %.0f\n",
                            runner_.possessions().back().frame, child.host, child.x);
                break;
            case Outcome::rest:
                std::printf("frame %6lld: landed at x %.0f, %.0f frames of air left\n", frame,
                            child.x, child.air);
                break;
            case Outcome::won:
                std::printf("frame %6lld: reached the body\n", frame);
                break;
            case Outcome::lost:
                break;
        }
        std::fflush(stdout);
    }

    // Depth first: the most promising outcome of each decision is followed until it wins
    // or runs dry, then the next best.
    bool search() {
        if (out_of_time()) return false;
        const Saved here = save();
        const std::vector<Child> children = expand();
        std::size_t tried = 0;
        for (const Child& child : children) {
            if (tried++ == BRANCHES_PER_DECISION || out_of_time()) break;
            load(here);
            if (!commit(child.action)) {
                std::printf("frame %6lld: a replayed fling went astray; skipping it\n",
                            runner_.frames_run());
                continue;
            }
            report(child);
            if (child.outcome == Outcome::won) return true;
            if (search()) return true;
            load(here);
            std::printf("frame %6lld: dead end, going back\n", runner_.frames_run());
        }
        return false;
    }

    ScriptRunner runner_;
    Clock::time_point deadline_;
    std::vector<FrameInput> frames_;
    Point pointer_;
    long long simulated_ = 0;
};

bool autoplay_budget_allowed(double seconds) {
    // Written so that a NaN, which compares false with everything, fails.
    return seconds > 0.0 && seconds <= MAX_AUTOPLAY_BUDGET_SECONDS;
}

Autoplayer::Autoplayer(std::uint64_t seed, double budget_seconds) : seed_(seed) {
    // Beyond its range the deadline could not be counted on the clock at all.
    if (!autoplay_budget_allowed(budget_seconds)) {
        throw std::invalid_argument("the search budget must be a number of seconds above 0 and at most " +
                                    std::to_string(static_cast<long>(MAX_AUTOPLAY_BUDGET_SECONDS)));
    }
    search_ = std::make_unique<Search>(seed, budget_seconds);
}

Autoplayer::~Autoplayer() = default;

bool Autoplayer::solve(int intro_frames) { return search_->solve(intro_frames); }

const std::vector<FrameInput>& Autoplayer::frames() const { return search_->frames(); }

InputScript Autoplayer::script(long long tail) const {
    InputScript script;
    script.seed = seed_;
    for (const FrameInput& frame : frames()) script.append(frame);
    FrameInput after;
    if (!frames().empty()) after.pointer = frames().back().pointer;
    if (tail > 0) script.append(after, tail);
    return script;
}

long long Autoplayer::frames_simulated() const { return search_->frames_simulated(); }

}  // namespace mw
