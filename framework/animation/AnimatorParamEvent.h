#pragma once
// AnimatorParamEvent: sets or triggers a parameter on the caller's animator.
//
//     {"$type":"AnimatorParamEvent","normalizedTime":0.3,"parameter":"Combo","paramType":3,"intParam":2}
//
// paramType is the animator's parameter-type number: 1 sets the float floatParam, 3 the integer
// intParam, 4 the bool boolParam, 9 fires the trigger; any other number does nothing. A caller
// without an animator logs "AnimatorParamEvent - not find Animator. at {0}" (the caller's name)
// on the AnimatorEvent logger at Error. What the animator does with an unknown name or a
// parameter of another type is the animator's own report (Animator.h).
#include "framework/animation/AnimatorEvent.h"

#include <cstdint>
#include <string>

namespace Basalt {

class AnimatorParamEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "AnimatorParamEvent";

    std::string parameter;
    int32_t paramType = 1;
    float floatParam = 0;
    int32_t intParam = 0;
    bool boolParam = false;

    void Start(Platform::GameObject* caller) override;
};

} // namespace Basalt
