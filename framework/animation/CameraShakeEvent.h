#pragma once
// CameraShakeEvent: shakes the third-person camera.
//
//     {"$type":"CameraShakeEvent","normalizedTime":0.4,"duration":0.3,"frequency":0.05,"amplitude":"0.2,0.2,0"}
//
// Start: finds the ThirdPersonCamera on the scene object tagged "MainCamera", keeping it once
// found; without one nothing happens; otherwise Shake(duration, frequency, amplitude)
// (ThirdPersonCamera.h).
#include "framework/animation/AnimatorEvent.h"
#include "framework/input/ThirdPersonCamera.h"
#include "platform/Math.h"

namespace Basalt {

class CameraShakeEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "CameraShakeEvent";

    float duration = 0.5f;
    float frequency = 0;
    Platform::Vector3 amplitude { 0.5f, 0.5f, 0.5f };

    void Start(Platform::GameObject* caller) override;

private:
    Platform::Ref<ThirdPersonCamera> m_camera;
};

} // namespace Basalt
