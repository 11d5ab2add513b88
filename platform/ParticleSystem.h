#pragma once
// ParticleSystem — an effect that plays for a while on its scene object.
//
//     auto* ps = go->AddComponent<Platform::ParticleSystem>();
//     ps->duration = 1.5f;
//     ps->Play();                 // IsPlaying() until 1.5 s of game time have passed
//     ps->Stop();
//
// Nothing is drawn: the engine layer keeps the state a game observes — whether the system plays,
// how long it has played (PlayedTime, scaled game time), how often it was started. A looping system
// plays until stopped; any other one stops by itself once PlayedTime reaches `duration`. With
// `playOnAwake` the system starts when its object is first enabled. An object pool starts the
// system it spawns (ObjectPool::SpawnParticleSystem). Registered as "Platform.ParticleSystem"
// (fields "duration", "loop", "playOnAwake") by RegisterRenderTypes (Renderer.h).
// Main thread only.
#include "platform/Component.h"

#include <cstdint>

namespace Platform {

class ParticleSystem : public Component {
public:
    float duration = 5;
    bool loop = false;
    bool playOnAwake = false;

    // From the beginning, also while already playing.
    void Play();
    void Stop();
    bool IsPlaying() const { return m_playing; }
    // Scaled seconds since the last Play (kept after the system stopped).
    float PlayedTime() const { return m_time; }
    // How many times Play was called (tests, diagnostics).
    int32_t PlayCount() const { return m_playCount; }

    void OnEnable() override;
    void OnUpdate() override;

private:
    float m_time = 0;
    int32_t m_playCount = 0;
    bool m_playing = false;
    bool m_awoken = false;
};

} // namespace Platform
