#pragma once
// The asset operations: taking one asset out of a bundle asynchronously for the asset loader.
//
//   AssetLoadOperation             base: bundle and asset name; when it ends it hands the asset
//                                  to the cache and completes the cache's request (below).
//   AssetLoadFromBundleOperation   waits until the bundle (and its dependencies) are open, then
//                                  loads the asset with the engine's asynchronous asset load.
//   ManifestLoadOperation          as above, but its end only gives the bundle reference back
//                                  and touches no cache (the framework does not create it).
//   AssetLoadSimulationOperation   an already loaded object (editor simulation; never created).
//
// The end (OnFinished) of an asset operation:
//   - the cache holds a request for the key and the asset loaded: the request is removed, the
//     entry added with the request's persistence (it takes over the bundle reference the load
//     took) and the request completed with the object (its callbacks run now);
//   - the asset did not load: the bundle reference goes back and the request completes failed
//     (it stays in the cache);
//   - no request (cleared or removed meanwhile): the bundle reference goes back and
//     "request==NULL" is logged at Error on Log::MissingAssets();
//   - in both failure cases "Failed to load bundle for {0}. Should be in bundle {1}." (asset,
//     bundle) at Error on Log::MissingAssets().
// Main thread only.
#include "framework/assets/LoadOperation.h"
#include "platform/Object.h"

#include <memory>
#include <string>

namespace Platform {
class AssetBundleRequest;
}

namespace Basalt {

class AssetLoadOperation : public LoadOperation {
public:
    const std::string& assetBundleName() const { return m_assetBundleName; }
    const std::string& assetName() const { return m_assetName; }

    void OnFinished() override;
    // The loaded asset when it is of type T, else null.
    template <class T>
    T* GetAsset() const { return dynamic_cast<T*>(GetAssetObject()); }
    // The loaded asset, or null (the virtual slot after OnFinished).
    virtual Platform::Object* GetAssetObject() const = 0;

protected:
    AssetLoadOperation(std::string assetBundleName, std::string assetName)
        : m_assetBundleName(std::move(assetBundleName)), m_assetName(std::move(assetName)) {}
    // Gives back the bundle reference this load took, on behalf of the asset.
    void GiveBundleBack() const;

    std::string m_assetBundleName;
    std::string m_assetName;
};

class AssetLoadFromBundleOperation : public AssetLoadOperation {
public:
    AssetLoadFromBundleOperation(std::string assetBundleName, std::string assetName)
        : AssetLoadOperation(std::move(assetBundleName), std::move(assetName)) {}

    // Nothing while the request runs or the bundle is loading; else asks the bundle manager for
    // the record (a failed bundle or dependency sets the error) and starts the asset's load.
    void Tick() override;
    bool isDone() const override;
    float progress() const override;
    Platform::Object* GetAssetObject() const override;

protected:
    std::shared_ptr<Platform::AssetBundleRequest> m_request;
};

class ManifestLoadOperation : public AssetLoadFromBundleOperation {
public:
    using AssetLoadFromBundleOperation::AssetLoadFromBundleOperation;
    void OnFinished() override;
};

class AssetLoadSimulationOperation : public AssetLoadOperation {
public:
    AssetLoadSimulationOperation(std::string assetBundleName, std::string assetName, Platform::Object* simulationObject)
        : AssetLoadOperation(std::move(assetBundleName), std::move(assetName)), m_simulationObject(simulationObject) {}

    bool isDone() const override { return true; }
    float progress() const override { return 1; }
    Platform::Object* GetAssetObject() const override { return m_simulationObject.Get(); }

private:
    Platform::Ref<Platform::Object> m_simulationObject;
};

} // namespace Basalt
