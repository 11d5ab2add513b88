#pragma once
// What a control a person operates has in common.
#include "platform/Component.h"
#include "platform/ui/Graphic.h"

namespace Platform::Ui {

class Selectable : public Component {
public:
    // False: the control shows but ignores presses.
    bool interactable = true;
    // The graphic that shows the control's state, or none.
    Ref<Graphic> targetGraphic;

    // Takes input now: interactable, enabled, and its object active in the hierarchy.
    bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }

protected:
    Selectable() = default;
};

} // namespace Platform::Ui
