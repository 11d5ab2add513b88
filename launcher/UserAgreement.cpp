/*
 * Connects the agreement panel's buttons to its private handlers on creation and keeps the static
 * Instance in step with the component's life. The confirm path runs through Destroy, which removes
 * the whole scene object.
 */
#include "launcher/UserAgreement.h"

#include "platform/Application.h"
#include "platform/GameObject.h"
#include "platform/Preferences.h"

namespace Morrow {

namespace {

void Wire(const Platform::Ref<Platform::Ui::Button>& button, const Platform::Delegate<void()>& action)
{
    // A button the template left unset is skipped, so the panel still works with the others.
    if (Platform::Ui::Button* b = button.Get())
        b->onClick.AddListener(action);
}

} // namespace

void UserAgreement::OnCreate()
{
    Instance = this;
    m_canvas = GetComponent<Platform::Ui::Canvas>();
    Wire(btnConfirm, Platform::Delegate<void()>(this, &UserAgreement::OnConfirm, "UserAgreement.OnConfirm"));
    Wire(btnExit, Platform::Delegate<void()>(this, &UserAgreement::OnExit, "UserAgreement.OnExit"));
    Wire(btnURL1, Platform::Delegate<void()>(this, &UserAgreement::OnURL1, "UserAgreement.OnURL1"));
    Wire(btnURL2, Platform::Delegate<void()>(this, &UserAgreement::OnURL2, "UserAgreement.OnURL2"));
}

void UserAgreement::OnDestroy()
{
    // Another panel may have taken over Instance since; only the one still registered clears it.
    if (Instance.Get() == this)
        Instance.Reset();
}

void UserAgreement::Show()
{
    if (Platform::Ui::Canvas* canvas = m_canvas.Get())
        canvas->SetEnabled(true);
}

void UserAgreement::Destroy()
{
    Platform::Destroy(&GetGameObject());
}

void UserAgreement::OnConfirm()
{
    // Stored first, because Destroy takes down the object this component sits on.
    Platform::Preferences::SetInt(std::string(PREFERENCES_KEY), 1);
    Destroy();
}

void UserAgreement::OnExit()
{
    Platform::Application::Quit();
}
void UserAgreement::OnURL1()
{
    Platform::Application::OpenURL(m_url1);
}
void UserAgreement::OnURL2()
{
    Platform::Application::OpenURL(m_url2);
}

} // namespace Morrow
