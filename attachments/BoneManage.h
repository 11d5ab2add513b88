#pragma once
// BoneManage: finding a named transform anywhere below a parent, and a transform's full path.
//
//     Platform::Transform* hand = BoneManage::GetBone(&hero->GetTransform(), "Hand_R");
//     BoneManage::GetFullGoPath(*hand);      // "Hero\Hips\Spine\Arm_R\Hand_R"
//
// GetBone: none for an empty name or no parent; else the parent's child look-up of the name
// (a name with '/' is a path below the parent), and when that finds nothing the same search
// below each child in child order, depth first — so a direct child is found before any deeper
// namesake. Inactive objects are searched too. GetFullGoPath joins the names from the topmost
// ancestor down with a backslash, as the stored data has them.
#include "platform/GameObject.h"

#include <string>
#include <string_view>

class BoneManage final {
public:
    BoneManage() = delete;
    static Platform::Transform* GetBone(Platform::Transform* parent, std::string_view name);
    static std::string GetFullGoPath(const Platform::Transform& trans);
};
