#pragma once
// What a control a person operates has in common: the clickable-control base of Button, Toggle
// and Slider (other controls may derive from it too).
//
//     auto* control = go->GetComponent<Platform::Ui::Selectable>();   // the clickable control
//     button->transition = Platform::Ui::Transition::ColorTint;
//     button->colors.pressedColor = { 0.8f, 0.8f, 0.8f, 1 };
//
// The visual transition: with ColorTint the target graphic's colour shows the control's state —
// colors.normalColor while it takes input, pressedColor while a press is held (SetPressed; a
// Click is a press and release at once and leaves the tint as it was), disabledColor while it is not interactable (RefreshTint after
// changing interactable). With None the graphic's colour is left alone.
#include "platform/Component.h"
#include "platform/ui/Graphic.h"

namespace Platform::Ui {

enum class Transition : int32_t { None = 0, ColorTint = 1 };

struct ColorBlock {
    Color normalColor { 1, 1, 1, 1 };
    Color pressedColor { 0.78f, 0.78f, 0.78f, 1 };
    Color disabledColor { 0.78f, 0.78f, 0.78f, 0.5f };
    constexpr bool operator==(const ColorBlock&) const = default;
};

class Selectable : public Component {
public:
    // False: the control shows but ignores presses.
    bool interactable = true;
    // The graphic that shows the control's state, or none.
    Ref<Graphic> targetGraphic;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;

    // Takes input now: interactable, enabled, and its object active in the hierarchy.
    bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }

    // A press held (true) or let go (false); with ColorTint the graphic shows it.
    void SetPressed(bool pressed);
    bool IsPressed() const { return m_pressed; }
    // Puts the graphic's tint in line with the current state.
    void RefreshTint();

protected:
    Selectable() = default;

private:
    bool m_pressed = false;
};

} // namespace Platform::Ui
