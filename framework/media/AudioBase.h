#pragma once
// AudioBase: the component a screen or scene object carries to make a sound — a clip, a sound
// type, a volume and the moment it sounds.
//
//     auto* sound = buttonObject->AddComponent<Basalt::AudioBase>();
//     sound->audioClip = click;            // trigger OnClick, type audio_UI by default
//     // before its first frame it hooks itself to the object's clickable control:
//     //   none: adds a button (no visual transition) and listens to its clicks
//     //   a button: listens to its clicks; a toggle: to its value (sounds only when on)
//     //   a slider: nothing; another clickable control: keeps it, listens to nothing
//
// Scene sounds (audio_Scene, OnClick) sound when a pointer pressed on the object's collider is
// released over it; OnActivate and OnDeactivate sound when the component becomes enabled or
// disabled. CD seconds of real time must pass between two plays (a non-zero CD also refuses
// during the first CD seconds after start-up). The first play asks the sound manager for a
// source (none without a sound manager: nothing plays); later plays replay on that source with
// the channel settings of the moment — effects settings for audio_UI and audio_Effet (from the
// start, not looping), music settings for audio_BGM and audio_Scene (looping) — without the
// sound's own volume. When destroyed it destroys the control it keeps and gives its source back.
#include "framework/media/SoundManager.h"
#include "platform/AudioClip.h"
#include "platform/ui/Selectable.h"

namespace Basalt {

class AudioBase : public Platform::Component {
public:
    AudioType audioType = AudioType::audio_UI;
    Platform::Ref<Platform::AudioClip> audioClip;
    Trigger trigger = Trigger::OnClick;
    float volume = 1;
    float CD = 0;
    float playTime = 0;
    Platform::Ref<Platform::Ui::Selectable> eventTrigger;

    Platform::AudioSource* AudioSource() const { return m_audioSource.Get(); }
    void PlaySound();

    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPointerReleasedOver() override;

    // Registers "Basalt.AudioBase" with its fields for templates. Once at start-up.
    static void RegisterType();

private:
    bool CoolDown();
    void OnClickHandler();
    void OnToggleHandler(bool on);

    Platform::Ref<Platform::AudioSource> m_audioSource;
};

} // namespace Basalt
