#pragma once
// LauncherServices: the seams through which Main reaches subsystems that are not built yet.
//
// Each hook is the one call Main makes into that subsystem, nothing wider. The host (or a test)
// installs what it has; an empty hook takes its default, and the defaults already do the real
// thing where it exists:
//
//     Morrow::LauncherServices services;
//     services.startCheck = [] { Morrow::Main::Instance->OnUpdated(false); };   // no version check yet
//     Morrow::LauncherServices::Install(std::move(services));
//
// hook                  what it stands for                                  until
// loadTextAsset         the bytes of a text asset of a bundle (none when    the asset loader lands:
//                       the bundle or the asset is missing), not persistent AssetLoader::LoadAsset typed
// loadObjectTemplate    an object template of a bundle, not persistent      the same
// clearCache            AssetCache::ClearCache(bundle, clearPersistent)     the asset cache lands
//   defaults: ZipBundleSource.h reads the bundle file for each call, so there is no cache to clear.
// addAssetLoader        adds the asset loader to Main's scene object        the asset loader lands
// addSceneManager       adds the scene manager                              the scene manager lands
// addUpdateManager      adds the launcher update manager                    (landed: UpdateManager.h)
//   defaults: add the component registered as "Basalt.AssetLoader", "Basalt.SceneMgr",
//   "Morrow.UpdateManager" when the type is registered, else nothing. RegisterLauncherTypes
//   registers the real update manager (RegisterUpdateTypes).
// startCheck            Morrow.UpdateManager.StartCheck()                   (landed: UpdateManager.h)
//   default: calls "StartCheck" by name on the object the static property "Instance" of the
//   registered "Morrow.UpdateManager" answers; else a warning on GameLog::Launcher.
// destroyUserAgreement  UserAgreement.Destroy() on the agreement panel      the loading screen lands
//   default: calls "Destroy" by name on the "Instance" of "Morrow.UserAgreement" when registered.
// readPlatform          the platform model's Platform (source identifier)   (landed: PlatformModel.h)
//   default: Platform of Singleton<PlatformModel> (PLATFORM_MODEL_PLATFORM unless changed).
//
// Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {
class GameObject;
class ObjectTemplate;
} // namespace Platform

namespace Morrow {

struct LauncherServices {
    // The source identifier of this build (the platform model fixes it).
    static constexpr int32_t PLATFORM_MODEL_PLATFORM = 3;

    std::function<std::optional<std::string>(const std::string& bundle, const std::string& asset)> loadTextAsset;
    std::function<std::shared_ptr<const Platform::ObjectTemplate>(const std::string& bundle, const std::string& asset)> loadObjectTemplate;
    std::function<void(const std::string& bundle, bool clearPersistent)> clearCache;
    std::function<void(Platform::GameObject& host)> addAssetLoader;
    std::function<void(Platform::GameObject& host)> addSceneManager;
    std::function<void(Platform::GameObject& host)> addUpdateManager;
    std::function<void()> startCheck;
    std::function<void()> destroyUserAgreement;
    std::function<int32_t()> readPlatform;

    // Every hook at its default.
    static LauncherServices Defaults();
    // The hooks in force.
    static const LauncherServices& Current();
    // Replaces the hooks in force; empty members take their defaults.
    static void Install(LauncherServices services);
};

} // namespace Morrow
