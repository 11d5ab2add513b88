// The update manager's registration: Main adds the component and starts the check by name
// (LauncherServices.h); RegisterLauncherTypes calls this.
#include "launcher/UpdateManager.h"
#include "platform/TypeRegistry.h"

namespace Morrow {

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
