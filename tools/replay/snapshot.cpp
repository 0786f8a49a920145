#include "replay/snapshot.h"

#include <cstring>
#include <optional>
#include <tuple>

namespace mw {

namespace {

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
    // The value's bits as they are (std::bit_cast, which Emscripten's libc++ lacks).
    void add(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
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
    // A scientist's id, or -1 for none.
    void add(const std::optional<int>& id) { add(id.value_or(-1)); }
    std::uint64_t value() const { return hash_; }

    // What play reads and writes of an obstacle, scientist or mask. A field of a type
    // without a rule here does not compile.
    template <typename T>
    void add_state_of(const T& object) {
        std::apply([this](const auto&... field) { (add(field), ...); },
                   T::fields(object).first);
    }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

GameSnapshot take_snapshot(const Game& game) { return {game.attempt(), game.state()}; }

void restore_snapshot(Game& game, const GameSnapshot& snapshot) {
    game.attempt() = snapshot.attempt;
    // Whichever game it came from, the mask sounds through this one.
    game.attempt().mask.sounds = &game.sounds();
    game.set_state(snapshot.state);
}

std::uint64_t state_hash(const Game& game) {
    // Every field of the attempt by name: one added later stops the build here until it
    // is hashed or left out on purpose.
    const auto& [obstacles, npcs, target, mask, camera_x, win_start_time,
                 has_played_win_sound] = game.attempt();
    Fnv1a h;
    h.add(static_cast<int>(game.state()));
    h.add(camera_x);
    h.add(static_cast<std::uint64_t>(win_start_time));
    h.add(has_played_win_sound);
    // Only while paused, so that a run that never pauses hashes as it always has.
    if (game.paused()) h.add(game.paused());

    h.add_state_of(mask);

    h.add(static_cast<std::int64_t>(obstacles.size()));
    for (const Obstacle& o : obstacles) h.add_state_of(o);

    h.add(target);
    h.add(static_cast<std::int64_t>(npcs.size()));
    for (const NPC& npc : npcs) {
        h.add(npc.id);
        h.add_state_of(npc);
    }
    return h.value();
}

}  // namespace mw
