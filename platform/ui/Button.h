#pragma once
// A push button.
//
//     button->onClick.AddListener(Platform::Delegate<void()>(this, &ConfirmBox::OnConfirm));
//     button->Click();   // what a press does: the tests and the terminal view call it
#include "platform/ui/Listeners.h"
#include "platform/ui/Selectable.h"

namespace Platform::Ui {

class Button : public Selectable {
public:
    Listeners<> onClick;

    // Runs the onClick listeners when the button is interactable (see Selectable); answers
    // whether it did.
    bool Click();
};

} // namespace Platform::Ui
