#include "replay/snapshot.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace mw {

namespace {

NpcFields fields_of(const NPC& npc) {
    return {npc.rect,         npc.is_target,   npc.color,
            npc.wander_dir,   npc.idle_timer,  npc.panic_timer,
            npc.was_used,     npc.frozen,      npc.sensor_timer,
            npc.frame_index,  npc.animation_speed_possessed, npc.animation_speed_ai};
}

void apply(NPC& npc, const NpcFields& f) {
    npc.rect = f.rect;
    npc.is_target = f.is_target;
    npc.color = f.color;
    npc.wander_dir = f.wander_dir;
    npc.idle_timer = f.idle_timer;
    npc.panic_timer = f.panic_timer;
    npc.was_used = f.was_used;
    npc.frozen = f.frozen;
    npc.sensor_timer = f.sensor_timer;
    npc.frame_index = f.frame_index;
    npc.animation_speed_possessed = f.animation_speed_possessed;
    npc.animation_speed_ai = f.animation_speed_ai;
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

int index_in(const std::vector<std::shared_ptr<NPC>>& roster, const NPC* npc) {
    if (!npc) return -1;
    for (std::size_t i = 0; i < roster.size(); ++i)
        if (roster[i].get() == npc) return static_cast<int>(i);
    return -2;  // a scientist from outside this attempt's list
}

}  // namespace

GameSnapshot take_snapshot(const Game& game) {
    GameSnapshot s;
    s.win_start_time = game.win_start_time;
    s.has_played_win_sound = game.has_played_win_sound;
    s.camera_x = game.camera_x;
    s.state = game.state;
    s.npcs = game.npcs;
    s.target = game.target;

    const Mask& m = *game.mask;
    s.mask = {m.pos,          m.vel,         m.radius,    m.possessed_npc, m.last_possessed_npc,
              m.cooldown_timer, m.can_launch, m.is_dragging, m.air_timer,   m.possession_timer};

    // Every scientist the game can still reach, each once.
    auto remember = [&s](const std::shared_ptr<NPC>& npc) {
        if (!npc) return;
        const bool known = std::any_of(s.scientists.begin(), s.scientists.end(),
                                       [&](const auto& entry) { return entry.first == npc; });
        if (!known) s.scientists.emplace_back(npc, fields_of(*npc));
    };
    for (const auto& npc : game.npcs) remember(npc);
    remember(game.target);
    remember(m.possessed_npc);
    remember(m.last_possessed_npc);

    for (const Obstacle& o : game.obstacles) s.obstacles.push_back({o.rect, o.is_deadly});
    return s;
}

void restore_snapshot(Game& game, const GameSnapshot& s) {
    if (s.obstacles.size() != game.obstacles.size())
        throw std::logic_error("snapshot taken from a level with another number of obstacles");
    game.win_start_time = s.win_start_time;
    game.has_played_win_sound = s.has_played_win_sound;
    game.camera_x = s.camera_x;
    game.state = s.state;
    game.npcs = s.npcs;
    game.target = s.target;
    for (const auto& [npc, fields] : s.scientists) apply(*npc, fields);

    Mask& m = *game.mask;
    m.pos = s.mask.pos;
    m.vel = s.mask.vel;
    m.radius = s.mask.radius;
    m.possessed_npc = s.mask.possessed_npc;
    m.last_possessed_npc = s.mask.last_possessed_npc;
    m.cooldown_timer = s.mask.cooldown_timer;
    m.can_launch = s.mask.can_launch;
    m.is_dragging = s.mask.is_dragging;
    m.air_timer = s.mask.air_timer;
    m.possession_timer = s.mask.possession_timer;

    for (std::size_t i = 0; i < s.obstacles.size(); ++i) {
        game.obstacles[i].rect = s.obstacles[i].rect;
        game.obstacles[i].is_deadly = s.obstacles[i].is_deadly;
    }
}

std::uint64_t state_hash(const Game& game, const std::vector<std::shared_ptr<NPC>>& roster) {
    Fnv1a h;
    h.add(game.state ? static_cast<int>(*game.state) : -1);
    h.add(game.camera_x);
    h.add(static_cast<std::uint64_t>(game.win_start_time));
    h.add(game.has_played_win_sound);

    const Mask& m = *game.mask;
    h.add(m.pos);
    h.add(m.vel);
    h.add(m.radius);
    h.add(index_in(roster, m.possessed_npc.get()));
    h.add(index_in(roster, m.last_possessed_npc.get()));
    h.add(m.cooldown_timer);
    h.add(m.can_launch);
    h.add(m.is_dragging);
    h.add(m.air_timer);
    h.add(m.possession_timer);

    h.add(static_cast<std::int64_t>(game.obstacles.size()));
    for (const Obstacle& o : game.obstacles) {
        h.add(o.rect);
        h.add(o.is_deadly);
    }

    h.add(index_in(roster, game.target.get()));
    h.add(static_cast<std::int64_t>(game.npcs.size()));
    for (const auto& npc : game.npcs) {
        h.add(index_in(roster, npc.get()));
        h.add(npc->rect);
        h.add(npc->is_target);
        h.add(npc->wander_dir);
        h.add(npc->idle_timer);
        h.add(npc->panic_timer);
        h.add(npc->was_used);
        h.add(npc->frozen);
        h.add(npc->sensor_timer);
    }
    return h.value();
}

}  // namespace mw
