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
// loadTextAsset         the bytes of a text asset of a bundle (none when    (landed: AssetLoader.h)
//                       the bundle or the asset is missing), not persistent
// loadObjectTemplate    an object template of a bundle, not persistent      (landed: AssetLoader.h)
// clearCache            AssetCache::ClearCache(bundle, clearPersistent)     (landed: AssetCache.h)
//   defaults: Basalt::AssetLoader::LoadAsset<Platform::TextAsset> (the bytes are copied out) and
//   LoadAsset<Platform::ObjectTemplate>, not persistent, so each enters the asset cache and holds
//   its bundle open until clearCache (or a scene switch) clears it. Bundles are the files
//   <PlatformName>/<bundle> below streaming assets or the Updates folder (AssetBundleManager.h);
//   the asset loader must have been added (addAssetLoader) so that the manifest is read. The
//   template answered holds a Ref only: it lives as long as the engine keeps it (it survives its
//   bundle closing unless bundles are unloaded with every object taken out of them).
// addAssetLoader        adds the asset loader to Main's scene object        (landed: AssetLoader.h)
// addSceneManager       adds the scene manager                              (landed: SceneMgr.h)
// addUpdateManager      adds the launcher update manager                    (landed: UpdateManager.h)
//   defaults: add the component registered as "Basalt.AssetLoader", "Basalt.SceneMgr",
//   "Morrow.UpdateManager" when the type is registered, else nothing (Basalt::RegisterAssetTypes
//   registers the first two; the host calls it). The real update manager
//   registers itself in every host that carries UpdateTypes.cpp (UpdateManager.h).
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
