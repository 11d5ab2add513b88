/*
 * Swaps the third-person camera's framing for the event's own and puts the old one back after a
 * wait. Start saves the framing through Store, hands a copy to a routine running on the camera,
 * then applies the event's values. Stop cuts the wait short and restores from the saved members.
 * The routine handle decides between the paths: while it runs, the saved members hold the framing
 * to go back to and must not be overwritten.
 */
#include "framework/animation/CameraParamEvent.h"

#include "platform/Camera.h"
#include "platform/GameObject.h"

namespace Basalt {

namespace {

struct Framing {
    Platform::Vector3 targetOffset;
    float distance = 0, pitchAngle = 0, yawAngle = 0, smoothTime = 0;
};

void Apply(ThirdPersonCamera& camera, const Framing& f)
{
    camera.targetOffset = f.targetOffset;
    camera.distance = f.distance;
    camera.pitchAngle = f.pitchAngle;
    camera.yawAngle = f.yawAngle;
    camera.smoothTime = f.smoothTime;
}

// Parameters by value: the routine outlives neither its host camera nor needs the event.
Platform::Routine RestoreAfter(float seconds, Platform::Ref<ThirdPersonCamera> camera, Framing saved)
{
    co_await Platform::Wait::Seconds(seconds);
    if (ThirdPersonCamera* c = camera.Get())
        Apply(*c, saved);
}

} // namespace

void CameraParamEvent::Start(Platform::GameObject*)
{
    // The reference reads null before the first find and after the camera is gone, so both cases
    // look it up again.
    if (!m_camera.Get()) {
        Platform::Camera* main = Platform::Camera::Main();
        m_camera = main ? main->GetComponent<ThirdPersonCamera>() : nullptr;
    }
    ThirdPersonCamera* camera = m_camera.Get();
    if (!camera)
        return;
    // While a restore is pending the camera shows this event's framing: keep the values saved
    // first and only start the wait again.
    if (m_restore.IsRunning())
        camera->StopRoutine(m_restore);
    else
        Store();
    // With duration 1.5, firings at 0 s and 1 s restore once, at about 2.5 s, to the values saved
    // at 0 s.
    m_restore = camera->StartRoutine(RestoreAfter(duration, m_camera,
        Framing { m_targetOffset, m_distance, m_pitchAngle, m_yawAngle, m_smoothTime }));
    Apply(*camera, Framing { targetOffset, distance, pitchAngle, yawAngle, smoothTime });
}

void CameraParamEvent::Stop()
{
    // Without this check, a Stop after the wait had ended would write old values over whatever
    // framing the camera has by then.
    if (!m_restore.IsRunning())
        return;
    if (ThirdPersonCamera* camera = m_camera.Get())
        camera->StopRoutine(m_restore);
    m_restore = {};
    Restore();
}

void CameraParamEvent::Store()
{
    ThirdPersonCamera* camera = m_camera.Get();
    if (!camera)
        return;
    m_targetOffset = camera->targetOffset;
    m_distance = camera->distance;
    m_pitchAngle = camera->pitchAngle;
    m_yawAngle = camera->yawAngle;
    m_onlyOffsetSmooth = onlyOffsetSmooth;
    m_smoothTime = camera->smoothTime;
}

void CameraParamEvent::Restore()
{
    if (ThirdPersonCamera* camera = m_camera.Get())
        Apply(*camera, Framing { m_targetOffset, m_distance, m_pitchAngle, m_yawAngle, m_smoothTime });
}

} // namespace Basalt
