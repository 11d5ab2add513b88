#pragma once
// AssetBundle — the engine's bundle container: named assets in one file, opened, read and closed.
//
// A bundle is a zip archive of assets plus an index (BundleIndex.h) of their names, types and
// entries. Build bundles with BundleBuilder (BundleBuilder.h) or the bundletool command.
//
// Open, read, close:
//
//     Platform::BundleOpen open = Platform::AssetBundle::LoadFromFile(path);
//     if (!open) report(Platform::BundleResultName(open.result), open.error);
//     Platform::AssetBundle* ui = open.bundle;
//     auto* text = ui->LoadAsset<Platform::TextAsset>("Strings");          // null when missing
//     auto* panel = ui->LoadAsset<Platform::ObjectTemplate>("Panel");
//     panel->Instantiate(&canvas);
//     ui->Unload(false);   // the bundle object is gone; "Strings" and "Panel" stay usable
//
// Asynchronously (the file is opened and its index read on a worker thread):
//
//     auto request = Platform::AssetBundle::LoadFromFileAsync(path);
//     co_await request;                          // in a frame routine, or poll request->isDone()
//     Platform::AssetBundle* ui = request->assetBundle();   // null when result() is not Ok
//     auto assetRequest = ui->LoadAssetAsync("Panel");      // the bytes are read on a worker
//     co_await assetRequest;
//     auto* panel = assetRequest->GetAsset<Platform::ObjectTemplate>();
//
// Requests finish on the main thread: the first isDone(), keepWaiting(), result(), assetBundle()
// or asset() call after the worker is through makes the engine objects, so polling from a frame
// routine or once per frame is all it takes. progress() may be read from any thread.
//
// Ownership and identity. The engine owns open bundles and every object taken out of one.
// Loading the same asset of an open bundle twice answers the same object. Keep a Ref<T> to an
// asset (or a bundle) beyond the current call: it reads absent once the object is destroyed.
//   - Unload(true) destroys the bundle and every object taken out of it.
//   - Unload(false) destroys the bundle only; the objects taken out stay alive, no longer tied
//     to it, until UnloadAsset(object) or UnloadUnusedAssets() releases them. Loading the same
//     asset from the bundle opened again makes a new object.
//   - UnloadUnusedAssets() releases those detached objects that nothing holds a Ref to.
//   - UnloadAsset(object) destroys one asset at once (an open bundle makes it anew when asked).
// At most one bundle of a name is open at a time (a second open answers AlreadyLoaded), so an
// asset name never stands for two live objects.
//
// Failure. A missing, damaged, truncated or foreign file fails with its BundleResult and a text;
// nothing throws and nothing reads past the file. Damage inside an asset's data shows when the
// asset is read: LoadAsset answers null (ReadError) and the bundle stays usable for other assets.
//
// Threads: everything here is main-thread only, except progress() of requests.
#include "platform/Object.h"
#include "platform/bundle/Assets.h"
#include "platform/bundle/BundleResult.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class AssetBundle;

namespace Detail {
struct BundleData;
struct CreateState;
struct AssetReadState;
} // namespace Detail

// What a synchronous open answers.
struct BundleOpen {
    BundleResult result = BundleResult::Ok;
    AssetBundle* bundle = nullptr; // null unless result is Ok
    std::string error;             // empty when result is Ok
    explicit operator bool() const { return bundle != nullptr; }
};

// An asynchronous open (AssetBundle::LoadFromFileAsync).
class AssetBundleCreateRequest {
public:
    explicit AssetBundleCreateRequest(std::string path);
    ~AssetBundleCreateRequest();
    AssetBundleCreateRequest(const AssetBundleCreateRequest&) = delete;
    AssetBundleCreateRequest& operator=(const AssetBundleCreateRequest&) = delete;

    bool isDone() const;
    bool keepWaiting() const { return !isDone(); }
    // 0..1; 1 once done. Any thread.
    float progress() const;
    // Ok once done with a bundle; before that Ok too (nothing has failed yet).
    BundleResult result() const;
    const std::string& error() const;
    // The opened bundle once done with Ok; null before and after a failure.
    AssetBundle* assetBundle() const;
    const std::string& path() const { return m_path; }

private:
    friend class AssetBundle;
    void Finish() const;
    std::string m_path;
    std::shared_ptr<Detail::CreateState> m_state;
    mutable bool m_finished = false;
    mutable BundleResult m_result = BundleResult::Ok;
    mutable std::string m_error;
    mutable Ref<AssetBundle> m_bundle;
};

// An asynchronous asset load (AssetBundle::LoadAssetAsync).
class AssetBundleRequest {
public:
    ~AssetBundleRequest();
    AssetBundleRequest(const AssetBundleRequest&) = delete;
    AssetBundleRequest& operator=(const AssetBundleRequest&) = delete;

    bool isDone() const;
    bool keepWaiting() const { return !isDone(); }
    float progress() const;
    BundleResult result() const;
    const std::string& error() const;
    // The asset once done with Ok, else null.
    Object* asset() const;
    template <class T>
    T* GetAsset() const { return dynamic_cast<T*>(asset()); }
    const std::string& assetName() const { return m_name; }

private:
    friend class AssetBundle;
    AssetBundleRequest() = default;
    void Finish() const;
    std::string m_name;
    std::string m_type;
    Ref<AssetBundle> m_bundle;
    int64_t m_assetIndex = -1;
    std::shared_ptr<Detail::AssetReadState> m_state; // null when answered at once
    mutable bool m_finished = false;
    mutable BundleResult m_result = BundleResult::Ok;
    mutable std::string m_error;
    mutable Ref<Object> m_asset;
};

class AssetBundle final : public Object {
public:
    ~AssetBundle() override;

    // --- Opening -------------------------------------------------------------------------------
    static BundleOpen LoadFromFile(const std::string& path);
    // Never null; a path that cannot be opened makes a request that ends with its result.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
    // Opens a bundle held in memory (a download): the bytes go to a temporary file that is
    // removed once opened.
    static BundleOpen LoadFromMemory(std::string_view bytes);

    // Open bundles, in the order they were opened.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    // The open bundle of that name, or null.
    static AssetBundle* FindLoaded(std::string_view bundleName);

    // --- Assets --------------------------------------------------------------------------------
    // The bundle's name, from its index (usually its file name).
    const std::string& BundleName() const { return Name(); }
    const std::string& Path() const { return m_path; }

    // Whether the bundle holds an asset of this name (or of this short name, see GetAllAssetNames).
    bool Contains(std::string_view name) const;
    // Every asset name, in index order. A path-like name ("ui/Panel.json") may also be asked for
    // by its file name without extension ("Panel") when no other asset has that name.
    std::vector<std::string> GetAllAssetNames() const;
    // The names of the assets of type "Scene", in index order.
    std::vector<std::string> GetAllScenePaths() const;
    // The stored type name of an asset ("TextAsset", ...), or empty when there is none.
    std::string GetAssetType(std::string_view name) const;

    // The asset's object, made on first use. typeName, when not empty, must equal the stored type.
    // Null on failure, with *result and *error (when given) saying why.
    Object* LoadAsset(std::string_view name, std::string_view typeName = {}, BundleResult* result = nullptr,
                      std::string* error = nullptr);
    // Null also when the asset is of another C++ type (result WrongType).
    template <class T>
    T* LoadAsset(std::string_view name, BundleResult* result = nullptr, std::string* error = nullptr)
    {
        Object* o = LoadAsset(name, {}, result, error);
        T* t = dynamic_cast<T*>(o);
        if (o && !t && result)
            *result = BundleResult::WrongType;
        return t;
    }
    // Reads the bytes on a worker; the object is made when the request finishes.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, std::string_view typeName = {});

    // --- Closing -------------------------------------------------------------------------------
    // Closes and destroys this bundle object (pointers to it dangle afterwards; Refs read absent).
    // With unloadAllLoadedObjects every object taken out of it is destroyed too.
    void Unload(bool unloadAllLoadedObjects);
    // Unload of every open bundle.
    static void UnloadAllAssetBundles(bool unloadAllLoadedObjects);

    // Destroys one asset (taken out of an open bundle, or detached by Unload(false)). False for
    // an object that is not such an asset.
    static bool UnloadAsset(Object* asset);
    // Destroys every detached asset that nothing holds a Ref to; answers how many.
    static size_t UnloadUnusedAssets();
    // How many detached assets are alive (tests, diagnostics).
    static size_t DetachedAssetCount();
    // Unloads every bundle and destroys every asset, referenced or not (tests).
    static void ResetForTests();

private:
    friend class AssetBundleCreateRequest;
    friend class AssetBundleRequest;
    explicit AssetBundle(std::shared_ptr<Detail::BundleData> data);
    static BundleOpen Adopt(std::shared_ptr<Detail::BundleData> data);
    // Stores a made object for an asset (or answers the one made meanwhile).
    Object* Keep(uint32_t asset, std::shared_ptr<Object> object);
    Object* Loaded(uint32_t asset) const;
    const std::shared_ptr<Detail::BundleData>& Data() const { return m_data; }

    std::shared_ptr<Detail::BundleData> m_data;
    std::string m_path;
    std::vector<std::shared_ptr<Object>> m_objects; // per asset, null until made
};

} // namespace Platform
