#pragma once
// LoadedAssetBundle — the bundle manager's reference-counted record of one open bundle.
//
// A record starts with one reference. Retain adds one, Release gives one back and closes the
// engine bundle when it took the last one (with the asset loader's
// unloadAllLoadedObjectsOnUnloadBundle flag). For diagnostics each record also counts, per asset
// name, the references taken on behalf of that asset: callers that load or unload a bundle for
// one asset set the process-wide slot SetLoadingAsset(name) right before the call and
// SetLoadingAsset(std::nullopt) right after it, and Retain/Release record the slot's asset.
//
//     auto record = std::make_shared<Basalt::LoadedAssetBundle>(bundle);   // count 1
//     record->Retain();                                                     // count 2
//     record->Release();                                                    // false: count 1
//     record->Release();                                                    // true: bundle closed
//
// DumpBundleInfo answers {"bundleName": ..., "referencedCount": n, "refAsset": {name: count}}
// ("bundleName" and "referencedCount" only while the bundle is open). Main thread only.
#include "platform/bundle/AssetBundle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>


namespace Basalt {

class LoadedAssetBundle {
public:
    // Without a bundle (a bundle operation sets it when the open finishes): count 1, and the
    // current loading asset is recorded.
    LoadedAssetBundle();
    // With an open bundle: count 1, nothing recorded, LoadedTime stays 0.
    explicit LoadedAssetBundle(Platform::AssetBundle* bundle);

    // The open bundle, or null.
    Platform::AssetBundle* assetBundle() const { return m_assetBundle.Get(); }
    // Stores the handle; a bundle (not null) stamps LoadedTime with the seconds since start-up.
    void SetAssetBundle(Platform::AssetBundle* bundle);

    int32_t referencedCount() const { return m_referencedCount; }
    const std::map<std::string, int32_t>& referenceAsset() const { return m_referenceAsset; }

    void Retain();
    // True when this call took the last reference (the engine bundle is closed then).
    bool Release();
    // Closes the bundle (when open) and sets the count to 0.
    void Unload(bool unloadAll);
    // Closes the bundle through the asset loader's UnloadAssetBundle hook, or the engine.
    void AssetBundleUnload(bool unloadAll);

    std::string DumpBundleInfo() const;

    static void SetLoadingAsset(std::optional<std::string> assetName) { s_loadingAsset = std::move(assetName); }
    static const std::optional<std::string>& LoadingAsset() { return s_loadingAsset; }

    // Seconds since start-up when the bundle was set through SetAssetBundle; 0 after unloading.
    float LoadedTime = 0;

private:
    void Record();
    void Unrecord();

    Platform::Ref<Platform::AssetBundle> m_assetBundle;
    int32_t m_referencedCount = 1;
    std::map<std::string, int32_t> m_referenceAsset;
    static inline std::optional<std::string> s_loadingAsset;
};

} // namespace Basalt
