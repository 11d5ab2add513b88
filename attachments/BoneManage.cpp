/*
 * Looks up a transform by name through recursion over children, and builds a path by climbing the
 * parents.
 */
#include "attachments/BoneManage.h"

#include <vector>

namespace {
Platform::Transform* Search(Platform::Transform* parent, std::string_view name)
{
    if (!parent)
        return nullptr;
    if (Platform::Transform* found = parent->FindChild(name))
        return found;
    // A child's whole subtree is searched before its next sibling, so a deep match under the first
    // child beats a shallower one under the second.
    for (Platform::Transform* child : parent->Children())
        if (Platform::Transform* found = Search(child, name))
            return found;
    return nullptr;
}
} // namespace

Platform::Transform* BoneManage::GetBone(Platform::Transform* parent, std::string_view name)
{
    if (name.empty())
        return nullptr;
    return Search(parent, name);
}

std::string BoneManage::GetFullGoPath(const Platform::Transform& trans)
{
    std::vector<const Platform::Transform*> chain;
    for (const Platform::Transform* t = &trans; t; t = t->Parent())
        chain.push_back(t);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The iterator test keeps the separator after an empty topmost name: "" then "Hand" gives
        // "\Hand".
        if (!path.empty() || it != chain.rbegin())
            path += '\\';
        path += (*it)->GetGameObject().Name();
    }
    return path;
}
