/*
 * Keeps the tree of transforms and converts between local and world space. Only local position,
 * rotation and scale are stored here; world values are worked out on each call by recursing
 * through m_parent up to the root, so moving a parent moves its descendants with no update pass.
 * The setters run the same conversion backwards. SetParent and SetSiblingIndex keep m_parent and
 * the parent's m_children in step, and the order of that list is the sibling order.
 */
#include "platform/GameObject.h"

#include <algorithm>

namespace Platform {

Transform* Transform::GetChild(int index) const
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const
{
    if (!m_parent)
        return 0;
    auto& s = m_parent->m_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index)
{
    if (!m_parent)
        return;
    auto& s = m_parent->m_children;
    std::erase(s, this);
    // Clamped after the removal, so the index counts the remaining siblings. With A, B, C, moving
    // A to 2 leaves B, C and inserts at the end: B, C, A.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

Transform* Transform::Root()
{
    Transform* t = this;
    while (t->m_parent)
        t = t->m_parent;
    return t;
}

Transform* Transform::Find(std::string_view path) const
{
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view {} : path.substr(slash + 1);
        // Empty parts are skipped, so "a//b" and "/a/b" find the same as "a/b", and an empty path
        // answers this transform.
        if (part.empty())
            continue;
        const Transform* next = nullptr;
        // Takes the first live child of that name and does not go back to try a later namesake if
        // the rest of the path fails.
        for (Transform* c : cur->m_children)
            if (c->GetGameObject().Name() == part && !c->GetGameObject().IsDestroyRequested()) {
                next = c;
                break;
            }
        if (!next)
            return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    if (parent == m_parent)
        return;
    for (Transform* p = parent; p; p = p->m_parent)
        if (p == this)
            return; // would make a cycle
    // The world pose must be read before m_parent changes, because it is computed through the old
    // parent.
    Vector3 pos = Position();
    Quaternion rot = Rotation();
    Vector3 scale = LossyScale();
    if (m_parent)
        std::erase(m_parent->m_children, this);
    m_parent = parent;
    if (parent)
        parent->m_children.push_back(this);
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        Vector3 ps = parent ? parent->LossyScale() : Vector3::One();
        // An axis on which the new parent's scale is zero cannot be divided out, so the old world
        // scale is kept there as the local one.
        m_localScale = { ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
            ps.z != 0 ? scale.z / ps.z : scale.z };
    }
    GetGameObject().UpdateActiveInHierarchy(parent ? parent->GetGameObject().ActiveInHierarchy() : true);
}

Vector3 Transform::TransformPoint(Vector3 local) const
{
    return Position() + Rotation() * local.Scaled(LossyScale());
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const
{
    Vector3 v = Rotation().Inverse() * (world - Position());
    Vector3 s = LossyScale();
    return { s.x != 0 ? v.x / s.x : v.x, s.y != 0 ? v.y / s.y : v.y, s.z != 0 ? v.z / s.z : v.z };
}

Vector3 Transform::TransformVector(Vector3 local) const
{
    return Rotation() * local.Scaled(LossyScale());
}

Vector3 Transform::InverseTransformVector(Vector3 world) const
{
    Vector3 v = Rotation().Inverse() * world;
    Vector3 s = LossyScale();
    return { s.x != 0 ? v.x / s.x : v.x, s.y != 0 ? v.y / s.y : v.y, s.z != 0 ? v.z / s.z : v.z };
}

std::vector<Transform*> Transform::Hierarchy(bool activeOnly)
{
    std::vector<Transform*> out;
    auto visit = [&](auto& self, Transform* t) -> void {
        const GameObject& go = t->GetGameObject();
        // Returning here leaves out the whole subtree, not just this transform.
        if (go.IsDestroyRequested() || (activeOnly && !go.ActiveInHierarchy()))
            return;
        out.push_back(t);
        for (Transform* child : t->m_children)
            self(self, child);
    };
    visit(visit, this);
    return out;
}

Vector3 Transform::Position() const
{
    return m_parent ? m_parent->TransformPoint(m_localPosition) : m_localPosition;
}

void Transform::SetPosition(Vector3 world)
{
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(world) : world;
}

Quaternion Transform::Rotation() const
{
    return m_parent ? m_parent->Rotation() * m_localRotation : m_localRotation;
}

void Transform::SetRotation(Quaternion world)
{
    m_localRotation = m_parent ? m_parent->Rotation().Inverse() * world : world;
}

Vector3 Transform::LossyScale() const
{
    return m_parent ? m_parent->LossyScale().Scaled(m_localScale) : m_localScale;
}

} // namespace Platform
