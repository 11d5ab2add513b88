// The update manager's registration: Main adds the component and starts the check by name
// (LauncherServices.h), so the launcher's entry does not depend on this part of the launcher.
#include "launcher/UpdateManager.h"
#include "platform/TypeRegistry.h"

namespace Morrow {

namespace {
// Registered as the program starts in every host that carries this file, as the game hosts do
// (they carry the launcher whole, morrow_game_host): Main's seams then find the real update
// manager with nothing else to call. A host that links the launcher piecemeal and wants the
// update flow calls RegisterUpdateTypes itself, which also brings the patch tools into its link.
[[maybe_unused]] const bool s_registered = (RegisterUpdateTypes(), true);
} // namespace

void RegisterUpdateTypes()
{
    Platform::TypeRegistry::Register<UpdateManager, Platform::Component>("Morrow.UpdateManager")
        .Method("StartCheck", &UpdateManager::StartCheck)
        .Method("CheckResVersion", &UpdateManager::CheckResVersion)
        .Method("UpdateComplete", &UpdateManager::UpdateComplete)
        .Method("QuitApplication", &UpdateManager::QuitApplication)
        .Method("OnRestarClick", &UpdateManager::OnRestarClick)
        .Method("OnUpdateClick", &UpdateManager::OnUpdateClick)
        .Method("OnCancelClick", &UpdateManager::OnCancelClick)
        .Method("DownLoadRes", &UpdateManager::DownLoadRes)
        .StaticProperty("Instance", [] { return std::any(static_cast<Platform::Object*>(UpdateManager::Instance.Get())); })
        .StaticProperty("ip", [] { return std::any(UpdateManager::ip); });
}

} // namespace Morrow
