#pragma once
// WAV files: the reader behind sound clips and the writer behind `morrow --audio-out`.
//
//     Platform::WavData wav;
//     Platform::WavResult r = Platform::ReadWav(bytes, wav);
//     if (r != Platform::WavResult::Ok) error = Platform::WavResultText(r);
//     std::string file = Platform::WriteWav16(samples, 2, 48000);   // interleaved floats
//
// Read: RIFF/WAVE with a "fmt " chunk of integer PCM (format 1, or the extensible format with
// the PCM sub-format), 8 bits (unsigned) or 16 bits (signed little-endian), 1 or 2 channels, any
// positive rate, and a "data" chunk; other chunks are skipped (word-aligned, as RIFF pads them).
// Samples become floats in [-1, 1): 16-bit v / 32768, 8-bit (v - 128) / 128. A data chunk that
// runs past the end of the file, or whose size is not a whole number of frames, is refused, as
// is everything else that does not fit: a reader of untrusted bytes never reads past them.
// Write: 16-bit PCM, values clamped to [-1, 1] and rounded.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class WavResult : int32_t {
    Ok = 0,
    NotRiff = 1,         // no "RIFF" header
    NotWave = 2,         // RIFF, but not of form "WAVE"
    BadChunk = 3,        // a chunk header or size runs past the end of the file
    MissingFormat = 4,   // no "fmt " chunk before the data
    BadFormat = 5,       // a "fmt " chunk too short, or a block size that does not fit
    NotPcm = 6,          // compressed or floating-point samples
    BadChannels = 7,     // neither mono nor stereo
    BadRate = 8,         // sample rate 0
    BadBits = 9,         // neither 8 nor 16 bits
    MissingData = 10,    // no "data" chunk
    PartialFrame = 11,   // data size not a whole number of frames
};

// A short English reason for a result ("not a RIFF file").
std::string_view WavResultText(WavResult result);

struct WavData {
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bits = 0;
    std::vector<float> samples; // interleaved, frames x channels
};

WavResult ReadWav(std::span<const uint8_t> bytes, WavData& out);

// A 16-bit PCM WAV file of interleaved samples.
std::string WriteWav16(std::span<const float> samples, int32_t channels, int32_t rate);

} // namespace Platform
