// The WAV reader fed arbitrary bytes. What it accepts must be a clip of mono or stereo samples in
// [-1, 1) at a positive rate, whole frames only; written back as 16-bit PCM it must read again to
// the same shape and (within the 16-bit step) the same samples; and a clip made from the same
// bytes must agree with the reader.
#include "platform/AudioClip.h"
#include "platform/Wav.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::WavData wav;
    const Platform::WavResult result = Platform::ReadWav({ data, size }, wav);
    std::string error;
    auto clip = Platform::AudioClip::FromWav("fuzz", std::span<const uint8_t>(data, size), &error);
    Require((result == Platform::WavResult::Ok) == (clip != nullptr));
    if (result != Platform::WavResult::Ok) {
        Require(!error.empty());
        return 0;
    }
    Require(wav.channels == 1 || wav.channels == 2);
    Require(wav.rate > 0);
    Require(wav.bits == 8 || wav.bits == 16);
    Require(wav.samples.size() % static_cast<size_t>(wav.channels) == 0);
    Require(wav.samples.size() * static_cast<size_t>(wav.bits / 8) <= size);
    for (float v : wav.samples)
        Require(v >= -1.0f && v < 1.0f);
    Require(clip->Channels() == wav.channels && clip->Frequency() == wav.rate);
    Require(clip->Samples() == static_cast<int64_t>(wav.samples.size()) / wav.channels);

    const std::string again = Platform::WriteWav16(wav.samples, wav.channels, wav.rate);
    Platform::WavData back;
    Require(Platform::ReadWav({ reinterpret_cast<const uint8_t*>(again.data()), again.size() }, back) == Platform::WavResult::Ok);
    Require(back.channels == wav.channels && back.rate == wav.rate && back.bits == 16);
    Require(back.samples.size() == wav.samples.size());
    for (size_t i = 0; i < wav.samples.size(); ++i)
        Require(std::fabs(back.samples[i] - wav.samples[i]) <= 2.0f / 32768.0f);
    return 0;
}
