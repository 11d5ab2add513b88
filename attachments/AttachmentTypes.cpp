/*
 * Describes four attachment components to the type registry, each under its own TYPE_NAME with
 * Platform::Component as base, and ties field names to members for the two that list fields.
 */
#include "attachments/BoneManagerData.h"
#include "attachments/MountCollect.h"
#include "attachments/WeaponFollower.h"
#include "platform/TypeRegistry.h"

void RegisterAttachmentTypes()
{
    // This type and MountCollect are registered by name alone, with no fields bound.
    Platform::TypeRegistry::Register<BoneManagerData, Platform::Component>(BoneManagerData::TYPE_NAME);
    Platform::TypeRegistry::Register<MountCollect, Platform::Component>(MountCollect::TYPE_NAME);
    // Each string repeats its member's name, so renaming a member means deciding whether the
    // registered name changes too.
    Platform::TypeRegistry::Register<WeaponFollower, Platform::Component>(WeaponFollower::TYPE_NAME)
        .Field("m_followObject", &WeaponFollower::m_followObject)
        .Field("m_followBone", &WeaponFollower::m_followBone)
        .Field("m_followOffsetNv", &WeaponFollower::m_followOffsetNv)
        .Field("m_followOffsetNan", &WeaponFollower::m_followOffsetNan)
        .Field("m_followSpeed", &WeaponFollower::m_followSpeed)
        .Field("m_onlyYAxis", &WeaponFollower::m_onlyYAxis)
        .Field("m_smooth", &WeaponFollower::m_smooth)
        .Field("m_isNan", &WeaponFollower::m_isNan);
    // WeaponTentacle is declared through one of the headers above, though none carries its name.
    Platform::TypeRegistry::Register<WeaponTentacle, Platform::Component>(WeaponTentacle::TYPE_NAME)
        .Field("m_Mat", &WeaponTentacle::m_Mat)
        .Field("m_width", &WeaponTentacle::m_width);
}
