#pragma once

// What the effects' decoding and the soundtrack's streaming share of libmpg123: a decoder
// set up alike for both, and its error in words.

#include <mpg123.h>

#include <cstddef>
#include <string>

namespace mw::sound_output {

// A decoder that says nothing on the console, where only the sound manager is meant to
// speak (its errors still reach the caller, and from there the sound manager's report),
// and skips a tag at the start of the stream rather than read it: a tag may claim 256 MB,
// and the game shows none of it.
inline mpg123_handle* quiet_decoder(int* code) {
    mpg123_handle* decoder = mpg123_new(nullptr, code);
    if (decoder) mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    return decoder;
}

// Only 16-bit output, at the stream's own rate and channels, which SDL converts.
inline void accept_16_bit_at_every_rate(mpg123_handle* decoder) {
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    std::size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (std::size_t i = 0; i < rate_count; ++i) {
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
}

inline std::string decoder_error(mpg123_handle* decoder, int code) {
    return code == MPG123_ERR && decoder ? mpg123_strerror(decoder) : mpg123_plain_strerror(code);
}

// Closes and frees a decoder, for std::unique_ptr.
struct DecoderDeleter {
    void operator()(mpg123_handle* decoder) const {
        mpg123_close(decoder);
        mpg123_delete(decoder);
    }
};

}  // namespace mw::sound_output
