/*
 * Builds sound clips from raw samples, from WAV bytes or from a bare length, and writes silent WAV
 * data. Both WAV entry points and the asset factory end in one decoder call, whose result passes
 * through the sample check before a clip exists. Failure gives a null pointer.
 */
#include "platform/AudioClip.h"

#include "platform/Wav.h"

#include <algorithm>
#include <cmath>

namespace Platform {

// Out-of-range arguments are replaced, not refused: a negative length becomes 0. The frame count
// is worked out from the corrected values, so 0.5 s at 44100 gives 22050 frames while the sample
// data stays empty.
AudioClip::AudioClip(std::string name, float length, int32_t channels, int32_t frequency)
    : Object(std::move(name))
    , m_length(length > 0 ? length : 0)
    , m_channels(channels > 0 ? channels : 1)
    , m_frequency(frequency > 0 ? frequency : 44100)
    , m_frames(static_cast<int64_t>(std::llround(static_cast<double>(m_length) * m_frequency)))
{
}

std::unique_ptr<AudioClip> AudioClip::FromSamples(std::string name, int32_t channels, int32_t frequency, std::vector<float> samples)
{
    // Channels are tested first because the remainder divides by them. Five samples in stereo are
    // refused as half a frame; an empty vector passes as a clip of zero length.
    if ((channels != 1 && channels != 2) || frequency <= 0 || samples.size() % static_cast<size_t>(channels) != 0)
        return nullptr;
    const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
    auto clip = std::make_unique<AudioClip>(std::move(name), static_cast<float>(static_cast<double>(frames) / frequency), channels, frequency);
    // The constructor's count came from a float length, which can round wrongly in very long
    // clips, so the exact one replaces it.
    clip->m_frames = frames;
    clip->m_data = std::move(samples);
    return clip;
}

std::unique_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const uint8_t> bytes, std::string* error)
{
    WavData wav;
    const WavResult r = ReadWav(bytes, wav);
    if (r != WavResult::Ok) {
        if (error)
            *error = "AudioClip \"" + name + "\": " + std::string(WavResultText(r));
        return nullptr;
    }
    // The name is moved only here, since the error text above still needs it.
    return FromSamples(std::move(name), wav.channels, wav.rate, std::move(wav.samples));
}

std::unique_ptr<AudioClip> AudioClip::FromWav(std::string name, std::string_view bytes, std::string* error)
{
    return FromWav(std::move(name), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
}

std::unique_ptr<AudioClip> AudioClip::Parse(std::string name, std::string_view bytes, std::string* error)
{
    return FromWav(std::move(name), bytes, error);
}

std::string AudioClip::ToWav(float length, int32_t channels, int32_t frequency)
{
    const auto frames = static_cast<size_t>(std::llround(static_cast<double>(std::max(length, 0.0f)) * frequency));
    const std::vector<float> silence(frames * static_cast<size_t>(std::max(channels, 1)), 0.0f);
    return WriteWav16(silence, channels, frequency);
}

} // namespace Platform
