#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Just enough of a synthesiser for the game's effects and soundtrack: mono, 44.1 kHz.
namespace mw::synth {

constexpr int RATE = 44100;

using Buffer = std::vector<float>;

double note_hz(double midi_note);

// A repeatable noise source, so that a regenerated pack is identical.
class Noise final {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    float next();  // uniform in [-1, 1)

private:
    std::uint32_t state_;
};

// Band-limited oscillators; `phase` runs from 0 to 1 and is advanced by the caller.
float saw(double phase, double step);
float square(double phase, double step, double width = 0.5);
float triangle(double phase);

// A state-variable filter (the topology-preserving kind, stable under fast sweeps).
class Filter final {
public:
    struct Out {
        float low, band, high;
    };
    Out process(float in, double cutoff_hz, double resonance);

private:
    double ic1_ = 0.0, ic2_ = 0.0;
};

// Attack, then exponential decay with the given time constant, from `start`.
float pluck_env(double t, double attack, double decay);

// Adds `source` into `mix` at `start`, wrapping around the end: a loop's tails fall on
// its beginning, as they do when the loop plays again.
void add_wrapped(Buffer& mix, const Buffer& source, std::size_t start, float gain = 1.f);

// A feedback echo, run over the loop twice so that its output is periodic too.
Buffer loop_echo(const Buffer& dry, std::size_t delay, float feedback, float wet);

// Removes what lies below `hz` (the offset an uneven pulse wave leaves behind, first of
// all). A looped sound is filtered as it plays: around and around.
void highpass(Buffer& b, double hz, bool looped);

float peak(const Buffer& b);
// The loudest stretch, as the root mean square over windows of `window` samples,
// weighted the way broadcast loudness meters weigh it (bass counts for less, treble for
// a little more).
float loudness(const Buffer& b, std::size_t window = RATE * 2 / 5);
double to_db(double amplitude);

// Scales `b` to the target loudness, then down again if its peak would pass `max_peak`.
// Returns the gain applied.
float level(Buffer& b, double target_db, double max_peak_db);

// Writes 16-bit mono PCM. Throws std::runtime_error when a sample would clip, so that
// no clipped sound can ever reach the pack.
void write_wav(const std::string& path, const Buffer& b);
// Reads back what write_wav (or a decoder) wrote: 16-bit PCM, channels averaged.
Buffer read_wav(const std::string& path);

}  // namespace mw::synth
