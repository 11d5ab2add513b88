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
// before remapping) on the first asset that loaded from it. Release hands each reference back
// through the record's own Release: when that is the last one the engine bundle closes and the
// bundle manager keeps a stale entry (see AssetBundleManager.h). Main thread only.
#include "framework/assets/CacheRequest.h"
#include "platform/Object.h"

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

    const std::set<std::string>& bundleNames() const { return m_bundleNames; }

private:
    void AddBundleReference(const std::string& assetBundleName);
    std::set<std::string> m_bundleNames;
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
