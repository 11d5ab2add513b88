#pragma once
// GameBasis: a component of the first scene that hands the game code a few scene assets.
//
// The launcher reads none of its fields; they are set in the scene and read by the game code
// after hand-over through the static Instance (the last GameBasis created; none once it is
// destroyed). Registered as "Morrow.GameBasis" with the three fields below.
#include "platform/AudioClip.h"
#include "platform/GameObject.h"

namespace Morrow {

class GameBasis : public Platform::Component {
public:
    static inline Platform::Ref<GameBasis> Instance;

    Platform::Ref<Platform::Object> UIGray;        // a grey-out material
    Platform::Ref<Platform::GameObject> simFilter; // a scene object the simulation filters with
    Platform::Ref<Platform::AudioClip> btnAudioClip; // a button-click sound

    void OnCreate() override { Instance = this; }
    void OnDestroy() override
    {
        if (Instance == Platform::Ref<GameBasis>(this))
            Instance.Reset();
    }
};

} // namespace Morrow
