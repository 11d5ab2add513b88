/*
 * Rebuilds the camera's position and rotation from the target on every late tick. OnLateUpdate
 * chains the virtual steps: look-at point, offset from it, handlers, then shake. The smoothed
 * point, offset and their velocities persist between ticks, while the shake is added only to the
 * final transform and so never feeds back into the smoothing.
 */
#include "framework/input/ThirdPersonCamera.h"

#include "platform/Time.h"
#include "platform/VectorMath.h"

namespace Basalt {

using Platform::Quaternion;
using Platform::Vector3;

namespace {

// Only the heading is taken, so a target that pitches or rolls does not swing targetOffset around.
Quaternion YawOf(const Platform::Transform& t) { return Quaternion::Euler(0, t.EulerAngles().y, 0); }

void LookAt(Platform::Transform& t, Vector3 point)
{
    t.SetRotation(Platform::LookRotation(point - t.Position(), { 0, 1, 0 }, t.Rotation()));
}

} // namespace

Quaternion ThirdPersonCamera::Framing() const { return Quaternion::Euler(pitchAngle, yawAngle, 0); }

void ThirdPersonCamera::Reset()
{
    const Platform::Transform* target = TargetTransform();
    if (!target)
        return;
    m_lastTargetPos = target->Position();
    m_lastLookAtPos = m_lastTargetPos + YawOf(*target) * targetOffset;
    Platform::Transform& self = GetTransform();
    self.SetPosition(m_lastLookAtPos + GetCameraOffset(m_lastTargetPos));
    LookAt(self, m_lastLookAtPos);
}

Vector3 ThirdPersonCamera::CalcLookAtPos()
{
    const Platform::Transform* target = TargetTransform();
    Vector3 goal = target->Position() + YawOf(*target) * targetOffset;
    if (isSmooth && smoothTime > 0)
        goal = Platform::SmoothDamp(m_lastTargetPos, goal, m_velocity, smoothTime, Platform::Time::DeltaTime());
    // This holds the resulting look-at point, offset included, which the next tick eases from.
    m_lastTargetPos = goal;
    return goal;
}

Vector3 ThirdPersonCamera::GetCameraOffset(Vector3 lookAtPos)
{
    const Vector3 forward = Platform::Normalize(Framing() * Vector3 { 0, 0, 1 });
    // With pitch 30 and yaw -90 forward is (-0.866, -0.5, 0); negated and multiplied by 7 it gives
    // (6.06, 3.5, 0).
    return -forward * GetCameraDistance(lookAtPos, forward);
}

float ThirdPersonCamera::GetCameraDistance(Vector3, Vector3) { return distance; }

Vector3 ThirdPersonCamera::GetCameraShake(Vector3)
{
    const float dt = Platform::Time::DeltaTime();
    m_duration -= dt;
    if (m_duration <= 0)
        return {};
    m_shakeDelta += dt;
    // Between switches the last offset is held: with a frequency of 0.1 and 0.02 s frames, for
    // about five frames.
    if (m_shakeDelta < m_frequency)
        return m_lastShake;
    m_lastShake = m_shakeSide ? m_amplitude : -m_amplitude;
    m_lastShake = Framing() * m_lastShake;
    m_shakeSide = !m_shakeSide;
    // Subtracting instead of zeroing carries the surplus time into the next step.
    m_shakeDelta -= m_frequency;
    return m_lastShake;
}

void ThirdPersonCamera::Shake(float duration, float frequency, Vector3 amplitude)
{
    m_duration = duration;
    m_frequency = frequency;
    m_amplitude = amplitude;
    // Starting at a full step makes the next GetCameraShake pass its threshold at once and begin
    // with +amplitude.
    m_shakeDelta = frequency;
    m_shakeSide = true;
}

void ThirdPersonCamera::OnLateUpdate()
{
    if (!TargetTransform())
        return;
    Vector3 lookAt = CalcLookAtPos();
    Vector3 offset = GetCameraOffset(lookAt);
    if (isSmooth && smoothTime > 0)
        offset = Platform::SmoothDamp(m_lastCameraOffet, offset, m_velocityCameraOffet, smoothTime, Platform::Time::DeltaTime());
    m_lastCameraOffet = offset;
    Vector3 position = lookAt + offset;
    if (OnUpdateCamera.Count() > 0) {
        OnUpdateCamera.Invoke(position);
        // Working back from the moved position keeps the offset, and so the viewing angle,
        // unchanged.
        lookAt = position - offset;
    }
    const Vector3 shake = GetCameraShake(lookAt);
    Platform::Transform& self = GetTransform();
    self.SetPosition(position + shake);
    // Position and look-at point shift by the same amount, so a shake slides the camera without
    // turning it.
    LookAt(self, lookAt + shake);
    m_lastLookAtPos = lookAt;
}

} // namespace Basalt
