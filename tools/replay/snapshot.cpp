#include "replay/snapshot.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <type_traits>

namespace mw {

namespace {

using Roster = std::vector<std::shared_ptr<NPC>>;

// Calls `visit` on each of the mask's references to a scientist, in the order of its fields.
template <typename M, typename Visit>
void each_scientist_of(M& mask, Visit&& visit) {
    const auto fields = Mask::fields(mask);
    std::apply(
        [&](auto&... field) {
            auto one = [&](auto& f) {
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f)>,
                                             std::shared_ptr<NPC>>)
                    visit(f);
            };
            (one(field), ...);
        },
        std::tuple_cat(fields.first, fields.second));
}

class Fnv1a final {
public:
    void add(std::uint64_t value) {
        // Byte by byte from the low end, so the value does not depend on the machine.
        for (int i = 0; i < 8; ++i) {
            hash_ ^= (value >> (8 * i)) & 0xff;
            hash_ *= 0x100000001b3ULL;
        }
    }
    void add(std::int64_t value) { add(static_cast<std::uint64_t>(value)); }
    void add(int value) { add(static_cast<std::int64_t>(value)); }
    void add(bool value) { add(std::uint64_t{value ? 1u : 0u}); }
    void add(double value) { add(std::bit_cast<std::uint64_t>(value)); }
    void add(const Rect& r) {
        add(r.x);
        add(r.y);
        add(r.width);
        add(r.height);
    }
    void add(const Vector2& v) {
        add(v.x);
        add(v.y);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

int index_in(const Roster& roster, const NPC* npc) {
    if (!npc) return -1;
    for (std::size_t i = 0; i < roster.size(); ++i)
        if (roster[i].get() == npc) return static_cast<int>(i);
    return -2;  // a scientist from outside this attempt's list
}

// The hash of an attempt's fields, scientists named by their place in the roster. A field
// of a type without a rule here does not compile.
class StateHash final {
public:
    explicit StateHash(const Roster& roster) : roster_(roster) {}

    template <typename T>
    void add(const T& value) {
        hash_.add(value);
    }
    void add(const std::shared_ptr<NPC>& npc) { hash_.add(index_in(roster_, npc.get())); }
    // What play reads and writes of an obstacle, scientist or mask.
    template <typename T>
    void add_state_of(const T& object) {
        std::apply([this](const auto&... field) { (add(field), ...); },
                   T::fields(object).first);
    }
    std::uint64_t value() const { return hash_.value(); }

private:
    const Roster& roster_;
    Fnv1a hash_;
};

}  // namespace

GameSnapshot take_snapshot(const Game& game, const Roster& roster) {
    GameSnapshot s;
    s.win_start_time = game.win_start_time;
    s.has_played_win_sound = game.has_played_win_sound;
    s.camera_x = game.camera_x;
    s.state = game.state;
    s.obstacles = game.obstacles;

    // Every scientist once, however many references lead to it.
    std::vector<const NPC*> copied;
    auto place_of = [&](const std::shared_ptr<NPC>& npc) {
        if (!npc) return -1;
        const auto found = std::find(copied.begin(), copied.end(), npc.get());
        if (found != copied.end()) return static_cast<int>(found - copied.begin());
        copied.push_back(npc.get());
        s.scientists.push_back(*npc);
        return static_cast<int>(copied.size() - 1);
    };
    for (const auto& npc : roster) place_of(npc);
    s.roster_size = roster.size();
    for (const auto& npc : game.npcs) s.npcs.push_back(place_of(npc));
    s.target = place_of(game.target);
    s.mask = *game.mask;
    each_scientist_of(*s.mask, [&](std::shared_ptr<NPC>& npc) {
        s.mask_scientists.push_back(place_of(npc));
        npc.reset();
    });
    return s;
}

Roster restore_snapshot(Game& game, const GameSnapshot& s) {
    Roster made;
    made.reserve(s.scientists.size());
    for (const NPC& npc : s.scientists) made.push_back(std::make_shared<NPC>(npc));
    auto at = [&made](int place) { return place < 0 ? nullptr : made[place]; };

    game.win_start_time = s.win_start_time;
    game.has_played_win_sound = s.has_played_win_sound;
    game.camera_x = s.camera_x;
    game.state = s.state;
    game.obstacles = s.obstacles;
    game.npcs.clear();
    for (int place : s.npcs) game.npcs.push_back(at(place));
    game.target = at(s.target);
    // Into the game's own mask, which stays the same object.
    *game.mask = *s.mask;
    std::size_t next = 0;
    each_scientist_of(*game.mask,
                      [&](std::shared_ptr<NPC>& npc) { npc = at(s.mask_scientists.at(next++)); });

    made.resize(s.roster_size);
    return made;
}

std::uint64_t state_hash(const Game& game, const Roster& roster) {
    StateHash h(roster);
    h.add(game.state ? static_cast<int>(*game.state) : -1);
    h.add(game.camera_x);
    h.add(static_cast<std::uint64_t>(game.win_start_time));
    h.add(game.has_played_win_sound);
    // Only while paused, so that a run that never pauses hashes as it always has.
    if (game.paused) h.add(game.paused);

    h.add_state_of(*game.mask);

    h.add(static_cast<std::int64_t>(game.obstacles.size()));
    for (const Obstacle& o : game.obstacles) h.add_state_of(o);

    h.add(game.target);
    h.add(static_cast<std::int64_t>(game.npcs.size()));
    for (const auto& npc : game.npcs) {
        h.add(npc);
        h.add_state_of(*npc);
    }
    return h.value();
}

}  // namespace mw
