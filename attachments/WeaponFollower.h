#pragma once
// WeaponFollower: keeps a weapon at an offset from a followed transform (a bone), turned with
// it — only its yaw, or fully — and with a smoothed position.
//
//     auto* follower = sword->AddComponent<WeaponFollower>();
//     follower->m_followBone = "Hand_R";
//     follower->m_followOffsetNan = { 0, 0, 0.3f };
//     follower->SetFollowObject(&hero->GetTransform(), true);   // finds Hand_R, places at once
//
// Placing: rotation = the followed rotation (with m_onlyYAxis only its yaw: (0, yaw, 0)), never
// smoothed; goal = followed position + rotation × offset (m_followOffsetNan while m_isNan, else
// m_followOffsetNv). In the late per-frame step the position moves towards the goal by
// clamp(frame time × m_followSpeed, 0, 1) of the way with m_smooth, or to it without;
// SetFollowObject places at once. With nothing to follow the weapon stays where it is.
//
// SetFollowObject(parent, isNan): with a bone name, the bone below parent (BoneManage.h); the
// parent itself when there is no such bone. Without a bone name an already followed transform
// stays, and the parent is taken only when there is none.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <string>

class WeaponFollower final : public Platform::Component {
public:
    static constexpr const char* TYPE_NAME = "WeaponFollower";

    Platform::Ref<Platform::Transform> m_followObject;
    std::string m_followBone;
    Platform::Vector3 m_followOffsetNv;
    Platform::Vector3 m_followOffsetNan;
    float m_followSpeed = 5;
    bool m_onlyYAxis = true;
    bool m_smooth = true;
    bool m_isNan = true;

    void SetFollowObject(Platform::Transform* parent, bool isNan);
    // Shows or hides the follower's own scene object.
    void SetFollowActive(bool active);

    void OnLateUpdate() override;

private:
    void Follow(bool smooth);
};

// WeaponTentacle: data only.
class WeaponTentacle final : public Platform::Component {
public:
    static constexpr const char* TYPE_NAME = "WeaponTentacle";
    Platform::Ref<Platform::Object> m_Mat; // a material
    float m_width = 1;
};

// Registers BoneManagerData, MountCollect, WeaponFollower and WeaponTentacle by their names,
// with the fields a scene sets. Call once at start-up; again is harmless.
void RegisterAttachmentTypes();
