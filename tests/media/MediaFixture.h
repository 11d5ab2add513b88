/*
 * Puts static engine, sound, rendering and option state back before and after a test, so that one
 * test does not see what another left. Setup resets first, then installs a log config reader,
 * loads it, and empties the console's recent messages, so later counts start from nothing. Tests
 * then drive the engine and read results back through the recent console messages or the last
 * audio mix. The byte helpers append to a growing string, which lets a WAV header be written field
 * by field.
 */
#pragma once
// A manual-clock engine with every process-wide piece of sound and rendering state put back,
// the System and FullScreenFX loggers shown on the engine console, and helpers for clips, WAV
// bytes and scenes.
#include "framework/data/Options.h"
#include "framework/diagnostics/Log.h"
#include "framework/media/GraphicsResolution.h"
#include "framework/media/SoundManager.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Console.h"
#include "platform/EngineFixture.h"
#include "platform/GpuDriver.h"
#include "platform/Graphics.h"
#include "platform/Input.h"
#include "platform/QualitySettings.h"
#include "platform/Shader.h"
#include "platform/Time.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MediaTests {

// Options kept in memory, as a game's store would keep them.
class MemoryStore final : public Basalt::OptionValueStore {
public:
    std::map<Basalt::Option, Basalt::OptionValue> values;
    std::optional<Basalt::OptionValue> Get(Basalt::Option o) const override
    {
        auto it = values.find(o);
        // The result holds a copy of the stored value, and an option that was not set gives
        // nullopt rather than a default.
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void Set(Basalt::Option o, const Basalt::OptionValue& v) override { values[o] = v; }
};

// Writes the low byte first whatever the host's byte order, as WAV needs: 16 becomes 10 00 00 00
// in hex.
inline void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void PutU16(std::string& s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

// A WAV file: format 1 PCM unless told, with the given raw data bytes.
inline std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data, uint16_t format = 1)
{
    std::string fmt;
    PutU16(fmt, format);
    PutU16(fmt, channels);
    PutU32(fmt, rate);
    // Multiplying before dividing keeps part-byte sample sizes exact: 48000 x 2 x 16 / 8 = 192000
    // bytes a second.
    PutU32(fmt, rate * channels * bits / 8);
    PutU16(fmt, static_cast<uint16_t>(channels * bits / 8));
    PutU16(fmt, bits);
    std::string s = "RIFF";
    // Counts what follows this field. With a 16-byte fmt body and 4 data bytes it is 4 + 8 + 16 +
    // 8 + 4 = 40, in a file of 48 bytes.
    PutU32(s, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    s += "WAVEfmt ";
    PutU32(s, static_cast<uint32_t>(fmt.size()));
    s += fmt;
    s += "data";
    PutU32(s, static_cast<uint32_t>(data.size()));
    s += data;
    return s;
}

inline std::string Pcm16(std::initializer_list<int16_t> values)
{
    std::string s;
    for (int16_t v : values)
        PutU16(s, static_cast<uint16_t>(v));
    return s;
}

class MediaTest : public TestSupport::EngineTest {
protected:
    // Shares ownership of the clips Level makes, so its raw pointers stay valid until the fixture
    // is destroyed, after TearDown.
    std::vector<std::shared_ptr<Platform::AudioClip>> clips;

    void SetUp() override
    {
        Reset();
        // The answer is returned at once, so the callback parameter is left unused.
        Basalt::Log::SetConfigReader([](const std::string&, std::function<void(Basalt::Log::ConfigLines)>) {
            return std::optional<Basalt::Log::ConfigLines>(Basalt::Log::ConfigLines {
                { "System", "ConsolePrinting", "on" }, { "FullScreenFX", "ConsolePrinting", "on" } });
        });
        Basalt::Log::Load();
        // Comes last, so messages printed by the reset or the log loading are not counted by Lines
        // or Warnings.
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        Basalt::Log::SetConfigReader(nullptr);
        Basalt::Log::Load();
        Reset();
    }
    static void Reset()
    {
        Platform::Application::ResetForTests();
        Platform::Audio::ResetForTests();
        Platform::Graphics::ResetForTests();
        Platform::QualitySettings::ResetForTests();
        Platform::Input::ResetForTests();
        Platform::GpuDriver::Install(nullptr);
        Basalt::SoundManager::ResetForTests();
        Basalt::Options::Get().ResetForTests();
        Basalt::GraphicsResolution::ResetForTests();
    }

    // A clip holding one value for `seconds` (a constant level is easy to find in the mix).
    Platform::AudioClip* Level(float value, double seconds, int rate = 48000, int channels = 1, std::string name = "level")
    {
        // Rounding guards against products just under a whole number: 0.29 x 100 is 28.999... in
        // doubles, and truncation would lose a frame.
        const auto frames = static_cast<size_t>(std::llround(seconds * rate));
        auto clip = std::shared_ptr<Platform::AudioClip>(
            Platform::AudioClip::FromSamples(std::move(name), channels, rate, std::vector<float>(frames * channels, value)));
        clips.push_back(clip);
        return clip.get();
    }

    // Lines logged on a logger, without its "[Name] " prefix.
    static std::vector<std::string> Lines(const std::string& logger)
    {
        std::vector<std::string> out;
        // The closing bracket is part of the match, so a logger whose name merely begins with this
        // one is left out.
        const std::string prefix = "[" + logger + "] ";
        for (const auto& m : Platform::Console::Recent())
            if (m.message.starts_with(prefix))
                out.push_back(m.message.substr(prefix.size()));
        return out;
    }
    static int Warnings(const std::string& containing)
    {
        int n = 0;
        for (const auto& m : Platform::Console::Recent())
            if (m.type == Platform::LogType::Warning && m.message.find(containing) != std::string::npos)
                ++n;
        return n;
    }

    static Platform::Camera* MainCamera(Platform::Vector3 position = { 0, 0, -10 })
    {
        auto* go = Platform::GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        go->GetTransform().SetPosition(position);
        return go->AddComponent<Platform::Camera>();
    }

    // The largest absolute sample of the last frame's mix, per channel.
    static float Peak()
    {
        // Channels are folded into one value, and an empty mix gives 0.
        float peak = 0;
        for (float v : Platform::Audio::LastMix())
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
};

} // namespace MediaTests
