/*
 * Renders sounds by arithmetic alone, one sample at a time, into mono float buffers. Small voice
 * functions each return a finished note or drum hit, and the public functions mix these at chosen
 * times. The one-shot effects end with fade_out, and where they place notes they use add_at, which
 * drops whatever passes the end. The soundtrack uses add_wrapped and loop_echo instead, so that
 * tails and echoes carry over the loop's seam. Noise seeds are fixed and no state outlives a call,
 * so a repeated call gives the same samples.
 */
#include "assetgen/sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mw::synth {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;

// Truncates to whole samples, so 0.5 seconds gives 22050. The time must not be negative, since the
// result is unsigned.
std::size_t samples(double seconds) { return std::size_t(seconds * RATE); }

// Ramps the last `seconds` down to silence so that nothing ends on a click.
void fade_out(Buffer& b, double seconds) {
    // A buffer shorter than the fade is ramped over its whole length. With n at zero the loop is
    // skipped, so the division never sees it.
    const std::size_t n = std::min(b.size(), samples(seconds));
    // Counts back from the end: i = 0 silences the very last sample, and i = n - 1 scales the
    // first faded one by (n - 1) / n.
    for (std::size_t i = 0; i < n; ++i) b[b.size() - 1 - i] *= float(i) / float(n);
}

// A plucked, slightly buzzy voice for the jingles: pulse plus saw, filtered closed
// as the note dies away.
Buffer chip_note(double midi, double seconds, double decay, double brightness) {
    Buffer out(samples(seconds));
    Filter filter;
    double p1 = 0.0, p2 = 0.37;
    const double hz = note_hz(midi);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        // The vibrato swings the pulse by 0.4% six times a second and takes a quarter of a second
        // to reach full depth. The saw stays steady at 1.004 times the note, so the two beat
        // slowly against each other.
        const double vibrato = 1.0 + 0.004 * std::sin(TAU * 6.0 * t) * std::min(1.0, t * 4);
        const double step1 = hz * vibrato / RATE, step2 = hz * 1.004 / RATE;
        const float tone = 0.6f * square(p1, step1, 0.25) + 0.4f * saw(p2, step2);
        p1 = std::fmod(p1 + step1, 1.0);
        p2 = std::fmod(p2 + step2, 1.0);
        // The envelope works twice, on the filter's cutoff and on the volume, so the note gets
        // duller as it gets quieter. The cutoff settles towards 800 Hz.
        const float env = pluck_env(t, 0.004, decay);
        out[i] = filter.process(tone, 800.0 + brightness * env, 0.8).low * env;
    }
    return out;
}

// A struck bell: a sine modulated by a sine at a non-whole ratio.
Buffer bell_note(double midi, double seconds, double decay) {
    Buffer out(samples(seconds));
    const double hz = note_hz(midi);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        // The modulation depth falls with 0.4 of the note's time constant, so the clanging
        // overtones die first and leave a nearly pure sine.
        const double index = 2.2 * std::exp(-t / (decay * 0.4));
        // The pitch is constant, so the phase can come straight from t. A gliding pitch needs a
        // running phase instead, as in make_jump.
        out[i] = float(std::sin(TAU * hz * t + index * std::sin(TAU * hz * 3.5 * t))) *
                 pluck_env(t, 0.002, decay);
    }
    return out;
}

// Mixes a note in at a time in seconds. What would run past the end of the mix is dropped, not
// wrapped, and a start beyond the end adds nothing.
void add_at(Buffer& mix, const Buffer& source, double seconds, float gain) {
    const std::size_t start = samples(seconds);
    for (std::size_t i = 0; i < source.size() && start + i < mix.size(); ++i)
        mix[start + i] += source[i] * gain;
}

}  // namespace

Buffer make_jump() {
    const double length = 0.32;
    Buffer out(samples(length));
    Noise noise(1234);
    // One filter for each band, because a filter carries state from sample to sample and cannot
    // serve two cutoffs at once.
    Filter air, air2;
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // x runs from 0 to just under 1 over the sound. It has to stay below 1 for the fractional
        // power of 1 - x in the envelope to be defined.
        const double t = double(i) / RATE, x = t / length;
        // The air rushes past ever higher as the mask takes off.
        const double cutoff = 450.0 * std::pow(9.0, std::pow(x, 0.6));
        const float n = noise.next();
        const float whoosh = air.process(n, cutoff, 4.0).band + 0.6f * air2.process(n, cutoff * 1.6, 3.0).band;
        const float env = float(std::min(1.0, t / 0.035) * std::pow(1.0 - x, 1.6));
        // The chirp glides from 240 Hz towards 768 Hz (240 * 3.2). Summing hz / RATE into the
        // phase keeps the wave continuous while the pitch moves.
        const double hz = 240.0 * std::pow(3.2, x);
        phase = std::fmod(phase + hz / RATE, 1.0);
        const float chirp = float(std::sin(TAU * phase)) * float(std::min(1.0, t / 0.008) * std::exp(-t / 0.07));
        out[i] = whoosh * env * 1.4f + chirp * 0.3f;
    }
    fade_out(out, 0.01);
    return out;
}

Buffer make_win() {
    Buffer out(samples(1.6));
    // C, E, G, high C climbing, then the bright C major chord with bells over it.
    const double climb[] = {72, 76, 79, 84};
    // Notes start 0.1 seconds apart but last 0.5, so they overlap. Each has a quiet bell an octave
    // above it.
    for (int i = 0; i < 4; ++i) {
        add_at(out, chip_note(climb[i], 0.5, 0.16, 5000), 0.1 * i, 0.5f);
        add_at(out, bell_note(climb[i] + 12, 0.5, 0.15), 0.1 * i, 0.12f);
    }
    // These notes would end at 0.42 + 1.2 = 1.62 seconds; add_at cuts them at 1.6, where the
    // closing fade has already reached silence.
    for (double note : {84.0, 88.0, 91.0, 96.0})
        add_at(out, chip_note(note, 1.2, 0.38, 4200), 0.42, note == 96.0 ? 0.2f : 0.32f);
    // The start time follows the pitch, not the place in the list: note 96 sounds at 0.48 seconds,
    // 100 at 0.54 and 108 at 0.66.
    for (double note : {96.0, 100.0, 103.0, 108.0, 103.0, 108.0})
        add_at(out, bell_note(note, 0.7, 0.22), 0.48 + 0.06 * (note - 96.0) / 4.0, 0.1f);
    add_at(out, bell_note(84, 1.1, 0.45), 0.42, 0.25f);
    fade_out(out, 0.2);
    return out;
}

Buffer make_game_over() {
    Buffer out(samples(1.55));
    // Three falling notes, then a long low note that sags a fourth as it dies.
    const double fall[] = {67, 63, 60};
    // The last of the three starts at 0.3 seconds and rings until 0.7, past the entry of the low
    // note at 0.45. That is why the loop below adds to the buffer instead of assigning.
    for (int i = 0; i < 3; ++i) add_at(out, chip_note(fall[i], 0.4, 0.14, 2600), 0.15 * i, 0.45f);
    Filter filter;
    Noise noise(99);
    double p[3] = {0.0, 0.31, 0.62};
    const double start = 0.45;
    for (std::size_t i = samples(start); i < out.size(); ++i) {
        const double t = double(i) / RATE - start;
        // Squaring the bend makes the sag start slowly: halfway, at 0.45 seconds, the note has
        // dropped only 1.25 of its 5 semitones. From 0.9 seconds on it holds at 49.
        const double bend = std::min(1.0, t / 0.9);
        const double hz = note_hz(54.0 - 5.0 * bend * bend);
        float tone = 0.f;
        for (int v = 0; v < 3; ++v) {
            // The three saws sit at 0.6% below, on and 0.6% above the pitch, which thickens the
            // tone.
            const double step = hz * (1.0 + (v - 1) * 0.006) / RATE;
            tone += saw(p[v], step) / 3.f;
            p[v] = std::fmod(p[v] + step, 1.0);
        }
        const float env = pluck_env(t, 0.01, 0.5);
        const float body = filter.process(tone + noise.next() * 0.15f, 300.0 + 2200.0 * env, 1.2).low;
        // The phase is the integral of a falling pitch, 38 + 30 * exp(-t / 0.05) Hz, so the boom
        // starts at 68 Hz and settles at 38. Changing a rate here means changing its integral with
        // it.
        const float boom = float(std::sin(TAU * (38.0 * t + 30.0 * 0.05 * (1.0 - std::exp(-t / 0.05))))) *
                           pluck_env(t, 0.003, 0.35);
        out[i] += body * env * 0.9f + boom * 0.6f;
    }
    fade_out(out, 0.15);
    return out;
}

namespace {

// Bass root for each of the eight bars of the progression: D, D, B flat, B flat, G, G,
// A, A (D minor, with the major dominant to keep it uneasy).
constexpr int ROOTS[8] = {38, 38, 34, 34, 31, 31, 33, 33};
// The chord over each root, as offsets from it.
constexpr int CHORDS[8][3] = {{0, 3, 7}, {0, 3, 7}, {0, 4, 7}, {0, 4, 7},
                              {0, 3, 7}, {0, 3, 7}, {0, 4, 7}, {0, 4, 7}};

// The order matters: section_of casts bar / 8 straight to these values, so bars 0 to 7 are driving
// and bars 24 to 31 are breakdown.
enum Section { driving, rising, climax, breakdown };

Section section_of(std::size_t bar) { return Section(bar / 8); }

// Start of a step in samples: bar 1, step 4 is (16 + 4) * 5512 = 110240.
std::size_t at(std::size_t bar, std::size_t step) { return (bar * 16 + step) * STEP; }

Buffer kick() {
    Buffer out(samples(0.35));
    double phase = 0.0;
    Noise noise(7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        // The pitch drops from 155 Hz to 45 Hz with a 30 ms time constant, which gives the thump.
        // The noise below lasts only a few milliseconds and forms the click of the beater.
        const double hz = 45.0 + 110.0 * std::exp(-t / 0.03);
        phase = std::fmod(phase + hz / RATE, 1.0);
        out[i] = float(std::sin(TAU * phase)) * pluck_env(t, 0.001, 0.16) +
                 noise.next() * pluck_env(t, 0.0005, 0.002) * 0.4f;
    }
    fade_out(out, 0.02);
    return out;
}

Buffer snare() {
    Buffer out(samples(0.3));
    Noise noise(8);
    Filter filter;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        out[i] = filter.process(noise.next(), 1900.0, 0.7).band * pluck_env(t, 0.001, 0.09) * 1.6f +
                 float(std::sin(TAU * 185.0 * t)) * pluck_env(t, 0.001, 0.05) * 0.5f;
    }
    fade_out(out, 0.02);
    return out;
}

Buffer hat(double decay, std::uint32_t seed) {
    // Six time constants leave the envelope at about 0.0025, so little is lost where the buffer
    // ends.
    Buffer out(samples(decay * 6));
    Noise noise(seed);
    Filter filter;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        out[i] = filter.process(noise.next(), 7500.0, 0.9).high * pluck_env(t, 0.0005, decay);
    }
    fade_out(out, 0.01);
    return out;
}

// Here pluck_env moves only the cutoff; the volume holds until `length` and then ramps down over
// 0.03 extra seconds. At openness 1 the cutoff falls from about 1940 Hz to 440, at 0.6 from about
// 1220 to 320. The square wave runs an octave below the saw.
Buffer bass_note(int midi, std::size_t length, double openness) {
    Buffer out(length + samples(0.03));
    Filter filter;
    double p1 = 0.0, p2 = 0.0;
    const double hz = note_hz(midi);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        const double s1 = hz / RATE, s2 = hz * 0.5 / RATE;
        const float tone = 0.7f * saw(p1, s1) + 0.5f * square(p2, s2);
        p1 = std::fmod(p1 + s1, 1.0);
        p2 = std::fmod(p2 + s2, 1.0);
        const double gate = i < length ? 1.0 : std::max(0.0, 1.0 - double(i - length) / samples(0.03));
        const float env = pluck_env(t, 0.003, 0.09);
        const double cutoff = 140.0 + openness * (300.0 + 1500.0 * env);
        out[i] = filter.process(tone, cutoff, 1.6).low * float(gate * std::min(1.0, t / 0.003));
    }
    return out;
}

// Six saws, two for each chord tone (v / 2), one 0.5% flat and one 0.5% sharp. The scattered
// starting phases keep their edges from lining up at the first sample. The buffer is 0.8 seconds
// longer than `length`, so a chord fades out under the next.
Buffer pad_chord(const int (&chord)[3], int root, std::size_t length) {
    const std::size_t release = samples(0.8);
    Buffer out(length + release);
    Filter filter;
    double phases[6] = {0.0, 0.13, 0.29, 0.41, 0.57, 0.73};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        float tone = 0.f;
        for (int v = 0; v < 6; ++v) {
            const double hz = note_hz(root + 24 + chord[v / 2]) * (v % 2 ? 1.005 : 0.995);
            const double step = hz / RATE;
            tone += saw(phases[v], step);
            phases[v] = std::fmod(phases[v] + step, 1.0);
        }
        const double attack = std::min(1.0, t / 0.6);
        // The subtraction is unsigned, so it may only run once i has reached `length`.
        const double tail = i < length ? 1.0 : 1.0 - double(i - length) / double(release);
        const double cutoff = 500.0 + 500.0 * attack + 250.0 * std::sin(TAU * t / 3.0);
        out[i] = filter.process(tone / 6.f, cutoff, 0.9).low * float(attack * tail * tail);
    }
    return out;
}

Buffer arp_note(int midi, double brightness) {
    Buffer out(samples(0.25));
    Filter filter;
    double phase = 0.0;
    const double hz = note_hz(midi);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        const double step = hz / RATE;
        const float env = pluck_env(t, 0.002, 0.06);
        out[i] = filter.process(square(phase, step, 0.3), 600.0 + brightness * env, 1.2).low * env;
        phase = std::fmod(phase + step, 1.0);
    }
    fade_out(out, 0.01);
    return out;
}

Buffer lead_note(int midi, std::size_t length) {
    const std::size_t release = samples(0.2);
    Buffer out(length + release);
    double phase = 0.0;
    const double hz = note_hz(midi);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / RATE;
        // Up to a quarter of a semitone either way. It waits 0.15 seconds and needs another third
        // of a second to reach full depth, so short notes stay nearly straight.
        const double vibrato = std::pow(2.0, 0.25 / 12.0 * std::sin(TAU * 5.5 * t) * std::min(1.0, std::max(0.0, t - 0.15) * 3));
        const double step = hz * vibrato / RATE;
        const double attack = std::min(1.0, t / 0.03);
        const double tail = i < length ? 1.0 : 1.0 - double(i - length) / double(release);
        // The sine runs at exactly twice the phase, so it stays continuous when the phase wraps
        // from 1 to 0.
        out[i] = (0.7f * triangle(phase) + 0.3f * float(std::sin(TAU * phase * 2.0))) * float(attack * tail);
        phase = std::fmod(phase + step, 1.0);
    }
    return out;
}

Buffer riser(std::size_t length) {
    Buffer out(length);
    Noise noise(21);
    Filter filter;
    for (std::size_t i = 0; i < length; ++i) {
        const double x = double(i) / double(length);
        // The band climbs from 400 Hz towards 6000 (400 * 15) while the volume grows with the
        // square of x. It is loudest at the end, hence the short fade after it.
        out[i] = filter.process(noise.next(), 400.0 * std::pow(15.0, x), 2.0).band * float(x * x);
    }
    fade_out(out, 0.01);
    return out;
}

}  // namespace

Buffer make_soundtrack() {
    const std::size_t n = SOUNDTRACK_SAMPLES;
    // Each voice gets its own loop-long buffer, because the echo is applied to some of them only
    // and the gains differ in the final mix.
    Buffer drums(n, 0.f), bass(n, 0.f), pad(n, 0.f), arp(n, 0.f), lead(n, 0.f);
    const Buffer kick_hit = kick(), snare_hit = snare(), closed_hat = hat(0.025, 3), open_hat = hat(0.11, 4);

    // A driving sixteenth pattern: which steps sound, and which jump an octave.
    constexpr bool BASS_HITS[16] = {1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0};
    constexpr bool BASS_UP[16] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    // The arpeggio walks the chord: indexes into chord tones over two octaves.
    constexpr int ARP[16] = {0, 1, 2, 3, 2, 1, 4, 2, 0, 1, 2, 5, 2, 1, 4, 3};

    for (std::size_t bar = 0; bar < BARS; ++bar) {
        const Section section = section_of(bar);
        const int root = ROOTS[bar % 8];
        const auto& chord = CHORDS[bar % 8];
        const bool last_bar = bar == BARS - 1;

        for (std::size_t step = 0; step < 16; ++step) {
            const std::size_t when = at(bar, step);
            // Drums.
            const bool quarter = step % 4 == 0;
            // The kick rests during the breakdown, but returns in the last bar to lead back into
            // the start of the loop.
            if (quarter && (section != breakdown || last_bar)) add_wrapped(drums, kick_hit, when, 1.0f);
            if (section == climax && step % 8 == 4) add_wrapped(drums, snare_hit, when, 0.55f);
            // A snare roll over the second half of the last bar, its gain rising from 0.12 to
            // 0.47.
            if (last_bar && step >= 8) add_wrapped(drums, snare_hit, when, 0.12f + 0.05f * float(step - 8));
            // In the breakdown the hats play in every other bar. The order of the tests below
            // matters: offbeats (steps 2, 6, 10 and 14) are taken first, so the quiet hat gets
            // only the remaining steps, and in the driving section only the odd ones.
            if (section != breakdown || bar % 2 == 1) {
                const bool offbeat = step % 4 == 2;
                if (section == climax && offbeat) add_wrapped(drums, open_hat, when, 0.22f);
                else if (offbeat) add_wrapped(drums, closed_hat, when, 0.3f);
                else if (section != driving || step % 2 == 1) add_wrapped(drums, closed_hat, when, 0.12f);
            }
            // Bass.
            if (section == breakdown) {
                if (step == 0 || step == 8) add_wrapped(bass, bass_note(root, STEP * 7, 0.35), when, 0.8f);
            } else if (BASS_HITS[step]) {
                const double openness = section == driving ? 0.6 : section == rising ? 0.8 : 1.0;
                // The gate closes after four fifths of a step, which keeps repeated notes apart.
                add_wrapped(bass, bass_note(root + (BASS_UP[step] ? 12 : 0), STEP * 4 / 5, openness), when, 0.8f);
            }
            // Arpeggio.
            if (section != driving) {
                const int index = ARP[step];
                // Indexes 3 to 5 are the same chord tones an octave up. Over root 38 with a minor
                // chord, index 4 gives 38 + 36 + 3 + 12 = 89.
                const int note = root + 36 + chord[index % 3] + 12 * (index / 3);
                const double brightness = section == breakdown ? 1200.0 : 3500.0;
                add_wrapped(arp, arp_note(note, brightness), when, section == breakdown ? 0.5f : 0.6f);
            }
        }
        // Pads hold each chord for its two bars.
        if (bar % 2 == 0) {
            const float gain = section == climax || section == breakdown ? 0.55f : 0.35f;
            add_wrapped(pad, pad_chord(chord, root, STEP * 32), at(bar, 0), gain);
        }
    }

    struct Phrase {
        std::size_t bar, step, steps;
        int note;
    };
    // The melody covers bars 16 to 23, the climax. Its notes are absolute, not offsets from ROOTS,
    // so a change to the progression has to be matched here by hand.
    constexpr Phrase MELODY[] = {
        {16, 0, 8, 69},  {16, 8, 4, 74},  {16, 12, 4, 77}, {17, 0, 12, 76}, {17, 12, 4, 74},
        {18, 0, 8, 74},  {18, 8, 4, 70},  {18, 12, 4, 74}, {19, 0, 16, 77}, {20, 0, 8, 79},
        {20, 8, 8, 77},  {21, 0, 8, 74},  {21, 8, 8, 70},  {22, 0, 8, 73},  {22, 8, 8, 76},
        {23, 0, 16, 69},
    };
    for (const Phrase& p : MELODY) add_wrapped(lead, lead_note(p.note, p.steps * STEP - STEP / 4), at(p.bar, p.step), 0.4f);
    add_wrapped(drums, riser(STEP * 16), at(BARS - 1, 0), 0.35f);

    // The echoes run around the loop, so the first bars hear the last ones' echoes.
    const Buffer arp_wet = loop_echo(arp, STEP * 3, 0.35f, 0.45f);
    const Buffer lead_wet = loop_echo(lead, STEP * 3, 0.3f, 0.35f);

    Buffer mix(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float sum = drums[i] * 0.9f + bass[i] * 0.7f + pad[i] + arp_wet[i] * 0.35f + lead_wet[i] * 0.5f;
        // Quiet samples pass almost unchanged, a sum of 1 becomes about 0.73, and nothing exceeds
        // 1 / 1.1, about 0.91. It depends on the current sample alone, so the loop's seam is
        // untouched; a fade_out here would break it.
        mix[i] = std::tanh(sum * 1.1f) / 1.1f;  // gentle glue on the peaks
    }
    return mix;
}

}  // namespace mw::synth
