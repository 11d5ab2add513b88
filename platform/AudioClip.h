#pragma once
// Sound clips as assets: what a sound source would play.
//
// Stored in bundles as JSON documents of the asset type "AudioClip":
//     { "length": 1.25, "channels": 2, "frequency": 44100 }
// "length" in seconds (not negative), "channels" 1..8 and "frequency" in Hz (positive), the last
// two optional (1 and 44100). Nothing is played: the engine layer keeps what a game can ask of a
// clip. Parse refuses anything else with a reason. Main thread only.
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class AudioClip : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "AudioClip";

    AudioClip(std::string name, float length, int32_t channels = 1, int32_t frequency = 44100)
        : Object(std::move(name)), m_length(length), m_channels(channels), m_frequency(frequency) {}

    float Length() const { return m_length; }
    int32_t Channels() const { return m_channels; }
    int32_t Frequency() const { return m_frequency; }

    static std::unique_ptr<AudioClip> Parse(std::string name, std::string_view json, std::string* error = nullptr);
    static std::string ToJson(float length, int32_t channels = 1, int32_t frequency = 44100);

private:
    float m_length;
    int32_t m_channels;
    int32_t m_frequency;
};

} // namespace Platform
