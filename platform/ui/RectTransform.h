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
// one above it (a root canvas) is its own reference, so its size is its sizeDelta, which
// the host sets to the screen size divided by the canvas's scale factor.
// Simplification: the rectangle is layout state only. anchoredPosition does not move the
// Transform and rotation or scale of the Transform do not change the rectangle; this is
// enough for the scaling arithmetic of screens (aspect fitting, progress fill widths) and
// for the terminal view's layout.
#include "platform/Component.h"
#include "platform/Math.h"

namespace Platform::Ui {

struct Rect {
    float x = 0, y = 0;          // lower left corner, relative to the pivot
    float width = 0, height = 0;
    constexpr bool operator==(const Rect&) const = default;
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
};

} // namespace Platform::Ui
