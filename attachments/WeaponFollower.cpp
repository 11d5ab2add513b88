/*
 * Places the object relative to a followed transform, at once from SetFollowObject and then in
 * each late update, both through Follow.
 */
#include "attachments/WeaponFollower.h"

#include "attachments/BoneManage.h"
#include "platform/Time.h"

#include <algorithm>

void WeaponFollower::SetFollowObject(Platform::Transform* parent, bool isNan)
{
    if (!m_followBone.empty())
        m_followObject = BoneManage::GetBone(parent, m_followBone);
    // Also catches a failed bone lookup, which has just cleared the followed transform.
    if (!m_followObject.Get())
        m_followObject = parent;
    m_isNan = isNan;
    Follow(false);
}

void WeaponFollower::SetFollowActive(bool active)
{
    GetGameObject().SetActive(active);
}

void WeaponFollower::OnLateUpdate()
{
    Follow(m_smooth);
}

void WeaponFollower::Follow(bool smooth)
{
    Platform::Transform* followed = m_followObject.Get();
    if (!followed)
        return;
    Platform::Quaternion rot = followed->Rotation();
    if (m_onlyYAxis)
        rot = Platform::Quaternion::Euler(0, followed->EulerAngles().y, 0);
    Platform::Transform& self = GetTransform();
    self.SetRotation(rot);
    // Uses the reduced rotation, so with m_onlyYAxis the offset ignores pitch and roll.
    const Platform::Vector3 goal = followed->Position() + rot * (m_isNan ? m_followOffsetNan : m_followOffsetNv);
    if (smooth) {
        const Platform::Vector3 current = self.Position();
        // At speed 5 a 0.1 s frame covers half the gap; from 0.2 s the clamp prevents
        // overshooting.
        const float t = std::clamp(Platform::Time::DeltaTime() * m_followSpeed, 0.0f, 1.0f);
        self.SetPosition(current + (goal - current) * t);
    } else {
        self.SetPosition(goal);
    }
}
