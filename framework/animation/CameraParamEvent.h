#pragma once
// CameraParamEvent: changes the third-person camera's framing for a time.
//
//     {"$type":"CameraParamEvent","normalizedTime":0.2,"duration":1.5,"distance":4,"pitchAngle":15}
//
// Start: finds the ThirdPersonCamera on the main camera (Camera::Main), keeping it once found;
// without one nothing happens. Saves the camera's targetOffset, distance, pitchAngle, yawAngle
// and smoothTime (Store), writes the event's own, and starts a routine on the camera that waits
// `duration` seconds of game time and writes the saved values back (Restore).
// Fired again while that restore is pending (a looping state, a repeated attack), it keeps the
// values saved first (the camera now shows the event's own framing, which must not become the
// one to go back to), stops the pending routine and starts the wait again.
// Stop: when a restore is pending, stops the routine and restores at once; otherwise nothing
// (there is no framing of this event's on the camera to undo).
// The restore goes to the camera the values came from and happens whether or not the event
// still exists by then. changeTarget and onlyOffsetSmooth are authored data, not read.
#include "framework/animation/AnimatorEvent.h"
#include "framework/input/ThirdPersonCamera.h"
#include "platform/Math.h"
#include "platform/Routine.h"

namespace Basalt {

class CameraParamEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "CameraParamEvent";

    float duration = 0.5f;
    bool changeTarget = false;
    Platform::Vector3 targetOffset;
    float distance = 7;
    float pitchAngle = 30;
    float yawAngle = -90;
    bool onlyOffsetSmooth = true;
    float smoothTime = 0.3f;

    void Start(Platform::GameObject* caller) override;
    void Stop() override;

    // Saves the camera's framing / writes the saved framing back (nothing without a camera).
    void Store();
    void Restore();

    // A restore routine is waiting.
    bool RestorePending() const { return m_restore.IsRunning(); }
    ThirdPersonCamera* Camera() const { return m_camera.Get(); }

private:
    Platform::Ref<ThirdPersonCamera> m_camera;
    Platform::RoutineHandle m_restore;
    Platform::Vector3 m_targetOffset;
    float m_distance = 0;
    float m_pitchAngle = 0;
    float m_yawAngle = 0;
    bool m_onlyOffsetSmooth = false;
    float m_smoothTime = 0;
};

} // namespace Basalt
