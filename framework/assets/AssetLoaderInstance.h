#pragma once
// AssetLoaderInstance — a scoped loader that gives back, in one call, the bundle references it took.
//
//     auto loader = Basalt::AssetLoader::GetLoader();
//     loader->LoadAsset("ui.bundle", "Panel", false);
//     loader->LoadAsset("ui.bundle", "Icon", false);     // still one reference on "ui.bundle"
//     ...
//     loader->Release();                                  // gives back exactly that one
//
// Instance loads are never persistent (the persistent argument is not used). On top of what the
// cache entries hold, the instance takes one reference per bundle name (as the caller gave it,
// before remapping) on the first asset that loaded from it, when the bundle manager answers that
// name's record (a name it does not answer takes, and later gives, nothing). Release gives each
// of those back through AssetBundleManager::UnloadAssetBundle:
// when one is the bundle's last reference the bundle closes and its dependency references go
// back too. Obtain instances from AssetLoader::GetLoader (asynchronous loads add their reference
// only while the instance is alive). Main thread only.
#include "framework/assets/CacheRequest.h"
#include "framework/assets/LoadedAssetBundle.h"
#include "platform/Object.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Basalt {

class AssetLoaderInstance : public std::enable_shared_from_this<AssetLoaderInstance> {
public:
    Platform::Object* LoadAsset(const std::string& assetBundleName, const std::string& assetName, bool persistent);
    template <class T>
    T* LoadAsset(const std::string& assetBundleName, const std::string& assetName, bool persistent);
    void LoadAssetAsync(const std::string& assetBundleName, const std::string& assetName, const ObjectCallback& callback,
                        const Platform::UserData& callbackData, bool persistent);
    void Release();

    // The bundles this loader holds a reference on.
    std::set<std::string> bundleNames() const;

private:
    void AddBundleReference(const std::string& assetBundleName);
    // The record each reference was taken on: only a reference actually taken is given back, and
    // only to the record it was taken on.
    std::map<std::string, std::shared_ptr<LoadedAssetBundle>> m_bundleNames;
};

} // namespace Basalt

#include "framework/assets/AssetLoader.h"

template <class T>
T* Basalt::AssetLoaderInstance::LoadAsset(const std::string& assetBundleName, const std::string& assetName, bool)
{
    T* object = AssetLoader::LoadAsset<T>(assetBundleName, assetName, false);
    if (object)
        AddBundleReference(assetBundleName);
    return object;
}
