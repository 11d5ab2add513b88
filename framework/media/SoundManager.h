#pragma once
// SoundManager: the game's two sound channels — one looping music source and effects played on
// sources taken from a pool of idle ones — each with its own settings (mute, volume, pitch).
//
//     auto* sound = managers->AddComponent<Basalt::SoundManager>();   // one per run; sets GameMode
//     sound->SetBGMVolume(0.6f);                                      // kept even before music plays
//     auto* click = button->AddComponent<Basalt::AudioBase>();        // AudioBase.h
//     click->audioClip = clipFromBundle;
//
// Init finds the listener (the remembered one while it is active and enabled, else the first
// active, enabled listener, else one added to the main camera, or to the first camera) and
// makes the object "SoundManagerPool" (surviving scene loads) that parents every generated
// source, "AudioModule_" + the sound type's name. Until a listener can be found Init answers
// false, and every operation that needs it tries again; the pool object and the settings of the
// first attempt are kept across attempts, and every channel setter stores its value at once
// (applying it to the sources that exist), so nothing set meanwhile is lost.
//
// PlaySound answers the source a sound plays on, or none: no sound or clip, no listener, an
// inaudible volume (0.01 or less after the channel volume), or the music already playing that
// clip. The caller owns an effect source until it gives it back with ReleaseSource; the pool
// keeps at most FXSetting().PoolSize idle sources (last released reused first), inactive and
// stopped. The setters reach the pooled sources and the music source, not the effect sources
// that AudioBase components hold (those take the settings when they play again). Nothing is
// logged. Main thread only.
#include "framework/core/EnumUtils.h"
#include "platform/Audio.h"
#include "platform/Component.h"

#include <cstdint>
#include <vector>

namespace Basalt {

class AudioBase;

enum class AudioType : int32_t { audio_BGM = 0, audio_UI = 1, audio_Scene = 2, audio_Effet = 3 };
enum class Trigger : int32_t { OnClick = 0, OnActivate = 1, OnDeactivate = 2, None = 3 };

template <> struct EnumInfo<AudioType> {
    static constexpr std::string_view FULL_NAME = "Basalt.AudioType";
    static constexpr std::pair<std::string_view, AudioType> VALUES[] = {
        { "audio_BGM", AudioType::audio_BGM }, { "audio_UI", AudioType::audio_UI },
        { "audio_Scene", AudioType::audio_Scene }, { "audio_Effet", AudioType::audio_Effet },
    };
};
template <> struct EnumInfo<Trigger> {
    static constexpr std::string_view FULL_NAME = "Basalt.Trigger";
    static constexpr std::pair<std::string_view, Trigger> VALUES[] = {
        { "OnClick", Trigger::OnClick }, { "OnActivate", Trigger::OnActivate },
        { "OnDeactivate", Trigger::OnDeactivate }, { "None", Trigger::None },
    };
};

struct AudioSetting {
    bool mute = false;
    float volume = 1;
    float patch = 1;       // the channel's pitch
    int32_t PoolSize = 10; // most idle sources kept (the effects setting's value is used)
};

class SoundManager : public Platform::Component {
public:
    static constexpr std::string_view POOL_OBJECT_NAME = "SoundManagerPool";
    static constexpr std::string_view SOURCE_PREFIX = "AudioModule_";
    static constexpr int32_t SOURCE_PRIORITY = 50;

    static SoundManager* Get();
    // False until a sound manager was created, then true for the run.
    static bool GameMode();
    // The listener sounds are heard through, or null.
    static Platform::AudioListener* Listener();
    // The component exists, is enabled and its object is active in the hierarchy.
    static bool GetActive(const Platform::Component* component);

    bool Init();
    bool Inited() const { return m_inited; }
    Platform::AudioSource* PlaySound(AudioBase* audio);
    Platform::AudioSource* GetAudioSource(AudioType type);
    void ReleaseSource(Platform::AudioSource* source);
    void StopBGM();
    void SetFXMute(bool value);
    void SetBGMMute(bool value);
    void SetFXVolume(float value);
    void SetBGMVolume(float value);
    void SetPitch(float value);
    void Clear();

    const AudioSetting& FXSetting() const { return m_FXSetting; }
    const AudioSetting& BGMSetting() const { return m_BGMSetting; }
    Platform::AudioSource* BGMSource() const { return m_BGM.Get(); }
    // Idle sources, bottom of the stack first.
    std::vector<Platform::AudioSource*> Pool() const;
    Platform::Transform* PoolTransform() const { return m_Transform.Get(); }

    void OnCreate() override;
    void OnDestroy() override;

    // Forgets the instance, the listener and GameMode (tests).
    static void ResetForTests();

private:
    bool FindListener();
    Platform::AudioSource* GenerateSource(AudioType type);
    Platform::AudioSource* PopPooled();

    Platform::Ref<Platform::Transform> m_Transform;
    Platform::Ref<Platform::AudioSource> m_BGM;
    std::vector<Platform::Ref<Platform::AudioSource>> m_effectPool;
    AudioSetting m_FXSetting;
    AudioSetting m_BGMSetting;
    bool m_inited = false;
    bool m_settingsMade = false;
};

} // namespace Basalt
