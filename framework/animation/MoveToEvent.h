#pragma once
// MoveToEvent: tweens the caller to a position.
//
//     {"$type":"MoveToEvent","normalizedTime":0.2,"duration":0.4,"space":1,"ease":2,
//      "position":{"$type":"VarVector3","value":"0,1,0"}}
//
// space 0 moves the caller's world position to `position`, any other number its local position.
// Over `duration`, the ease number `ease` handed to the tweening service unchanged (Tween.h),
// with the onStart, onUpdate and onComplete messages of MoveByEvent (the caller as parameter).
// orientToPath is authored data, not read.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/EasingCurve.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Basalt {

class MoveToEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "MoveToEvent";

    float duration = 0.5f;
    std::shared_ptr<VarVector3> position = std::make_shared<VarVector3>();
    bool orientToPath = false;
    int32_t space = 0;
    EaseType ease = EaseType::EaseInQuad;
    std::string onStart;
    std::string onUpdate;
    std::string onComplete;

    void Start(Platform::GameObject* caller) override;

    int32_t TweenId() const { return m_tween; }

private:
    int32_t m_tween = 0;
};

} // namespace Basalt
