#pragma once
// ThirdPersonCamera: keeps its camera at a fixed angle and distance from a point tied to a
// target, after all ordinary per-frame work (the late tick).
//
//     auto* follow = cameraObject->AddComponent<Basalt::ThirdPersonCamera>();
//     follow->SetTargetTransform(&player->GetTransform());
//     follow->isSmooth = true;
//     follow->Shake(0.5f, 0.1f, { 1, 0, 0 });          // seconds, seconds between steps, amplitude
//     follow->OnUpdateCamera += Basalt::UpdateCameraHandler::Bind(owner, [](Platform::Vector3& p) { p.y += 1; });
//
// Each late tick: look-at point = target position + targetOffset turned by the target's yaw
// (smoothed from the last one with isSmooth and smoothTime > 0); camera offset =
// -forward x distance, forward being rotation(pitchAngle, yawAngle, 0) applied to +z (smoothed
// alike); the OnUpdateCamera handlers may move the position (the look-at point moves with it);
// then the shake offset is added to both and the camera looks at the point. With the defaults
// the camera sits (6.06, 3.5, 0) from the look-at point. Reset() (also once before the first
// frame) jumps to the target; it keeps the smoothing state, so with smoothing on the offset
// still eases in from its last value.
// Shake: +amplitude, then -amplitude, in the camera's own axes, switching every `frequency`
// seconds (every frame with 0), from the next frame until `duration` runs out; a new shake
// replaces a running one.
// Without a target the component does nothing. The virtual operations let game code derive
// from it and change the framing. Main thread only.
#include "platform/Component.h"
#include "platform/Delegate.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

namespace Basalt {

using UpdateCameraHandler = Platform::Delegate<void(Platform::Vector3& position)>;

class ThirdPersonCamera : public Platform::Component {
public:
    Platform::Ref<Platform::Transform> targetTransform;
    Platform::Vector3 targetOffset;
    float distance = 7;
    float pitchAngle = 30;
    float yawAngle = -90;
    bool isSmooth = false;
    float smoothTime = 0.3f;
    Platform::Event<Platform::Vector3&> OnUpdateCamera;

    void Reset();
    void Shake(float duration, float frequency, Platform::Vector3 amplitude);

    virtual Platform::Vector3 CalcLookAtPos();
    virtual Platform::Vector3 GetCameraOffset(Platform::Vector3 lookAtPos);
    virtual float GetCameraDistance(Platform::Vector3 lookAtPos, Platform::Vector3 cameraForward);
    virtual Platform::Vector3 GetCameraShake(Platform::Vector3 lookAtPos);
    virtual Platform::Transform* TargetTransform() const { return targetTransform.Get(); }
    virtual void SetTargetTransform(Platform::Transform* target) { targetTransform = target; }

    Platform::Vector3 LastLookAtPos() const { return m_lastLookAtPos; }
    Platform::Vector3 LastShake() const { return m_lastShake; }

    void OnStart() override { Reset(); }
    void OnLateUpdate() override;

protected:
    Platform::Quaternion Framing() const;

    Platform::Vector3 m_lastTargetPos;
    Platform::Vector3 m_lastLookAtPos;
    Platform::Vector3 m_lastCameraOffet;
    Platform::Vector3 m_velocityCameraOffet;
    Platform::Vector3 m_velocity;
    Platform::Vector3 m_amplitude;
    float m_frequency = 0;
    float m_duration = 0;
    float m_shakeDelta = 0;
    bool m_shakeSide = false;
    Platform::Vector3 m_lastShake;
};

} // namespace Basalt
