#pragma once

#include "assetgen/synth.h"

// The game's sounds, before levelling: each a mono 44.1 kHz buffer.
namespace mw::synth {

Buffer make_jump();        // a short whoosh of the flung mask
Buffer make_win();         // a bright rising jingle
Buffer make_game_over();   // a falling sting
Buffer make_soundtrack();  // a tense loop of whole bars whose end runs into its start

// The soundtrack's length in samples: 32 bars of 16 steps.
constexpr std::size_t STEP = 5512;  // a sixteenth note at just over 120 beats a minute
constexpr std::size_t BARS = 32;
constexpr std::size_t SOUNDTRACK_SAMPLES = BARS * 16 * STEP;

}  // namespace mw::synth
