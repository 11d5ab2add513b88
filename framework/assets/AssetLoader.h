#pragma once
// AssetLoader — the front door for taking assets out of bundles.
//
// Synchronously or asynchronously, untyped or by type, one asset, every asset of a bundle, or a
// whole scene level. A load answers from the cache (AssetCache) when it can; otherwise it opens
// the bundle through AssetBundleManager, takes the asset out, enters it into the cache and calls
// back whoever waited for it. The component also runs the per-frame pump of every pending load
// operation, gives progress figures for loading screens and holds the loader hooks the bundle
// manager uses.
//
//     // The launcher adds the component to its long-lived object; that initializes the manager.
//     go->AddComponent<Basalt::AssetLoader>();
//     auto* tmpl = Basalt::AssetLoader::LoadAsset<Platform::ObjectTemplate>("panel.bundle", "SplashBG", false);
//     Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Panel",
//         Basalt::ObjectCallback(this, &Hud::OnPanel, "Hud.OnPanel"), Platform::UserData::Make(3), false);
//     Basalt::AssetLoader::BeginProgress();   ... Basalt::AssetLoader::CurrentProgress() ...
//
// Every load first remaps the bundle name to its best variant (AssetBundleManager::RemapVariantName),
// except GetAssetBundle. Each cached asset holds one bundle reference; the cache gives it back
// when the entry is cleared (scene switches clear non-persistent entries).
//
// Callbacks run synchronously: from LoadAssetAsync itself on a cache hit or a known failure (before
// it returns), from the pump when an operation finishes, or from a synchronous LoadAsset that
// completes a waiting request. A failed asynchronous key stays failed: later LoadAssetAsync calls
// for it are answered at once with no object until the failed request is removed
// (AssetCache::ClearAllCachesFailedRequests, RemoveRequest or a clear).
//
// Messages: Log::Asset() and Log::MissingAssets(), texts as listed at each operation in the .cpp.
// Progress: CurrentProgress is the mean over the snapshot taken by BeginProgress; an unfinished
// operation counts at most 0.99 so a bar reaches 1 only once every operation was pumped out.
// Main thread only.
#include "framework/assets/AssetBundleLoadOperation.h"
#include "framework/assets/CacheRequest.h"
#include "framework/assets/LoadOperation.h"
#include "platform/Component.h"
#include "platform/Delegate.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class AssetBundle;
}

namespace Basalt {

class AssetLoaderInstance;

class AssetLoader : public Platform::Component {
public:
    static AssetLoader* Get() { return s_instance; }

    // --- Loader hooks (read by AssetBundleManager) -------------------------------------------------
    // Replaces the creation of asynchronous bundle operations: (bundle name, file path) -> operation.
    static inline std::function<std::shared_ptr<AssetBundleLoadOperation>(const std::string&, const std::string&)> AssetBundleLoader;
    // Replaces the engine's synchronous open: (bundle name, file path) -> open bundle or null.
    static inline std::function<Platform::AssetBundle*(const std::string&, const std::string&)> AssetBundleLoaderSync;
    // Replaces the engine's bundle unload: (bundle, unload-all flag).
    static inline std::function<void(Platform::AssetBundle*, bool)> UnloadAssetBundle;
    // The unload-all flag used when a bundle's last reference goes: false keeps objects already
    // taken out of the bundle alive, true destroys them with it.
    static inline bool unloadAllLoadedObjectsOnUnloadBundle = false;

    // --- Settings for the game's code (not read by the framework) ----------------------------------
    static inline bool IsInited = false;
    static inline bool bundleDebug = false; // set by AssetBundleRecorder
    static inline bool EnableUnloadBundle = false;
    static inline std::map<std::string, std::string> DictBundleFileName;
    // There is no editor simulation: always false, setting it changes nothing.
    static bool SimulateAssetBundleInEditor() { return false; }
    static void SetSimulateAssetBundleInEditor(bool) {}

    // --- Loading -----------------------------------------------------------------------------------
    static Platform::Object* LoadAsset(const std::string& assetBundleName, const std::string& assetName, bool persistent);
    // Answers a cached object only when it is a T; otherwise loads from the bundle as a T.
    template <class T>
    static T* LoadAsset(const std::string& assetBundleName, const std::string& assetName, bool persistent)
    {
        return static_cast<T*>(LoadAssetTyped(assetBundleName, assetName, persistent,
                                              [](const Platform::Object* o) { return dynamic_cast<const T*>(o) != nullptr; }));
    }
    static void LoadAssetAsync(const std::string& assetBundleName, const std::string& assetName, const ObjectCallback& callback,
                               const Platform::UserData& callbackData, bool persistent);
    // Opens the bundle synchronously (the reference stays held) and loads every asset it lists,
    // asynchronously, by its file name without extension.
    static void LoadAllAssetAsync(const std::string& assetBundleName, bool persistent);
    // Loads a scene level from a bundle; follow it through AssetProgress or loadingOperations().
    static void LoadLevel(const std::string& assetBundleName, const std::string& levelName, bool isAdditive);

    // --- Questions and forwards ---------------------------------------------------------------------
    static bool IsAssetLoading(const std::string& assetBundleName, const std::string& assetName);
    static bool HasAssetBundle(const std::string& assetBundleName);
    static bool HasAsset(const std::string& assetBundleName, const std::string& assetName);
    // The open bundle of that exact name (no remapping) when the manager answers its record.
    static Platform::AssetBundle* GetAssetBundle(const std::string& assetBundleName);
    static std::vector<std::string> GetAllDependenciesBundles(const std::string& assetBundleName);
    static std::string GetAllLoadingAssetBundleName();
    static std::string DumpCachedBundleInfo();
    static void SetBundleAutoUnloadTime(float seconds);
    static void SetLoadBundleCallBack(const Platform::Delegate<void(const std::string&)>& callback);

    // --- Progress ------------------------------------------------------------------------------------
    // Snapshot of the pending operations; false (snapshot unchanged) when there are none.
    static bool BeginProgress();
    static float CurrentProgress();
    static void EndProgress();
    // The mean progress of a set of operations, as CurrentProgress and AssetProgress count it.
    static float MeanProgress(const std::vector<std::shared_ptr<LoadOperation>>& operations);

    // ForceClearAllCaches, then the bundle manager's Cleanup.
    static void Clearup();
    // A new, empty scoped loader.
    static std::shared_ptr<AssetLoaderInstance> GetLoader();
    // The hooks and settings back to their defaults, the snapshot emptied (tests).
    static void ResetForTests();

    // --- Component -----------------------------------------------------------------------------------
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnQuit() override;
    void OnDestroy() override;

private:
    using TypeCheck = bool (*)(const Platform::Object*);
    static Platform::Object* LoadAssetTyped(const std::string& assetBundleName, const std::string& assetName,
                                            bool persistent, TypeCheck isRequestedType);
    void OnReset() {}

    static inline AssetLoader* s_instance = nullptr;
    static inline std::vector<std::shared_ptr<LoadOperation>> m_inProgressOperations;
    bool m_subscribedReset = false;
};

} // namespace Basalt
