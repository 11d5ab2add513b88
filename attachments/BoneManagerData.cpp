/*
 * Resolves bone names to a transform plus the offset, angle and scale held in m_map. Init fills
 * the map from a configuration list, and GetFollowBone adds an unknown name on its first lookup,
 * so even the position and scale getters can grow it. The queries and ChangeBoneFollow go through
 * GetFollowBone, which leaves them a non-null transform. Init empties the map, so it must come
 * before any re-anchoring, and entry references must not be held across it.
 */
#include "attachments/BoneManagerData.h"

#include "attachments/BoneManage.h"

std::map<std::string, std::shared_ptr<const std::vector<BoneManagerData::BoneDataCfg>>, std::less<>>& BoneManagerData::Cache()
{
    static std::map<std::string, std::shared_ptr<const std::vector<BoneDataCfg>>, std::less<>> s_aniTriggerMap;
    return s_aniTriggerMap;
}

const std::map<std::string, std::shared_ptr<const std::vector<BoneManagerData::BoneDataCfg>>, std::less<>>& BoneManagerData::AniTriggerMap()
{
    return Cache();
}

const std::vector<BoneManagerData::BoneDataCfg>& BoneManagerData::Bones() const
{
    static const std::vector<BoneDataCfg> none;
    return m_bones ? *m_bones : none;
}

void BoneManagerData::Init(Platform::GameObject* configObject, float rootScale)
{
    std::shared_ptr<const std::vector<BoneDataCfg>> list;
    if (configObject) {
        const std::string& key = configObject->Name();
        Platform::Transform& root = configObject->GetTransform();
        const bool scaled = root.LocalScale() != Platform::Vector3::One();
        // The cache key is the name alone, while LossyScale below includes the root's scale: a
        // list read under a root scale of 2 would hand doubled scales to an unscaled root of the
        // same name.
        if (!scaled)
            if (const auto it = Cache().find(key); it != Cache().end())
                list = it->second;
        if (!list) {
            auto built = std::make_shared<std::vector<BoneDataCfg>>();
            for (Platform::Transform* t : root.Hierarchy(true)) {
                if (t == &root)
                    continue;
                built->push_back({ t->GetGameObject().Name(), root.InverseTransformVector(t->Position() - root.Position()),
                                   t->LocalEulerAngles(), t->LossyScale() });
            }
            list = built;
            if (!scaled)
                Cache()[key] = list;
        }
    }
    // Null without a configuration; Bones() then yields an empty list and the map ends up empty.
    m_bones = list;
    m_map.clear();
    for (const BoneDataCfg& cfg : Bones()) {
        if (m_map.contains(cfg.bone))
            continue;
        BoneDataRuntime rt;
        rt.posOff = cfg.posOff;
        rt.angle = cfg.angle;
        // Only the scale takes rootScale, not the offset: (1, 1, 1) with rootScale 2 gives (2, 2,
        // 2).
        rt.scale = cfg.scale * rootScale;
        m_map.emplace(cfg.bone, std::move(rt));
    }
}

BoneManagerData::BoneDataRuntime& BoneManagerData::CreateBone(const std::string& bone, Platform::Transform* trans)
{
    // An existing entry wins and trans is ignored.
    if (const auto it = m_map.find(bone); it != m_map.end())
        return it->second;
    BoneDataRuntime rt;
    rt.followBone = trans;
    return m_map.emplace(bone, std::move(rt)).first->second;
}

BoneManagerData::BoneDataRuntime& BoneManagerData::GetFollowBone(const std::string& bone, Platform::Transform*& followBone,
                                                                 Platform::Vector3& offPos)
{
    if (const auto it = m_map.find(bone); it != m_map.end()) {
        offPos = it->second.posOff;
        followBone = it->second.followBone.Get();
        // Configured bones start without a transform, and a followed one may be gone; the stored
        // offset then applies from the character.
        if (!followBone)
            followBone = &Root();
        return it->second;
    }
    Platform::Transform* found = BoneManage::GetBone(&Root(), bone);
    offPos = Platform::Vector3::Zero();
    followBone = found ? found : &Root();
    return CreateBone(bone, found);
}

bool BoneManagerData::GetBoneInfo(const std::string& bone, Platform::Vector3& pos, Platform::Quaternion& rot)
{
    Platform::Transform* follow = nullptr;
    Platform::Vector3 off;
    const BoneDataRuntime& rt = GetFollowBone(bone, follow, off);
    pos = follow->TransformPoint(off);
    // Angles are added per axis, not composed as rotations: yaw 90 plus a configured 45 gives 135.
    rot = Platform::Quaternion::Euler(follow->EulerAngles() + rt.angle);
    return true;
}

Platform::Vector3 BoneManagerData::GetBonePos(const std::string& bone)
{
    Platform::Vector3 pos;
    Platform::Quaternion rot;
    GetBoneInfo(bone, pos, rot);
    return pos;
}

Platform::Vector3 BoneManagerData::GetBoneScale(const std::string& bone)
{
    Platform::Transform* follow = nullptr;
    Platform::Vector3 off;
    return GetFollowBone(bone, follow, off).scale;
}

void BoneManagerData::ChangeBoneFollow(const std::string& bone, Platform::Transform* toTrans)
{
    if (!toTrans)
        return;
    Platform::Transform* follow = nullptr;
    Platform::Vector3 off;
    BoneDataRuntime& rt = GetFollowBone(bone, follow, off);
    const Platform::Vector3 world = follow->TransformPoint(rt.posOff);
    // Undoes TransformPoint for the new anchor: a bone at x = 5 and an unrotated, unscaled anchor
    // at x = 3 store offset 2. The angle is kept, so the rotation can jump.
    rt.posOff = toTrans->InverseTransformVector(world - toTrans->Position());
    rt.followBone = toTrans;
}
