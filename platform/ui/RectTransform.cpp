/*
 * Turns anchors, pivot and size into a place for the Transform, and a world position back into an
 * anchoredPosition. Size() and ApplyLayout() climb the chain of parent rectangles, which ends at
 * the first parent object without a RectTransform. The world operations lay out first and read the
 * Transform afterwards, since its local x and y are only as fresh as the last layout.
 */
#include "platform/ui/RectTransform.h"

#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"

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
        // Recursive: anchors 0 to 1 under a parent 200 wide with sizeDelta.x of -20 give 180.
        Vector2 p = parent->Size();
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

Vector2 RectTransform::AnchorReference() const
{
    const RectTransform* parent = ParentRect();
    if (!parent)
        return {};
    const Rect p = parent->GetRect();
    const float ax = anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x;
    const float ay = anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y;
    // With a parent 200 wide and centred on its pivot, p.x is -100; ax of 0.75 gives x = 50.
    return { p.x + p.width * ax, p.y + p.height * ay };
}

void RectTransform::ApplyLayout()
{
    if (RectTransform* parent = ParentRect()) {
        parent->ApplyLayout();
    } else if (Canvas* canvas = GetComponent<Canvas>()) {
        // A root canvas places itself; its anchoredPosition plays no part then.
        if (canvas->ApplyLayout())
            return;
    }
    Transform& t = GetTransform();
    const Vector2 at = AnchorReference() + anchoredPosition;
    const Vector3 local = t.LocalPosition();
    t.SetLocalPosition({ at.x, at.y, local.z });
}

Vector3 RectTransform::WorldPosition()
{
    ApplyLayout();
    return GetTransform().Position();
}

void RectTransform::SetWorldPosition(Vector3 world)
{
    // The parents must be in place first, or the local position below would be taken against an
    // outdated parent.
    if (RectTransform* parent = ParentRect())
        parent->ApplyLayout();
    Transform& t = GetTransform();
    t.SetPosition(world);
    const Vector3 local = t.LocalPosition();
    // The reverse of ApplyLayout(), so the next layout puts the pivot back on the same point.
    anchoredPosition = Vector2 { local.x, local.y } - AnchorReference();
}

void RectTransform::GetWorldCorners(Vector3 corners[4])
{
    ApplyLayout();
    const Rect r = GetRect();
    const Transform& t = GetTransform();
    corners[0] = t.TransformPoint({ r.x, r.y, 0 });
    corners[1] = t.TransformPoint({ r.x, r.y + r.height, 0 });
    corners[2] = t.TransformPoint({ r.x + r.width, r.y + r.height, 0 });
    corners[3] = t.TransformPoint({ r.x + r.width, r.y, 0 });
}

} // namespace Platform::Ui
