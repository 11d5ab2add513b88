#include "framework/animation/HitDetectEvent.h"

#include "framework/animation/EventMount.h"
#include "platform/Collider.h"
#include "platform/GameObject.h"
#include "platform/VectorMath.h"

#include <cmath>

namespace Basalt {

void HitDetectEvent::Start(Platform::GameObject* caller)
{
    if (!caller || !from || !to)
        return;
    Platform::Transform* reference = nullptr;
    if (!LookUpMount(*caller, space, mount, m_prevMount, m_prevMountTransform, reference))
        return;
    m_center = reference->TransformPoint(position);
    if (damageShape == DamageShape::Box || damageShape == DamageShape::Sphere)
        if (const auto* collider = reference->GetGameObject().GetComponent<Platform::Collider>())
            m_center += collider->WorldBounds().center - reference->Position();

    const Platform::Quaternion rotation = reference->Rotation();
    const Axes axes { rotation * Platform::Vector3 { 0, 0, 1 }, rotation * Platform::Vector3 { 1, 0, 0 },
                      rotation * Platform::Vector3 { 0, 1, 0 } };
    // One list for both: read the candidates before emptying it.
    std::shared_ptr<SceneObjectList> candidates = from->value;
    if (candidates && candidates == to->value)
        candidates = std::make_shared<SceneObjectList>(*candidates);
    if (!candidates) {
        to->Clear();
        return;
    }
    if (!to->value)
        to->value = std::make_shared<SceneObjectList>();
    // Positions first, tests after: the walk through the scene objects then has no branch that
    // depends on a test's outcome, so its loads overlap instead of waiting on each other.
    const size_t count = candidates->size();
    m_positions.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Platform::GameObject* candidate = (*candidates)[i].Get();
        m_positions[i] = candidate ? candidate->GetTransform().Position() : Platform::Vector3 { NAN, NAN, NAN };
    }
    // The result is written over the last one in place: an entry that names the same object as
    // before is left as it is, which spares the handles' reference counting in the usual case of
    // a result much like the last frame's. Observably the list is emptied and refilled.
    SceneObjectList& result = *to->value;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const Platform::Vector3 p = m_positions[i];
        if (std::isnan(p.x) || !Detect(axes, p))
            continue;
        const Platform::Ref<Platform::GameObject>& ref = (*candidates)[i];
        if (kept < result.size()) {
            if (!(result[kept] == ref))
                result[kept] = ref;
        } else {
            result.push_back(ref);
        }
        ++kept;
    }
    result.resize(kept);
}

float HitDetectEvent::GetRange() const
{
    switch (damageShape) {
    case DamageShape::Fan:
    case DamageShape::Sphere: return position.z + radius;
    case DamageShape::Line:
    case DamageShape::Box: return position.z + boxSize.z / 2;
    default: return 0;
    }
}

bool HitDetectEvent::DetectRange(const Platform::Transform& attack, Platform::Vector3 p) const
{
    const Platform::Quaternion rotation = attack.Rotation();
    return Detect({ rotation * Platform::Vector3 { 0, 0, 1 }, rotation * Platform::Vector3 { 1, 0, 0 },
                    rotation * Platform::Vector3 { 0, 1, 0 } },
        p);
}

bool HitDetectEvent::Detect(const Axes& axes, Platform::Vector3 p) const
{
    const Platform::Vector3 c = m_center;
    switch (damageShape) {
    case DamageShape::Fan: {
        if (angle <= 0)
            return false;
        const Platform::Vector3 d { p.x - c.x, 0, p.z - c.z };
        if (d.Length() > radius)
            return false;
        if (angle >= 360)
            return true;
        return Platform::Angle(Platform::Vector3 { axes.f.x, 0, axes.f.z }, Platform::Normalize(d)) < angle / 2;
    }
    case DamageShape::Line: {
        const Platform::Vector3 d { p.x - c.x, 0, p.z - c.z };
        const float a = Platform::Dot(d, axes.f);
        if (a < 0)
            return false;
        return a < boxSize.z && std::fabs(Platform::Dot(d, axes.r)) < boxSize.x / 2;
    }
    case DamageShape::Box: {
        const Platform::Vector3 d = p - c;
        return std::fabs(Platform::Dot(d, axes.f)) < boxSize.z / 2 && std::fabs(Platform::Dot(d, axes.r)) < boxSize.x / 2
            && std::fabs(Platform::Dot(d, axes.u)) < boxSize.y / 2;
    }
    case DamageShape::Sphere: return Platform::Distance(c, p) < radius;
    default: return false;
    }
}

} // namespace Basalt
