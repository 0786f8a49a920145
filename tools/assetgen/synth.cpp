/*
 * Supplies the building blocks for making and finishing sounds: oscillators, noise, filters,
 * envelopes, mixing, loudness and WAV files. The oscillators keep no state, so the caller holds
 * the phase and passes the step per sample, while Noise, Filter and Biquad carry state and need a
 * fresh object for each independent signal. Looped material is run through twice wherever a filter
 * or echo has memory, so that its end leads into its beginning. Levelling measures a weighted copy
 * of the buffer and then scales the original.
 */
#include "assetgen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace mw::synth {

namespace {

// The step correction that removes most of the aliasing of a hard edge.
double poly_blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// WAV fields are little-endian; writing byte by byte gives that order on any host.
void put16(std::ofstream& out, std::uint16_t v) {
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

std::uint32_t get32(const unsigned char* p) {
    // The top byte is widened to unsigned first, because shifting it by 24 as an int could run
    // into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// The standard second-order sections of the audio cookbook.
class Biquad final {
public:
    static Biquad high_shelf(double hz, double gain_db, double q) {
        // Divided by 40, not 20, because `a` is the square root of the shelf's linear gain.
        const double a = std::pow(10.0, gain_db / 40.0), w = 2.0 * std::numbers::pi * hz / RATE;
        const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q), sa = 2.0 * std::sqrt(a) * alpha;
        return Biquad(a * ((a + 1) + (a - 1) * cw + sa), -2 * a * ((a - 1) + (a + 1) * cw),
                      a * ((a + 1) + (a - 1) * cw - sa), (a + 1) - (a - 1) * cw + sa,
                      2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - sa);
    }
    static Biquad high_pass(double hz, double q) {
        const double w = 2.0 * std::numbers::pi * hz / RATE;
        const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        return Biquad((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
    }
    float process(float in) {
        // The order is part of the filter: z1_ must take the old z2_ before z2_ is replaced.
        const double out = b0_ * in + z1_;
        z1_ = b1_ * in - a1_ * out + z2_;
        z2_ = b2_ * in - a2_ * out;
        return float(out);
    }

private:
    // Dividing by a0 once here spares process a sixth coefficient.
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}
    double b0_, b1_, b2_, a1_, a2_;
    double z1_ = 0.0, z2_ = 0.0;
};

}  // namespace

void highpass(Buffer& b, double hz, bool looped) {
    Biquad filter = Biquad::high_pass(hz, 0.7071);
    // Once around the loop to settle the filter on its own end, then for real.
    if (looped)
        for (float v : b) filter.process(v);
    for (float& v : b) v = filter.process(v);
}

// Note 69 is 440 Hz and 12 notes double it, so 81 is 880. Fractions are allowed, which lets a
// caller glide between notes.
double note_hz(double midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69.0) / 12.0); }

// A xorshift generator: zero would map to itself forever, so the constructor replaces a zero seed.
// The top 24 bits fit a float exactly, so the result never rounds up to 1.
float Noise::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return float(state_ >> 8) / float(1u << 23) - 1.f;
}

float saw(double phase, double step) {
    return float(2.0 * phase - 1.0 - poly_blep(phase, step));
}

float square(double phase, double step, double width) {
    const double naive = phase < width ? 1.0 : -1.0;
    // One correction for each edge: the rise at phase 0 and the fall at `width`. The second phase
    // is shifted so that it wraps exactly where the fall is.
    return float(naive + poly_blep(phase, step) - poly_blep(std::fmod(phase + 1.0 - width, 1.0), step));
}

// Takes no step because a triangle has corners but no jumps to smooth.
float triangle(double phase) { return float(4.0 * std::abs(phase - 0.5) - 1.0); }

Filter::Out Filter::process(float in, double cutoff_hz, double resonance) {
    // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
    // 19845 Hz. The coefficients are worked out afresh for each sample, so callers may move the
    // cutoff at will.
    const double fc = std::clamp(cutoff_hz, 10.0, RATE * 0.45);
    const double g = std::tan(std::numbers::pi * fc / RATE);
    const double k = 1.0 / std::max(resonance, 0.1);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    // v1 and v2 both read the old state, so the two updates come last.
    const double v3 = in - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {float(v2), float(v1), float(in - k * v1 - v2)};
}

float pluck_env(double t, double attack, double decay) {
    if (t < 0.0) return 0.f;
    // An attack of zero never reaches this division; the envelope then starts at 1.
    if (t < attack) return float(t / attack);
    return float(std::exp(-(t - attack) / decay));
}

void add_wrapped(Buffer& mix, const Buffer& source, std::size_t start, float gain) {
    const std::size_t n = mix.size();
    // With start = n - 2, the samples land at n - 2, n - 1, 0, 1 and so on. A source longer than
    // the mix wraps repeatedly; the mix must not be empty.
    for (std::size_t i = 0; i < source.size(); ++i) mix[(start + i) % n] += source[i] * gain;
}

Buffer loop_echo(const Buffer& dry, std::size_t delay, float feedback, float wet) {
    const std::size_t n = dry.size();
    // `delay` must be at least 1, as it sizes the line and divides the position.
    Buffer line(delay, 0.f), out(n, 0.f);
    std::size_t pos = 0;
    // The first pass fills the echo line with the loop's own end; the second is kept.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i) {
            const float echoed = line[pos];
            // `pos` and the line carry over between passes, as the loop itself does. The first
            // echo is heard at `wet`, each later one `feedback` times the last: 0.45, then 0.1575
            // with a feedback of 0.35.
            line[pos] = dry[i] + echoed * feedback;
            pos = (pos + 1) % delay;
            if (pass == 1) out[i] = dry[i] + echoed * wet;
        }
    return out;
}

float peak(const Buffer& b) {
    float p = 0.f;
    for (float v : b) p = std::max(p, std::abs(v));
    return p;
}

float loudness(const Buffer& b, std::size_t window) {
    Buffer weighted = b;
    Biquad shelf = Biquad::high_shelf(1681.97, 3.99984, 0.7071752);
    Biquad low_cut = Biquad::high_pass(38.13547, 0.5003270);
    for (float& v : weighted) v = low_cut.process(shelf.process(v));
    window = std::min(window, weighted.size());
    double best = 0.0;
    // Windows overlap by three quarters, so a loud stretch is not split between two. The minimum
    // step of 1 keeps the loop moving for tiny windows.
    for (std::size_t start = 0; start + window <= weighted.size(); start += std::max<std::size_t>(window / 4, 1)) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) sum += double(weighted[i]) * weighted[i];
        best = std::max(best, sum / double(window));
    }
    return float(std::sqrt(best));
}

// The floor keeps silence finite, at -180 dB.
double to_db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-9)); }

float level(Buffer& b, double target_db, double max_peak_db) {
    const float now = loudness(b);
    // Silence has no gain that would reach the target, and returning here avoids dividing by zero.
    if (now <= 0.f) return 1.f;
    float gain = float(std::pow(10.0, target_db / 20.0) / now);
    const float limit = float(std::pow(10.0, max_peak_db / 20.0));
    // The peak limit wins over the target. At loudness 0.1 and peak 0.6, a target of -14 dB asks
    // for a gain of about 2.0, but a -1 dB limit allows 1.49.
    gain = std::min(gain, limit / peak(b));
    for (float& v : b) v *= gain;
    return gain;
}

void write_wav(const std::string& path, const Buffer& b) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write("RIFF", 4);
    // 36 is what follows this field before the samples: 4 bytes of "WAVE", 24 of format chunk and
    // 8 of data header.
    put32(out, std::uint32_t(36 + b.size() * 2));
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, RATE);
    put32(out, RATE * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, std::uint32_t(b.size() * 2));
    for (std::size_t i = 0; i < b.size(); ++i) {
        const long v = std::lround(double(b[i]) * 32767.0);
        // The range is symmetric, so -32768 is refused too.
        if (v > 32767 || v < -32767)
            throw std::runtime_error(path + " clips at sample " + std::to_string(i));
        put16(out, std::uint16_t(std::int16_t(v)));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

Buffer read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + " is not a WAV file");
    int channels = 0, bits = 0;
    for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
        const std::uint32_t size = get32(&bytes[pos + 4]);
        const std::size_t body = pos + 8;
        // A data chunk that claims more than the file holds is cut to what is there.
        const std::size_t end = std::min(bytes.size(), body + std::size_t(size));
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && size >= 16) {
            channels = bytes[body + 2] | (bytes[body + 3] << 8);
            bits = bytes[body + 14] | (bytes[body + 15] << 8);
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            // Both values start at 0, so a data chunk that comes before the format chunk also ends
            // up here.
            if (bits != 16 || channels < 1) throw std::runtime_error(path + ": not 16-bit PCM");
            Buffer b;
            for (std::size_t i = body; i + 2 * channels <= end; i += 2 * channels) {
                float sum = 0.f;
                for (int ch = 0; ch < channels; ++ch)
                    sum += float(std::int16_t(bytes[i + 2 * ch] | (bytes[i + 2 * ch + 1] << 8)));
                b.push_back(sum / float(channels) / 32768.f);
            }
            return b;
        }
        // Chunks are padded to an even length, and the padding byte is not counted in `size`.
        pos = body + size + (size & 1);
    }
    throw std::runtime_error(path + " has no audio");
}

}  // namespace mw::synth
