#pragma once
// The rectangle of a user-interface object, kept beside its Transform.
//
// Anchors are fractions of the parent's rectangle (0,0 its lower left corner, 1,1 its
// upper right); the pivot is the fraction of this rectangle its position refers to;
// sizeDelta is what the rectangle adds to the span between its anchors:
//
//     size = sizeDelta + (anchorMax - anchorMin) * parent size
//
// The parent size is that of the RectTransform on the parent object; an object without
// one above it (a root canvas) is its own reference, so its size is its sizeDelta (a root
// canvas in a screen-space mode sets it to the screen size divided by its scale factor when
// it lays itself out, Canvas.h).
//
// Placement in the world. The pivot sits at the Transform's position; the rectangle lies in
// the Transform's x-y plane, turned and scaled with it. anchoredPosition is the pivot's
// offset, in the parent rectangle's units, from the anchor reference point: the point of the
// parent rectangle at (anchors interpolated by this pivot). ApplyLayout() writes the
// Transform's local x and y from it; every operation below that works in the world applies
// the layout of this rectangle and of its parents first, so plain field writes are seen.
//
//     rect->anchoredPosition = { 10, 0 };
//     rect->GetWorldCorners(corners);             // lower left, upper left, upper right, lower right
//     rect->SetWorldPosition(point);              // anchoredPosition follows
#include "platform/Component.h"
#include "platform/Math.h"

namespace Platform::Ui {

struct Rect {
    float x = 0, y = 0;          // lower left corner, relative to the pivot
    float width = 0, height = 0;
    constexpr bool operator==(const Rect&) const = default;
    constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

class RectTransform : public Component {
public:
    Vector2 anchorMin { 0.5f, 0.5f };
    Vector2 anchorMax { 0.5f, 0.5f };
    Vector2 pivot { 0.5f, 0.5f };
    // The pivot's offset from the anchor reference point.
    Vector2 anchoredPosition;
    Vector2 sizeDelta { 100, 100 };

    // Width and height from the formula above.
    Vector2 Size() const;
    // The rectangle in its own space: the pivot at the origin.
    Rect GetRect() const;
    // The RectTransform of the parent object, or null.
    RectTransform* ParentRect() const;

    // Where anchoredPosition is measured from, in the parent's space (its pivot at the
    // origin); the origin without a parent rectangle.
    Vector2 AnchorReference() const;
    // Writes the Transform's local x and y from the layout, parents first.
    void ApplyLayout();
    // The pivot in the world, after the layout.
    Vector3 WorldPosition();
    // Moves the pivot to a world point: the Transform's position, and anchoredPosition from it.
    void SetWorldPosition(Vector3 world);
    // The four corners in the world: lower left, upper left, upper right, lower right.
    void GetWorldCorners(Vector3 corners[4]);
};

} // namespace Platform::Ui
