#pragma once
// LauncherServices: the calls the launcher's components make into the framework and into each
// other, as hooks a host or a test may replace.
//
// Each hook is the one call made into that subsystem, nothing wider. Every default does the real
// thing; a test installs its own hooks to watch a call or to answer it from memory:
//
//     Morrow::LauncherServices services;
//     services.startCheck = [] { Morrow::Main::Instance->OnUpdated(false); };   // no server at hand
//     Morrow::LauncherServices::Install(std::move(services));                  // the rest: defaults
//
// hook                  default
// loadTextAsset         the bytes of a text asset of a bundle, not persistent (none when the bundle
//                       or the asset is missing): Basalt::AssetLoader::LoadAsset<Platform::TextAsset>,
//                       the bytes copied out
// loadObjectTemplate    an object template of a bundle, persistent as the caller asks (the splash
//                       is not; the replacement loading screen and the touch effect are, so a scene
//                       switch's cache clear leaves them and their bundles alone):
//                       LoadAsset<Platform::ObjectTemplate>
//   Either enters the asset cache and holds its bundle open until clearCache (or, when not
//   persistent, a scene switch) clears it. Bundles are the files <PlatformName>/<bundle> below
//   streaming assets or the Updates folder (AssetBundleManager.h); the asset loader must have been
//   added (addAssetLoader) so that the manifest is read. The template answered holds a Ref only:
//   it lives as long as the engine keeps it (it survives its bundle closing unless bundles are
//   unloaded with every object taken out of them).
// clearCache            Basalt::AssetCache::ClearCache(bundle, clearPersistent)
// addAssetLoader        adds the component registered as "Basalt.AssetLoader" to Main's object
// addSceneManager       adds "Basalt.SceneMgr"
// addUpdateManager      adds "Morrow.UpdateManager"
//   each only when the type is registered, else nothing (Basalt::RegisterAssetTypes registers the
//   first two, Morrow::RegisterLauncherTypes the update manager; the host calls both).
// startCheck            calls "StartCheck" by name on the object the static property "Instance" of
//                       the registered "Morrow.UpdateManager" answers; else a warning on
//                       GameLog::Launcher
// destroyUserAgreement  calls "Destroy" by name on the "Instance" of "Morrow.UserAgreement"
// readPlatform          Platform of Singleton<PlatformModel> (PLATFORM_MODEL_PLATFORM unless changed)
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
    std::function<std::shared_ptr<const Platform::ObjectTemplate>(const std::string& bundle, const std::string& asset, bool persistent)>
        loadObjectTemplate;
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
