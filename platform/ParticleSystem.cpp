/*
 * Keeps the play state and clock of a particle effect.
 */
#include "platform/ParticleSystem.h"

#include "platform/Time.h"

namespace Platform {

void ParticleSystem::Play()
{
    m_playing = true;
    m_time = 0;
    ++m_playCount;
}

void ParticleSystem::Stop() { m_playing = false; }

void ParticleSystem::OnEnable()
{
    // m_awoken is set below on the first enable, so later enables never restart it here.
    if (playOnAwake && !m_awoken)
        Play();
    m_awoken = true;
}

void ParticleSystem::OnUpdate()
{
    if (!m_playing)
        return;
    m_time += Time::DeltaTime();
    if (!loop && m_time >= duration)
        m_playing = false;
}

} // namespace Platform
