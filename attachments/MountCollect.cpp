/*
 * Keeps a name-to-transform index, filled on creation and then edited by hand.
 */
#include "attachments/MountCollect.h"

void MountCollect::OnCreate()
{
    for (Platform::Transform* t : GetTransform().Hierarchy(true))
        m_mountDict[t->GetGameObject().Name()] = t;
}

void MountCollect::AddMount(Platform::Transform* tf)
{
    // A name whose transform is gone still counts as present, so RemoveMount must precede its
    // replacement.
    if (tf)
        m_mountDict.try_emplace(tf->GetGameObject().Name(), tf);
}

void MountCollect::RemoveMount(Platform::Transform* tf)
{
    if (tf)
        m_mountDict.erase(tf->GetGameObject().Name());
}

Platform::Transform* MountCollect::FindMount(std::string_view name) const
{
    const auto it = m_mountDict.find(name);
    return it == m_mountDict.end() ? nullptr : it->second.Get();
}
