// murkwane-state-driver: the game's own start and loop, brought first into the state that
// MURKWANE_DRIVER_STATE names (story, playing, dead or won), for tests that need the real
// loop in a state that no input they can send would reach in time.
//
// It prints "ready STATE" once there, runs the loop exactly as the game's entry does, and
// prints "ended in STATE" when the loop returns; the exit status is the game's.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "game/game.h"
#include "platform/error.h"
#include "platform/input.h"
#include "platform/testing/hooks.h"
#include "platform/window.h"

namespace {

const char* name_of(mw::GameState state) {
    switch (state) {
        case mw::GameState::story: return "story";
        case mw::GameState::playing: return "playing";
        case mw::GameState::dead: return "dead";
        case mw::GameState::won: return "won";
    }
    return "?";
}

void bring_to(mw::Game& game, const std::string& wanted) {
    if (wanted == "story") return;
    mw::push_event(mw::Event{mw::Event::Type::key_down, mw::Key::space});
    game.frame();
    if (wanted == "dead") {
        game.attempt().mask.air_timer = 1.0;  // runs out in the next update
        game.frame();
    } else if (wanted == "won") {
        const mw::Rect& target = game.attempt().target_npc()->rect;
        game.attempt().mask.pos = mw::Vector2{static_cast<double>(target.centerx()),
                                              static_cast<double>(target.y + 50)};
        game.frame();
    }
}

}  // namespace

int main() {
    const char* wanted_text = std::getenv("MURKWANE_DRIVER_STATE");
    const std::string wanted = wanted_text ? wanted_text : "story";
    try {
        {
            mw::Game game;
            bring_to(game, wanted);
            if (wanted != name_of(game.state())) {
                std::fprintf(stderr, "murkwane-state-driver: reached %s, not %s\n",
                             name_of(game.state()), wanted.c_str());
                return 2;
            }
            std::cout << "ready " << name_of(game.state()) << std::endl;
            game.run();
            std::cout << "ended in " << name_of(game.state()) << std::endl;
        }
        mw::platform_shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murkwane-state-driver: %s\n", error.what());
        return 1;
    }
}
