#pragma once
// AudioEvent: plays a sound clip on the caller.
//
//     {"$type":"AudioEvent","normalizedTime":0.3,"audioClip":{"assetPath":"fx.bundle,Swing"},
//      "volume":0.8,"pitch":1.2}
//
// LoadTemplate starts loading the clip handle (ABObject.h in framework/assets); the emitter
// calls it when it preloads its templates. Start(caller) takes the handle's loaded object as a
// sound clip and does nothing without one (a handle still loading, one whose load failed, or
// one holding another kind of asset). Then, by the sound manager's GameMode (SoundManager.h):
//   off: a plain audio source added to the caller with the clip, volume and pitch, played, and
//        removed once the clip's length (in seconds of game time) has passed;
//   on:  an AudioBase added to the caller with the clip, volume and the type audio_Effet, whose
//        PlaySound asks the sound manager for an effect source; when it got one, that source
//        plays at pitch. The AudioBase is removed once the clip's length has passed too, which
//        gives its source back to the sound manager's pool with the pitch it had before, so a
//        state that fires the sound again and again neither piles AudioBase components on the
//        caller nor drains the pool, and other sounds taken from the pool later do not inherit
//        this event's pitch.
// Stop stops the sound of the latest firing at once and removes what that firing added (earlier
// firings' sounds still end by themselves). Destroy stops, then destroys the clip handle (gives
// back its cache reference). duration is authoring data: nothing reads it at run time.
#include "framework/animation/AnimatorEvent.h"
#include "framework/assets/ABObject.h"
#include "framework/media/AudioBase.h"
#include "platform/Audio.h"

namespace Basalt {

class AudioEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "AudioEvent";

    ABObject audioClip;
    float volume = 1;
    float pitch = 1;
    float duration = 0.5f;

    void Start(Platform::GameObject* caller) override;
    void Stop() override;
    void LoadTemplate() override;
    void Destroy() override;

    // What the latest firing added, while it is there.
    AudioBase* Audio() const { return m_audio.Get(); }
    Platform::AudioSource* Source() const { return m_source.Get(); }

private:
    Platform::Ref<AudioBase> m_audio;
    Platform::Ref<Platform::AudioSource> m_source;
};

} // namespace Basalt
