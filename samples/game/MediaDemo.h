#pragma once
// The sample's sound and graphics: a music loop and click sounds through the sound manager, the
// graphics manager (its System Info and GPU Limits blocks on the log), and a glowing gem in the
// play scene through the screen-effects layer.
//
// The gem hovers beside the character's start, in the play scene's camera view. The clips are
// made here (a four-note loop and a short blip) as a game would load them from a bundle. The sample keeps its options in memory (Basalt::OptionValueStore) with
// GFX_TARGET_FRAME_RATE 60, so the graphics manager keeps the run at the launcher's pace. The
// effects manager is made after the graphics manager: the density rule (Medium on this desktop)
// switches the layer off when the graphics manager applies its settings, and the demo wants the
// glow to be seen. Start once play begins; Tick every frame; Stop at DeInit.
#include "platform/AudioClip.h"
#include "platform/GameObject.h"

#include <memory>

namespace Games {

class MediaDemo {
public:
    void Start(Platform::GameObject* world);
    void Tick(float dt);
    void Stop();

private:
    std::shared_ptr<Platform::AudioClip> m_music;
    std::shared_ptr<Platform::AudioClip> m_click;
    Platform::Ref<Platform::Component> m_clickSound;
    Platform::Ref<Platform::GameObject> m_gem;
    float m_clickClock = 0;
    int m_clicks = 0;
};

} // namespace Games
