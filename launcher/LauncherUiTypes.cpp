// The launcher's loading screen, dialogs, user agreement and touch effect, known by name for the
// first scene's template (declared in SceneLoading.h).
#include "launcher/LoadingConfirmBox.h"
#include "launcher/SceneLoading.h"
#include "launcher/TouchEffect.h"
#include "launcher/UserAgreement.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/Ui.h"

#include <any>

namespace Morrow {

namespace {
// Stores exactly Platform::Object*, the type that RegisteredInstance in LauncherServices.cpp asks
// any_cast for. A UserAgreement* stored as it is would fail that cast and read as no panel at all.
template <class T> std::any AsObject(const Platform::Ref<T>& ref)
{
    // An empty reference becomes a null pointer inside a filled any, so a reader must test the
    // pointer as well as the cast.
    return std::any(static_cast<Platform::Object*>(ref.Get()));
}
} // namespace

// Each property lambda reads its static reference when queried, not now, so this can run before
// the first scene has created any of the four components.
void RegisterLauncherUiTypes()
{
    using Platform::TypeRegistry;
    // The components below refer to widgets such as Button and Text, so a template that uses them
    // needs the UI types known as well.
    Platform::Ui::RegisterTypes();

    // The two stored actions are left out on purpose of use: Show sets them from code for each
    // dialog, while a template supplies only the widgets. The click handlers are callable by name
    // and act like a press, hiding the box and running the stored action.
    TypeRegistry::Register<LoadingConfirmBox, Platform::Component>("Morrow.LoadingConfirmBox")
        .Field("m_confirmInfoLb", &LoadingConfirmBox::m_confirmInfoLb)
        .Field("m_BtnMid", &LoadingConfirmBox::m_BtnMid)
        .Field("m_confirmBtn", &LoadingConfirmBox::m_confirmBtn)
        .Field("m_cancelBtn", &LoadingConfirmBox::m_cancelBtn)
        .Field("m_labConfirm", &LoadingConfirmBox::m_labConfirm)
        .Field("m_labMid", &LoadingConfirmBox::m_labMid)
        .Field("m_labCancel", &LoadingConfirmBox::m_labCancel)
        .Field("goReward", &LoadingConfirmBox::goReward)
        .Field("txtReward", &LoadingConfirmBox::txtReward)
        .Method("OnConfirmClick", &LoadingConfirmBox::OnConfirmClick)
        .Method("OnCancelClick", &LoadingConfirmBox::OnCancelClick);

    // VersionCompareFailedTip is the one method listed, so it is the only one this registration
    // opens to calls by name.
    TypeRegistry::Register<SceneLoading, Platform::Component>("Morrow.SceneLoading")
        .Field("m_BGtransform", &SceneLoading::m_BGtransform)
        .Field("m_progress", &SceneLoading::m_progress)
        .Field("m_tipsImg", &SceneLoading::m_tipsImg)
        .Field("m_tipsLb", &SceneLoading::m_tipsLb)
        .Field("m_restartBtn", &SceneLoading::m_restartBtn)
        .Field("m_confirmBox", &SceneLoading::m_confirmBox)
        .Field("m_UpdateBG", &SceneLoading::m_UpdateBG)
        .Field("m_UpdateProgress", &SceneLoading::m_UpdateProgress)
        .Field("m_minProgress", &SceneLoading::m_minProgress)
        .Field("m_maxProgress", &SceneLoading::m_maxProgress)
        .Field("m_lastProgress", &SceneLoading::m_lastProgress)
        .Field("m_lastChangeProgressTimes", &SceneLoading::m_lastChangeProgressTimes)
        .Field("m_needRestart", &SceneLoading::m_needRestart)
        .Method("VersionCompareFailedTip", &SceneLoading::VersionCompareFailedTip)
        .StaticProperty("Instance", [] { return AsObject(SceneLoading::Instance); });

    // DefaultDestroyUserAgreement in LauncherServices.cpp finds this type, "Instance" and
    // "Destroy" by these strings. Changing one here still compiles, but the panel would then stay
    // open without a log line, so change both places together.
    TypeRegistry::Register<UserAgreement, Platform::Component>("Morrow.UserAgreement")
        .Field("btnExit", &UserAgreement::btnExit)
        .Field("btnConfirm", &UserAgreement::btnConfirm)
        .Field("btnURL1", &UserAgreement::btnURL1)
        .Field("btnURL2", &UserAgreement::btnURL2)
        .Field("m_url1", &UserAgreement::m_url1)
        .Field("m_url2", &UserAgreement::m_url2)
        .Method("Show", &UserAgreement::Show)
        .Method("Destroy", &UserAgreement::Destroy)
        .StaticProperty("Instance", [] { return AsObject(UserAgreement::Instance); });

    // The property name starts with a small letter here, unlike the others, and by-name callers
    // must spell it that way.
    TypeRegistry::Register<TouchEffect, Platform::Component>("Morrow.TouchEffect")
        .Field("desTime", &TouchEffect::desTime)
        .Method("ClearEffect", &TouchEffect::ClearEffect)
        .StaticProperty("instance", [] { return AsObject(TouchEffect::instance); });
}

} // namespace Morrow
