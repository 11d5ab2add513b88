/*
 * Hooks a sound to a control's click or value change, a pointer release, or the component's
 * enabling and disabling, and plays it. Each of these entry points tests the trigger field and
 * then CoolDown before it calls PlaySound, while a direct PlaySound call passes neither test.
 * PlaySound obtains a source through the sound manager and keeps it in m_audioSource, which
 * OnDestroy hands back.
 */
#include "framework/media/AudioBase.h"

#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace Basalt {

void AudioBase::OnStart()
{
    // Scene click sounds need no control, since they arrive through OnPointerReleasedOver.
    if (trigger != Trigger::OnClick || audioType != AudioType::audio_UI)
        return;
    Platform::GameObject& go = GetGameObject();
    auto* control = go.GetComponent<Platform::Ui::Selectable>();
    if (!control) {
        auto* button = go.AddComponent<Platform::Ui::Button>();
        button->transition = Platform::Ui::Transition::None;
        button->onClick.AddListener(Platform::Delegate<void()>(this, &AudioBase::OnClickHandler));
        // OnDestroy destroys only a control stored in eventTrigger; a button, toggle or slider
        // already on the object is never stored and is left alone there.
        eventTrigger = button;
    } else if (auto* button = dynamic_cast<Platform::Ui::Button*>(control)) {
        button->onClick.AddListener(Platform::Delegate<void()>(this, &AudioBase::OnClickHandler));
    } else if (auto* toggle = dynamic_cast<Platform::Ui::Toggle*>(control)) {
        toggle->onValueChanged.AddListener(Platform::Delegate<void(bool)>(this, &AudioBase::OnToggleHandler));
    } else if (dynamic_cast<Platform::Ui::Slider*>(control)) {
        // A slider makes no click sound.
    } else {
        eventTrigger = control;
    }
}

bool AudioBase::CoolDown()
{
    // With CD 0.5 and a last play at 10, a try at 10.3 is refused because 0.5 > 0.3, while one at
    // 10.5 passes and starts the next wait.
    const auto now = static_cast<float>(Platform::Time::RealtimeSinceStartup());
    if (CD > now - playTime)
        return false;
    playTime = now;
    return true;
}

void AudioBase::OnClickHandler()
{
    // CoolDown stands last because it records the play time: a click under another trigger must
    // not use up the wait. The trigger is tested again here since the field is public and may
    // change after OnStart hooked the control.
    if (trigger == Trigger::OnClick && CoolDown())
        PlaySound();
}

void AudioBase::OnToggleHandler(bool on)
{
    if (on && trigger == Trigger::OnClick && CoolDown())
        PlaySound();
}

void AudioBase::OnPointerReleasedOver()
{
    if (trigger == Trigger::OnClick && audioType == AudioType::audio_Scene && CoolDown())
        PlaySound();
}

void AudioBase::OnEnable()
{
    if (trigger == Trigger::OnActivate && CoolDown())
        PlaySound();
}

void AudioBase::OnDisable()
{
    if (trigger == Trigger::OnDeactivate && CoolDown())
        PlaySound();
}

void AudioBase::PlaySound()
{
    Platform::AudioSource* source = m_audioSource.Get();
    if (!source) {
        // Without a sound manager there is nothing to play through: stay silent.
        if (SoundManager* manager = SoundManager::Get())
            m_audioSource = manager->PlaySound(this);
        return;
    }
    SoundManager* manager = SoundManager::Get();
    if (!manager)
        return;
    const bool effects = audioType == AudioType::audio_UI || audioType == AudioType::audio_Effet;
    const AudioSetting& setting = effects ? manager->FXSetting() : manager->BGMSetting();
    source->volume = setting.volume;
    source->mute = setting.mute;
    source->pitch = setting.patch;
    if (effects) {
        source->SetTime(0);
        source->loop = false;
        source->Play();
    } else {
        source->loop = true;
        source->Play();
    }
}

void AudioBase::OnDestroy()
{
    if (Platform::Ui::Selectable* control = eventTrigger.Get())
        Platform::Destroy(control);
    eventTrigger.Reset();
    if (SoundManager* manager = SoundManager::Get())
        manager->ReleaseSource(m_audioSource.Get());
    m_audioSource.Reset();
}

void AudioBase::RegisterType()
{
    Platform::TypeRegistry::Register<AudioBase, Platform::Component>("Basalt.AudioBase")
        .Field("audioType", &AudioBase::audioType)
        .Field("audioClip", &AudioBase::audioClip)
        .Field("trigger", &AudioBase::trigger)
        .Field("volume", &AudioBase::volume)
        .Field("CD", &AudioBase::CD);
}

} // namespace Basalt
