#pragma once
// LoadingConfirmBox: the launcher's dialog for every question and error of the update flow.
//
//     box->Show(Basalt::GameStrings::Get("UPDATE_NOT_NETWORK"), retry, std::string());   // one button
//     box->m_labMid->text = Basalt::GameStrings::Get("UPDATE_BTN_RETRY");                  // after Show
//     box->Show(question, download, quit, std::nullopt);                                  // two buttons
//
// Single-button form: the box becomes visible with the message, only the middle button shows, the
// confirm action is stored, and the labels are reset: confirm and middle to the game string
// "UPDATE_BTN_UPDATE", cancel to "GLOBAL_MSGBOX_COMMON_NO" (a caller wanting another label on the
// middle button sets it after Show).
// Two-button form: visible with the message, both actions stored, confirm and cancel show, the
// middle button hides; the labels stay as they are.
// The reward area (goReward, its text txtReward) shows only for a reward that is not empty.
//
// A press of confirm or middle (confirm action) or cancel (cancel action) hides the box, takes the
// stored action, clears it, and only then calls it. An action may therefore show the box again
// with new actions, and that new dialog stays visible and answers its own buttons. An action
// whose target object was destroyed is skipped.
//
// Template fields (registered as "Morrow.LoadingConfirmBox", LauncherUiTypes.cpp):
//   m_confirmInfoLb                     Text       the message
//   m_BtnMid, m_confirmBtn, m_cancelBtn Button     each on its own scene object (shown and hidden
//                                                  by activating that object)
//   m_labConfirm, m_labMid, m_labCancel Text       the buttons' labels
//   goReward                            object     the reward area
//   txtReward                           Text       the reward text
// Every reference may be missing; what is missing is skipped.
// The box hides and shows by (de)activating its own scene object (Visible). It wires its buttons
// when created, so it may be authored inactive: the first Show activates it, which creates it.
// Main thread only.
#include "platform/Component.h"
#include "platform/Delegate.h"
#include "platform/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <optional>
#include <string>
#include <string_view>

namespace Morrow {

// A dialog button's action; an unset delegate is none.
using ConfirmAction = Platform::Delegate<void()>;

class LoadingConfirmBox : public Platform::Component {
public:
    static constexpr std::string_view LABEL_CONFIRM = "UPDATE_BTN_UPDATE";
    static constexpr std::string_view LABEL_CANCEL = "GLOBAL_MSGBOX_COMMON_NO";

    Platform::Ref<Platform::Ui::Text> m_confirmInfoLb;
    Platform::Ref<Platform::Ui::Button> m_BtnMid;
    Platform::Ref<Platform::Ui::Button> m_confirmBtn;
    Platform::Ref<Platform::Ui::Button> m_cancelBtn;
    Platform::Ref<Platform::Ui::Text> m_labConfirm;
    Platform::Ref<Platform::Ui::Text> m_labMid;
    Platform::Ref<Platform::Ui::Text> m_labCancel;
    Platform::Ref<Platform::GameObject> goReward;
    Platform::Ref<Platform::Ui::Text> txtReward;
    ConfirmAction m_confirmAction;
    ConfirmAction m_cancelAction;

    // Single-button form.
    void Show(const std::string& text, ConfirmAction confirmAction, std::optional<std::string> reward);
    // Two-button form.
    void Show(const std::string& text, ConfirmAction confirmAction, ConfirmAction cancelAction,
        std::optional<std::string> reward);

    // Activates or deactivates the box's scene object.
    void Visible(bool visible);
    bool IsVisible() const;

    // What a press of the buttons does (the buttons call these).
    void OnConfirmClick();
    void OnCancelClick();

    void OnCreate() override;

private:
    void SetMessage(const std::string& text);
    void SetReward(const std::optional<std::string>& reward);
};

} // namespace Morrow
