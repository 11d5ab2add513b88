#pragma once
// MoveByEvent: tweens the caller along z by an amount.
//
//     {"$type":"MoveByEvent","normalizedTime":0.1,"duration":0.3,"space":0,"ease":4,
//      "amount":{"$type":"VarVector3","value":"0,0,2"},"onComplete":"OnDashEnd"}
//
// Only amount.z is read, and the move changes only z (authored data relies on it):
//   World          world target = caller position + (0, 0, a), a = amount.z
//   Self           local target = caller local position + (0, 0, a), moved in local space
//   OwnerForward   a = (firing emitter's forward).z × amount.z, as World
//   OwnerCenter    a = normalised(caller position − emitter position).z × amount.z, as World
//   OwnerCenter2D  a = sign(caller z − emitter z) (0 when equal) × amount.z, as World
//   Direction      a = normalised(direction).z × amount.z, as World
//   any other number: as World
// The three Owner spaces need the firing emitter: without one (a finish event whose launcher is
// gone) the firing stops. The tween runs `duration` seconds with the ease number `ease` handed
// to the tweening service unchanged (Tween.h numbers: EaseType Linear, 21, moves circular-out).
// Non-empty onStart, onUpdate (each step) and onComplete name messages sent to the caller's
// components with the caller as their parameter. orientToPath is authored data, not read.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/AnimatorEventTypes.h"
#include "framework/animation/EasingCurve.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Basalt {

class MoveByEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "MoveByEvent";
    using Space = MoveByEventSpace;

    float duration = 0.5f;
    std::shared_ptr<VarVector3> amount = std::make_shared<VarVector3>();
    std::shared_ptr<VarVector3> direction = std::make_shared<VarVector3>();
    bool orientToPath = false;
    Space space = Space::World;
    EaseType ease = EaseType::EaseInQuad;
    std::string onStart;
    std::string onUpdate;
    std::string onComplete;

    void Start(Platform::GameObject* caller) override;

    // The id of the last tween this event started (0 before the first).
    int32_t TweenId() const { return m_tween; }

private:
    int32_t m_tween = 0;
};

} // namespace Basalt
