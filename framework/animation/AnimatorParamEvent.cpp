/*
 * Finds the Animator on the caller and sets the one parameter that paramType selects; a null
 * caller ends in the same logged error as a caller without an Animator, with an empty name.
 */
#include "framework/animation/AnimatorParamEvent.h"

#include "framework/diagnostics/Log.h"
#include "platform/Animator.h"
#include "platform/GameObject.h"

namespace Basalt {

void AnimatorParamEvent::Start(Platform::GameObject* caller)
{
    Platform::Animator* animator = caller ? caller->GetComponent<Platform::Animator>() : nullptr;
    if (!animator) {
        Log::AnimatorEvent().Error("AnimatorParamEvent - not find Animator. at {0}", caller ? caller->Name() : std::string());
        return;
    }
    switch (paramType) {
    case 1: animator->SetFloat(parameter, floatParam); break;
    case 3: animator->SetInteger(parameter, intParam); break;
    case 4: animator->SetBool(parameter, boolParam); break;
    // A trigger carries no value, so none of the value fields is read.
    case 9: animator->SetTrigger(parameter); break;
    default: break;
    }
}

} // namespace Basalt
