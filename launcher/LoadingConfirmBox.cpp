/*
 * Runs one reusable dialog: Show fills the message, buttons and action slots, and a click hides
 * the box and runs the action from the matching slot. There is no queue, so a Show made while a
 * question is open replaces its message and confirm action.
 */
#include "launcher/LoadingConfirmBox.h"

#include "framework/data/GameStrings.h"

#include <utility>

namespace Morrow {

namespace {

// Switches the button's whole scene object, so a button placed on the box's own object would take
// the box with it.
void ShowObjectOf(const Platform::Ref<Platform::Ui::Button>& button, bool show)
{
    if (Platform::Ui::Button* b = button.Get())
        b->GetGameObject().SetActive(show);
}

void SetLabel(const Platform::Ref<Platform::Ui::Text>& label, std::string_view key)
{
    if (Platform::Ui::Text* text = label.Get())
        text->text = Basalt::GameStrings::Get(key);
}

// Takes the action out of its slot before calling it, so that the action may fill the slot anew.
void Run(ConfirmAction& slot)
{
    // If a retry action calls Show, the new action lands in the emptied slot and is kept for the
    // next press.
    ConfirmAction action = std::exchange(slot, ConfirmAction());
    if (action.IsValid())
        action();
}

} // namespace

void LoadingConfirmBox::OnCreate()
{
    // One delegate serves both the confirm and the middle button, so both run m_confirmAction
    // whichever form is showing.
    const Platform::Delegate<void()> confirm(
        this, &LoadingConfirmBox::OnConfirmClick, "LoadingConfirmBox.OnConfirmClick");
    const Platform::Delegate<void()> cancel(
        this, &LoadingConfirmBox::OnCancelClick, "LoadingConfirmBox.OnCancelClick");
    if (Platform::Ui::Button* b = m_confirmBtn.Get())
        b->onClick.AddListener(confirm);
    if (Platform::Ui::Button* b = m_BtnMid.Get())
        b->onClick.AddListener(confirm);
    if (Platform::Ui::Button* b = m_cancelBtn.Get())
        b->onClick.AddListener(cancel);
}

void LoadingConfirmBox::Show(
    const std::string& text, ConfirmAction confirmAction, std::optional<std::string> reward)
{
    Visible(true);
    SetMessage(text);
    ShowObjectOf(m_BtnMid, true);
    ShowObjectOf(m_confirmBtn, false);
    ShowObjectOf(m_cancelBtn, false);
    m_confirmAction = std::move(confirmAction);
    SetReward(reward);
    // The box is reused, so a label that an earlier caller changed, such as a retry text, would
    // otherwise remain.
    SetLabel(m_labConfirm, LABEL_CONFIRM);
    SetLabel(m_labMid, LABEL_CONFIRM);
    SetLabel(m_labCancel, LABEL_CANCEL);
}

void LoadingConfirmBox::Show(const std::string& text, ConfirmAction confirmAction, ConfirmAction cancelAction,
    std::optional<std::string> reward)
{
    Visible(true);
    SetMessage(text);
    m_confirmAction = std::move(confirmAction);
    m_cancelAction = std::move(cancelAction);
    ShowObjectOf(m_BtnMid, false);
    ShowObjectOf(m_confirmBtn, true);
    ShowObjectOf(m_cancelBtn, true);
    SetReward(reward);
}

void LoadingConfirmBox::Visible(bool visible)
{
    GetGameObject().SetActive(visible);
}

bool LoadingConfirmBox::IsVisible() const
{
    // Also false while a parent object is inactive, even after Visible(true).
    return GetGameObject().ActiveInHierarchy();
}

void LoadingConfirmBox::OnConfirmClick()
{
    // Hiding comes first; the other order would close a dialog that the action has just opened.
    Visible(false);
    Run(m_confirmAction);
}

void LoadingConfirmBox::OnCancelClick()
{
    Visible(false);
    Run(m_cancelAction);
}

void LoadingConfirmBox::SetMessage(const std::string& text)
{
    if (Platform::Ui::Text* label = m_confirmInfoLb.Get())
        label->text = text;
}

void LoadingConfirmBox::SetReward(const std::optional<std::string>& reward)
{
    // None and an empty string both hide the area. The old reward text then stays in place,
    // unseen, until the next reward overwrites it.
    const bool show = reward && !reward->empty();
    if (Platform::GameObject* area = goReward.Get())
        area->SetActive(show);
    if (show)
        if (Platform::Ui::Text* text = txtReward.Get())
            text->text = *reward;
}

} // namespace Morrow
