/*
 * Derives a rectangle on demand by recursing up the parent chain, caching nothing, so changes
 * above show at the next call.
 */
#include "platform/ui/RectTransform.h"

#include "platform/GameObject.h"

namespace Platform::Ui {

RectTransform* RectTransform::ParentRect() const
{
    Transform* parent = GetTransform().Parent();
    return parent ? parent->GetGameObject().GetComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::Size() const
{
    Vector2 size = sizeDelta;
    if (const RectTransform* parent = ParentRect()) {
        Vector2 p = parent->Size();
        // With anchors 0 and 1, parent width 800 and sizeDelta -20, the width is 780.
        size.x += (anchorMax.x - anchorMin.x) * p.x;
        size.y += (anchorMax.y - anchorMin.y) * p.y;
    }
    return size;
}

Rect RectTransform::GetRect() const
{
    Vector2 s = Size();
    return { -pivot.x * s.x, -pivot.y * s.y, s.x, s.y };
}

} // namespace Platform::Ui
