#pragma once
// UserAgreement: the panel with the user agreement, shown by the first scene until the player
// confirms it.
//
//     if (Morrow::UserAgreement* panel = Morrow::UserAgreement::Instance.Get()) panel->Show();
//
// Buttons: confirm stores the preferences value "UserAgreement" = 1 and destroys the panel; exit
// quits the application; the two link buttons open the first and the second policy page (m_url1,
// m_url2) in the platform's browser. Show enables the panel's canvas (the launcher itself never
// calls it; the game code may). Destroy destroys the panel's scene object; the launcher does that
// at the first hand-over (Main, through the registered method "Destroy" of "Morrow.UserAgreement").
//
// Template fields (registered as "Morrow.UserAgreement", LauncherUiTypes.cpp): btnExit,
// btnConfirm, btnURL1, btnURL2 (Button), m_url1, m_url2 (texts; the defaults below). The canvas is
// the one on the panel's own object. Main thread only.
#include "platform/Component.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"

#include <string>
#include <string_view>

namespace Morrow {

class UserAgreement : public Platform::Component {
public:
    static constexpr std::string_view PREFERENCES_KEY = "UserAgreement";
    // The two policy pages. Deployment settings: a template sets m_url1 and m_url2 to its own.
    static constexpr std::string_view DEFAULT_URL1 = "https://www.morrow-game.example/user-agreement.html";
    static constexpr std::string_view DEFAULT_URL2 = "https://www.morrow-game.example/privacy-policy.html";

    static inline Platform::Ref<UserAgreement> Instance;

    Platform::Ref<Platform::Ui::Button> btnExit;
    Platform::Ref<Platform::Ui::Button> btnConfirm;
    Platform::Ref<Platform::Ui::Button> btnURL1;
    Platform::Ref<Platform::Ui::Button> btnURL2;
    Platform::Ref<Platform::Ui::Canvas> m_canvas;
    std::string m_url1 { DEFAULT_URL1 };
    std::string m_url2 { DEFAULT_URL2 };

    void Show();
    void Destroy();

    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnConfirm();
    void OnExit();
    void OnURL1();
    void OnURL2();
};

} // namespace Morrow
