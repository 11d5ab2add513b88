#pragma once
// An on/off switch.
//
//     toggle->onValueChanged.AddListener(Platform::Delegate<void(bool)>(this, &Options::OnMute));
//     toggle->Click();                  // a press: flips and notifies
//     toggle->SetIsOn(true);            // from code: notifies only when the state changes
//     toggle->SetIsOnWithoutNotify(false);
#include "platform/ui/Listeners.h"
#include "platform/ui/Selectable.h"

namespace Platform::Ui {

class Toggle : public Selectable {
public:
    Listeners<bool> onValueChanged;

    bool IsOn() const { return m_isOn; }
    // Sets the state; the listeners hear the new state when it changed.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { m_isOn = on; }
    // A press: flips the state when the toggle is interactable; answers whether it did.
    bool Click();

private:
    bool m_isOn = true;
};

} // namespace Platform::Ui
