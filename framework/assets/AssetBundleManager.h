#pragma once
// AssetBundleManager — bundles by name, with their dependencies, variants and reference counts.
//
// The bottom layer of the asset pipeline. Everything above it (AssetLoader, AssetCache) names
// bundles by bundle name only ("panel.bundle"); the manager finds the file, opens the bundle
// together with the whole closure of bundles it depends on, and keeps one reference-counted
// record (LoadedAssetBundle) per open bundle. It has no instance: its state is process-wide and
// lives for the whole run; the AssetLoader component calls Initialize when it is created and
// Tick once per frame.
//
//     Basalt::AssetBundleManager::Initialize();                        // reads the manifest
//     Platform::AssetBundle* b = Basalt::AssetBundleManager::LoadAssetBundle("panel.bundle", true);
//     ...
//     Basalt::AssetBundleManager::UnloadAssetBundle("panel.bundle");   // the last reference closes it
//
//     Basalt::AssetBundleManager::LoadAssetBundleAsync("ui.bundle");    // one reference when it ends
//     // frames later, once AssetBundleManager::IsLoadingAssetBundle("ui.bundle") is false:
//     std::optional<std::string> error;
//     auto record = Basalt::AssetBundleManager::GetLoadedAssetBundle("ui.bundle", error);
//
// Files. A bundle's relative path is the platform folder (FileUtils::PlatformName(): "Android",
// "Windows", ...) joined with the bundle name; the file opened is FileUtils::GetAssetPath of it
// (the copy in the "Updates" cache folder first). The manifest is the bundle named after the
// platform folder plus ".bundle" ("Android/Android.bundle"), holding "AssetBundleManifest".
//
// Tables: the loaded table (open bundles), the loading table (asynchronous opens running),
// dependency records (the remapped closure loaded on behalf of a bundle; each dependency holds
// one reference for it), loading errors (the last error of a bundle, kept until a new
// asynchronous load of it starts or a synchronous open of it succeeds), and the list of every
// pending operation (bundle, asset and level operations) that Tick advances.
//
// Reference rules (a reference taken on a bundle that is still loading counts on its load, and
// UnloadAssetBundle gives it back there; a load whose references all went back closes its bundle
// when it ends):
//   - every LoadAssetBundle / LoadAssetBundleAsync takes one reference on the bundle; the first
//     one that opens a bundle also takes one reference on each dependency on its behalf;
//   - UnloadAssetBundle gives one back; when that was the last one the bundle closes and the
//     references of its dependency record go back too. A bundle that failed to open, or was
//     never opened, still gives back the references its dependency record holds. A dependency
//     that closes this way gives back its own dependency record as well (it has one when it was
//     also loaded by name);
//   - a LoadedAssetBundle's Release called directly (game code holding a record) may take the
//     last reference: the engine bundle closes but the record stays in the loaded table as a
//     stale entry. GetLoadedAssetBundle answers none for a stale entry, and a new open replaces it.
//
// Variants: with activeVariants set, RemapVariantName picks among the manifest's variant bundles
// of the same base name ("ui.sd" -> "ui.hd" with active variants hd, sd).
//
// Logging goes to Log::Asset() with the texts the framework's tools look for (see the .cpp and
// the failure table of each operation); nothing throws for a missing or broken bundle. Main
// thread only; there are no locks.
#include "framework/assets/AssetBundleLoadOperation.h"
#include "framework/assets/LoadOperation.h"
#include "framework/assets/LoadedAssetBundle.h"
#include "platform/Delegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class AssetBundle;
class AssetBundleManifest;
} // namespace Platform

namespace Basalt {

class AssetBundleManager final {
public:
    AssetBundleManager() = delete;

    // --- Settings read and written by the game's code -------------------------------------------
    // Told of every top-level bundle load request.
    static inline Platform::Delegate<void(const std::string&)> OnLoadBundle;
    // Seconds; written by AssetLoader::SetBundleAutoUnloadTime; the framework does not read it.
    static inline float autoUnloadTime = 600;

    static const std::optional<std::vector<std::string>>& activeVariants();
    static void SetActiveVariants(std::optional<std::vector<std::string>> variants);
    // Every pending operation, in the order the pump examines them.
    static const std::vector<std::shared_ptr<LoadOperation>>& loadingOperations();

    // --- Life -------------------------------------------------------------------------------------
    // Opens the manifest bundle, keeps the manifest, closes the bundle.
    static void Initialize();
    // The per-frame pump of the pending operations.
    static void Tick();
    // Closes every open bundle destroying what was taken out of it, and empties every table;
    // running operations are dropped unfinished. Also empties the asset loader's progress snapshot.
    static void Cleanup();

    // --- Opening and closing ---------------------------------------------------------------------
    // Synchronous open (dependencies first when loadDependencies); one reference. Null when the
    // bundle did not open (its error is recorded) or is being opened asynchronously.
    static Platform::AssetBundle* LoadAssetBundle(const std::string& assetBundleName, bool loadDependencies);
    // Starts or joins an asynchronous open; one reference.
    static void LoadAssetBundleAsync(const std::string& assetBundleName);
    // As LoadAssetBundleAsync, always through a download of the bundle's file address.
    static void LoadAssetBundleFromWWW(const std::string& assetBundleName);
    static void UnloadAssetBundle(const std::string& assetBundleName);
    // Gives back the references the dependency record of a bundle holds and removes the record,
    // leaving the bundle's own references alone (a load that took dependency references and then
    // failed to open the bundle itself).
    static void UnloadDependencies(const std::string& assetBundleName);

    // --- Questions ---------------------------------------------------------------------------------
    // The record, only when the bundle and its whole dependency record are open (see the .cpp
    // for the messages). `error` is set to the recorded error of the bundle or a dependency.
    static std::shared_ptr<LoadedAssetBundle> GetLoadedAssetBundle(const std::string& assetBundleName,
                                                                   std::optional<std::string>& error);
    static std::shared_ptr<LoadedAssetBundle> GetLoadedAssetBundle(const std::string& assetBundleName);
    // Logs what GetLoadedAssetBundle would find; the cache calls it on every hit.
    static void CheckCachedBundle(const std::string& assetBundleName);
    static std::string RemapVariantName(const std::string& assetBundleName);
    // The manifest is loaded and knows the bundle (with a valid content hash).
    static bool HasAssetBundle(const std::string& assetBundleName);
    static bool HasAsset(const std::string& assetBundleName, const std::string& assetName);
    static std::vector<std::string> GetAllDependenciesBundles(const std::string& assetBundleName);
    static bool IsLoadingAssetBundle(const std::string& assetBundleName);
    static bool HasLoadingAssetBundles();
    static int32_t LoadingAssetBundlesCount();
    // "|" + name for every loading bundle, concatenated; empty when none.
    static std::string GetAllLoadingAssetBundleName();
    // "[" + each record's DumpBundleInfo joined by "," + "]".
    static std::string DumpCachedBundleInfo();
    // Always false / none: kept for the game's code.
    static bool CheckAssetBundle(const std::string& assetBundleName);
    static bool CheckBundleCache(const std::string& assetBundleName);
    static std::optional<std::vector<uint8_t>> ReadFileFromByte(const std::string& path);

    // --- Diagnostics (read-only views of the tables) -----------------------------------------------
    static Platform::AssetBundleManifest* manifest();
    static bool IsInitialize();
    // The loaded table's record of that exact name, open or stale, without any check.
    static std::shared_ptr<LoadedAssetBundle> FindRecord(const std::string& assetBundleName);
    static std::vector<std::string> LoadedBundleNames();
    static std::optional<std::vector<std::string>> DependencyRecord(const std::string& assetBundleName);
    static bool HasDependencyRecord(const std::string& assetBundleName);
    static std::optional<std::string> LoadingError(const std::string& assetBundleName);

    // The platform folder's relative path of a bundle ("Android/panel.bundle").
    static std::string RelativePath(const std::string& assetBundleName);

    // Cleanup, then no manifest, not initialized, no active variants, no OnLoadBundle (tests).
    static void ResetForTests();

    // Appends an operation to the pending list (the asset loader's asset and level operations).
    static void AddOperation(std::shared_ptr<LoadOperation> operation);

private:
    static std::shared_ptr<LoadedAssetBundle> LoadAssetBundleInternal(const std::string& assetBundleName, bool async,
                                                                      bool download = false);
    static void LoadDependencies(const std::string& assetBundleName, bool async);
    enum class InnerClose { Absent, Released, Closed };
    static InnerClose UnloadAssetBundleInternal(const std::string& assetBundleName);
    static void ReleaseDependencyRecord(const std::string& assetBundleName);
    static void ProcessFinishedOperation(const std::shared_ptr<LoadOperation>& operation);
};

} // namespace Basalt
