/*
 * Sets up sound and a glowing gem with content computed in code instead of loaded. Start installs
 * an options store, synthesises two clips, adds the media managers to the world and starts the
 * music; Tick then plays a click at a fixed interval. The clips belong to the demo while the audio
 * components get plain pointers to them, so the demo must outlive their playing.
 */
#include "samples/game/MediaDemo.h"

#include "framework/data/Options.h"
#include "framework/media/AudioBase.h"
#include "framework/media/GraphicsManager.h"
#include "framework/media/ScreenEffectShaders.h"
#include "framework/media/ScreenEffectsMgr.h"
#include "framework/media/SoundManager.h"
#include "launcher/GameLog.h"
#include "platform/Collider.h"
#include "platform/Material.h"
#include "platform/Mesh.h"

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace Games {

namespace {

constexpr int RATE = 22050;
constexpr float CLICK_SECONDS = 1.5f;

// Keeps option values in memory for as long as the store lives; an option that was not set answers
// nullopt, which leaves the choice of a default to the caller.
class MemoryOptions final : public Basalt::OptionValueStore {
public:
    std::optional<Basalt::OptionValue> Get(Basalt::Option o) const override
    {
        auto it = m_values.find(o);
        return it == m_values.end() ? std::nullopt : std::optional(it->second);
    }
    void Set(Basalt::Option o, const Basalt::OptionValue& v) override { m_values[o] = v; }

private:
    std::map<Basalt::Option, Basalt::OptionValue> m_values;
};

std::vector<float> Tone(float seconds, float frequency, float level, float decay)
{
    std::vector<float> s(static_cast<size_t>(seconds * RATE));
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / RATE;
        s[i] = level * std::exp(-decay * t) * std::sin(2 * std::numbers::pi_v<float> * frequency * t);
    }
    return s;
}

std::shared_ptr<Platform::Mesh> Gem()
{
    auto m = std::make_shared<Platform::Mesh>();
    m->name = "Gem";
    std::vector<Platform::Vector3> v;
    // The bits of i choose the corner's signs for x, y and z: 5 is binary 101 and gives (0.4,
    // -0.4, 0.4). The triangle list relies on this numbering, with two triangles for each of the
    // six faces.
    for (int i = 0; i < 8; ++i)
        v.push_back({ i & 1 ? 0.4f : -0.4f, i & 2 ? 0.4f : -0.4f, i & 4 ? 0.4f : -0.4f });
    m->SetVertices(v);
    m->SetTriangles({ 0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3 });
    return m;
}

} // namespace

void MediaDemo::Start(Platform::GameObject* world)
{
    // Installed before the managers are added, so the frame rate of 60 is there when they look it
    // up.
    auto options = std::make_shared<MemoryOptions>();
    options->Set(Basalt::Option::GFX_TARGET_FRAME_RATE, int32_t { 60 });
    Basalt::Options::Get().SetValueStore(options);

    // A loop of four notes, and a blip.
    std::vector<float> music;
    // Four notes of 0.5 s are joined end to end into a clip of 2 s, or 44100 samples.
    for (float note : { 262.0f, 330.0f, 392.0f, 330.0f }) {
        const std::vector<float> t = Tone(0.5f, note, 0.25f, 2.0f);
        music.insert(music.end(), t.begin(), t.end());
    }
    m_music = std::shared_ptr<Platform::AudioClip>(Platform::AudioClip::FromSamples("DemoTheme", 1, RATE, std::move(music)));
    m_click = std::shared_ptr<Platform::AudioClip>(Platform::AudioClip::FromSamples("DemoClick", 1, RATE, Tone(0.08f, 1760, 0.5f, 40)));

    world->AddComponent<Basalt::SoundManager>();
    world->AddComponent<Basalt::GraphicsManager>();
    world->AddComponent<Basalt::ScreenEffectsMgr>();

    auto* theme = world->AddComponent<Basalt::AudioBase>();
    theme->audioType = Basalt::AudioType::audio_BGM;
    theme->trigger = Basalt::Trigger::None;
    theme->audioClip = m_music.get();
    // Called after the type, trigger and clip are set; with the trigger at None, this call is what
    // starts the music.
    theme->PlaySound();

    // The gem: glowing, and a scene sound that clicks when it is tapped.
    // It hovers beside the character's start, at head height, in the third-person camera's view
    // (clear of the character's capsule: its controller would be pushed by the gem's collider).
    auto* gem = Platform::GameObject::Create("Gem", world);
    gem->GetTransform().SetPosition({ 0, 1.5f, 2.5f });
    gem->GetTransform().SetEulerAngles({ 30, 45, 0 });
    gem->AddComponent<Platform::MeshFilter>()->mesh = Gem();
    auto material = std::make_shared<Platform::Material>("Gem", Basalt::GLOWING_SURFACE_SHADER);
    material->SetMainColor({ 0.2f, 0.6f, 1, 1 });
    gem->AddComponent<Platform::MeshRenderer>()->SetSharedMaterial(material);
    // Matches the mesh, whose corners lie 0.4 from the centre on each axis.
    gem->AddComponent<Platform::BoxCollider>()->size = { 0.8f, 0.8f, 0.8f };
    gem->AddComponent<Basalt::ScreenEffectGlow>();
    auto* tap = gem->AddComponent<Basalt::AudioBase>();
    tap->audioType = Basalt::AudioType::audio_Scene;
    tap->audioClip = m_click.get();
    m_gem = gem;

    auto* click = world->AddComponent<Basalt::AudioBase>();
    click->trigger = Basalt::Trigger::None;
    click->audioClip = m_click.get();
    m_clickSound = click;
    Morrow::GameLog::Simulation().Info("MediaDemo - music {0} ({1:F1} s), clicks every {2:F1} s, a glowing gem.", m_music->Name(),
        m_music->Length(), CLICK_SECONDS);
}

void MediaDemo::Tick(float dt)
{
    // Null before Start and after Stop, in which case the clock stands still as well.
    auto* click = dynamic_cast<Basalt::AudioBase*>(m_clickSound.Get());
    if (!click)
        return;
    m_clickClock += dt;
    if (m_clickClock >= CLICK_SECONDS) {
        // Starting again from 0 drops the overshoot, so the interval is at least CLICK_SECONDS and
        // stretches to the next frame; a long frame gives one click, not several.
        m_clickClock = 0;
        click->PlaySound();
        if (++m_clicks == 1)
            Morrow::GameLog::Simulation().Info("MediaDemo - first click sound.");
    }
}

// Lets go of the handles and destroys nothing: the gem and the audio components hang on the world
// object. The clips are kept, since those components may still point at them.
void MediaDemo::Stop()
{
    m_clickSound.Reset();
    m_gem.Reset();
}

} // namespace Games
