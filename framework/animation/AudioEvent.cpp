#include "framework/animation/AudioEvent.h"

#include "framework/media/SoundManager.h"
#include "platform/AudioClip.h"
#include "platform/GameObject.h"

namespace Basalt {

namespace {

// The AudioBase an event adds. The effect source it plays on belongs to the sound manager's
// pool, which hands it to the next sound as it is: the event's pitch is taken off again before
// the source goes back, however the component goes (removed after its clip, by Stop, or with
// the caller).
class EventAudio final : public AudioBase {
public:
    void SetPitch(float pitch)
    {
        Platform::AudioSource* source = AudioSource();
        if (!source)
            return;
        m_pooledPitch = source->pitch;
        m_pitched = source;
        source->pitch = pitch;
    }
    void OnDestroy() override
    {
        if (Platform::AudioSource* source = m_pitched.Get(); source && source == AudioSource())
            source->pitch = m_pooledPitch;
        AudioBase::OnDestroy();
    }

private:
    Platform::Ref<Platform::AudioSource> m_pitched;
    float m_pooledPitch = 1;
};

} // namespace

void AudioEvent::LoadTemplate()
{
    audioClip.Load();
}

void AudioEvent::Start(Platform::GameObject* caller)
{
    auto* clip = dynamic_cast<Platform::AudioClip*>(audioClip.GetObject());
    if (!clip || !caller)
        return;
    if (!SoundManager::GameMode()) {
        auto* source = caller->AddComponent<Platform::AudioSource>();
        source->clip = clip;
        source->volume = volume;
        source->pitch = pitch;
        source->Play();
        Platform::Destroy(source, clip->Length());
        m_source = source;
        return;
    }
    auto* audio = caller->AddComponent<EventAudio>();
    audio->audioClip = clip;
    audio->volume = volume;
    audio->audioType = AudioType::audio_Effet;
    audio->PlaySound();
    audio->SetPitch(pitch);
    Platform::Destroy(audio, clip->Length());
    m_audio = audio;
}

void AudioEvent::Stop()
{
    if (AudioBase* audio = m_audio.Get()) {
        if (Platform::AudioSource* source = audio->AudioSource())
            source->Stop();
        Platform::Destroy(audio);
    }
    m_audio.Reset();
    if (Platform::AudioSource* source = m_source.Get()) {
        source->Stop();
        Platform::Destroy(source);
    }
    m_source.Reset();
}

void AudioEvent::Destroy()
{
    Stop();
    audioClip.Destroy();
}

} // namespace Basalt
