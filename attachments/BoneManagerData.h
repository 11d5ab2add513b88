#pragma once
// BoneManagerData: where a named bone of a character is — from a bone configuration (a separate
// configuration object whose hierarchy of named points is laid out relative to its root), else
// the character's real bone of that name, else the character itself. Bones can be re-anchored
// to another transform at run time.
//
//     auto* bones = hero->AddComponent<BoneManagerData>();
//     bones->Init(config, 1.0f);                      // config: a scene object, its root scale
//     Platform::Vector3 muzzle = bones->GetBonePos("Muzzle");
//     bones->ChangeBoneFollow("Muzzle", &gun->GetTransform());   // stays put, then moves with it
//
// Init reads every active transform below the configuration root (parents first, the root
// itself left out): the name, the offset from the root in the root's axes (rotation and scale
// removed), the local Euler angles and the world scale. Lists are cached for the process by
// the configuration object's name and shared between characters — but only for an unscaled
// root (local scale (1, 1, 1)); a scaled one is read again on every Init and never cached.
// The first of duplicate names wins. Configured scales are multiplied by rootScale.
//
// A bone neither configured nor found below the character resolves to the character itself
// with zero offset — for good: the answer is kept even if such a bone is added later.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BoneManagerData final : public Platform::Component {
public:
    static constexpr const char* TYPE_NAME = "BoneManagerData";

    class BoneDataCfg {
    public:
        std::string bone;
        Platform::Vector3 posOff;
        Platform::Vector3 angle;
        Platform::Vector3 scale = Platform::Vector3::One();
    };

    class BoneDataRuntime {
    public:
        Platform::Vector3 posOff;
        Platform::Vector3 angle;
        Platform::Vector3 scale = Platform::Vector3::One();
        Platform::Ref<Platform::Transform> followBone; // none: the component's own transform
    };

    void Init(Platform::GameObject* configObject, float rootScale);
    BoneDataRuntime& CreateBone(const std::string& bone, Platform::Transform* trans);
    BoneDataRuntime& GetFollowBone(const std::string& bone, Platform::Transform*& followBone, Platform::Vector3& offPos);
    // Always true.
    bool GetBoneInfo(const std::string& bone, Platform::Vector3& pos, Platform::Quaternion& rot);
    Platform::Vector3 GetBonePos(const std::string& bone);
    Platform::Vector3 GetBoneScale(const std::string& bone);
    void ChangeBoneFollow(const std::string& bone, Platform::Transform* toTrans);

    const std::vector<BoneDataCfg>& Bones() const;
    const std::map<std::string, BoneDataRuntime, std::less<>>& Map() const { return m_map; }

    // The process-wide cache by configuration name (never cleared).
    static const std::map<std::string, std::shared_ptr<const std::vector<BoneDataCfg>>, std::less<>>& AniTriggerMap();

private:
    static std::map<std::string, std::shared_ptr<const std::vector<BoneDataCfg>>, std::less<>>& Cache();
    Platform::Transform& Root() const { return GetTransform(); }

    std::shared_ptr<const std::vector<BoneDataCfg>> m_bones;
    std::map<std::string, BoneDataRuntime, std::less<>> m_map;
};
