#pragma once
// The small types of the playable animation component (PlayableAnimation.h) and its layer
// (PlayableAnimationLayer.h).
#include "platform/Delegate.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

#include "platform/AnimationClip.h"
#include "platform/Component.h"

namespace Platform {
struct MethodInfo;
}

namespace Basalt {

// Auto: advanced every frame by the frame time. Manual: advanced only through Evaluate.
enum class UpdateMode : int32_t { Auto = 0, Manual = 1 };

// One play as a layer remembers it for falling back to a looping clip.
struct PlayAnimationInfo {
    Platform::Ref<Platform::AnimationClip> clip;
    float simulationSpeed = 1;
    bool autoSwitchAnimation = true;
    float fadeTime = 0;
};

// A resolved receiver of a clip event: a public method found by name on a script component,
// and what its one parameter takes: 0 none, 1 integer, 2 float, 3 text, 4 any other type (it
// is handed the event's object reference).
struct EventFunctionInfo {
    const Platform::MethodInfo* m_method = nullptr; // for reading only: calls go by name
    Platform::Ref<Platform::Component> m_obj;
    int32_t m_paramType = 0;
};

// Called with the clip's name.
using AnimationCallback = Platform::Delegate<void(const std::string&)>;

} // namespace Basalt
