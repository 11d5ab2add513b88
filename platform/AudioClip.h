#pragma once
// Sound clips: the samples a sound source plays.
//
//     auto clip = Platform::AudioClip::FromWav("click", wavBytes, &error);  // null + error when malformed
//     clip->Length();        // seconds
//     auto tone = Platform::AudioClip::FromSamples("tone", 1, 48000, samples);
//
// In bundles a clip is the asset type "AudioClip" whose bytes are a WAV file (Wav.h: integer
// PCM, 8 or 16 bits, mono or stereo, any rate); a malformed file fails the asset's load with
// the reader's reason. Samples are kept as interleaved floats in [-1, 1]. A clip made with only
// a length (the constructor below) has no samples and plays as silence for that long. Main
// thread only, like every engine object.
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class AudioClip : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "AudioClip";

    AudioClip(std::string name, float length, int32_t channels = 1, int32_t frequency = 44100);

    // A clip of interleaved samples (channels 1 or 2, frequency > 0); null when they do not fit.
    static std::unique_ptr<AudioClip> FromSamples(std::string name, int32_t channels, int32_t frequency, std::vector<float> samples);
    // A clip from the bytes of a WAV file; null, with the reason in *error, when malformed.
    static std::unique_ptr<AudioClip> FromWav(std::string name, std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::unique_ptr<AudioClip> FromWav(std::string name, std::string_view bytes, std::string* error = nullptr);

    float Length() const { return m_length; }
    int32_t Channels() const { return m_channels; }
    int32_t Frequency() const { return m_frequency; }
    // Frames (one sample per channel each).
    int64_t Samples() const { return m_frames; }
    // Interleaved samples; empty for a clip made with only a length.
    std::span<const float> Data() const { return m_data; }

    // The bundle asset's factory: the bytes of a WAV file (FromWav).
    static std::unique_ptr<AudioClip> Parse(std::string name, std::string_view bytes, std::string* error = nullptr);
    // The bytes of a silent 16-bit WAV file of that length and shape (tools and tests).
    static std::string ToWav(float length, int32_t channels = 1, int32_t frequency = 44100);

private:
    float m_length;
    int32_t m_channels;
    int32_t m_frequency;
    int64_t m_frames;
    std::vector<float> m_data;
};

} // namespace Platform
