#pragma once
// AssetCache — every asset the framework took out of a bundle, and the loads still running.
//
// Keyed by (bundle name, asset name), exact texts. Per bundle there is one cache object, made on
// the first entry or request of that bundle and never removed; it holds entries (CachedAsset,
// each with one reference on its bundle) and requests (CacheRequest, a load still running with
// the callbacks waiting on it). Through the asset loader a key is never both: the request is
// removed before its entry is added.
//
//     Basalt::AssetLoader::LoadAsset("panel.bundle", "SplashBG", false);   // enters the cache
//     Basalt::AssetCache::Find("panel.bundle", "SplashBG")->assetObject();
//     Basalt::AssetCache::ClearAllCaches(false);    // scene switch: non-persistent entries go
//     Basalt::AssetCache::ClearCache("assembly.bundle", false);
//
// Who clears: every scene switch and scene-manager reset ClearAllCaches(false); a low-memory
// clean-up above severity 15 ClearAllCaches(true); quitting and AssetLoader::Clearup
// ForceClearAllCaches (then the bundle manager's Cleanup); the last InstanceCache::Destroy of an
// entry's instances clears that entry. Clearing an entry unloads it whatever its reference count.
//
// Clearing a key: an entry is unloaded (CachedAsset::UnloadAssetObject) and removed; a request
// is cancelled (its callbacks are not called) and removed; the loading operation that finishes
// later finds no request and gives its bundle reference back. Clear(false) spares persistent
// entries and requests, Clear(true) does not; ForceClear unloads everything and marks every
// request failed without calling anyone. Clears by time take the keys whose last request lies
// within [start, end], both ends included.
//
// Messages on Log::Asset():
//   warning "AssetCache: Loaded asset {0} twice.  This probably happened because it was loaded
//            asynchronously and synchronously." — Add of a key that is an entry already; the
//            first entry stays and Add answers false, so the caller gives back the bundle
//            reference the refused entry would have held
//   info    "AssetCache.ClearItem() - there is no asset and no request for key {0} in {1}"
//            (the key, "Basalt.AssetCache")
// Main thread only; callbacks run inside the call that completes their request.
#include "framework/assets/CacheRequest.h"
#include "framework/assets/CachedAsset.h"
#include "framework/assets/detail/OrderedMap.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Basalt {

class AssetCache {
public:
    static constexpr const char* TYPE_NAME = "Basalt.AssetCache";

    // --- Process-wide --------------------------------------------------------------------------------
    // When the bundle has a cache: runs AssetBundleManager::CheckCachedBundle, then answers the
    // entry or null.
    static std::shared_ptr<CachedAsset> Find(const std::string& assetBundleName, const std::string& assetName);
    static bool HasItem(const std::string& assetBundleName, const std::string& assetName);
    static void SetItemPersistent(const std::string& assetBundleName, const std::string& assetName, bool persistent);
    // A new entry (count 0, both time stamps now). False when the key is an entry already.
    static bool Add(const std::string& assetBundleName, const std::string& assetName, bool persistent,
                    Platform::Object* assetObject);
    static bool Add(const std::shared_ptr<CachedAsset>& entry);

    // When the last clear of all caches ran (a UTC binary stamp); 0 before the first.
    static int64_t GetCacheClearTime();

    static bool ClearItem(const std::string& assetBundleName, const std::string& assetName);
    // Clears the entry's key when that key holds this very entry; an entry cleared before (whose
    // key may hold a newer one) is left as it is. True when it was cleared.
    static bool ClearEntry(const CachedAsset& entry);
    static void ClearItems(const std::string& assetBundleName, const std::vector<std::string>& assetNames);
    // Clears every entry whose lower-cased name is not in keepLowerCase (every entry when null);
    // requests are untouched.
    static void ClearItems(const std::string& assetBundleName, const std::set<std::string>* keepLowerCase);
    static void ClearCache(const std::string& assetBundleName, bool clearPersistent);
    static void ClearAllCaches(bool clearPersistent);
    static void ForceClearAllCaches();
    static void ClearAllCachesSince(int64_t since, bool clearPersistent);
    static void ClearAllCachesBetween(int64_t start, int64_t end, bool clearPersistent);
    // Removes every request that completed without success (no clear, no callback).
    static void ClearAllCachesFailedRequests();

    static bool HasRequest(const std::string& assetBundleName, const std::string& assetName);
    static std::shared_ptr<CacheRequest> GetRequest(const std::string& assetBundleName, const std::string& assetName);
    // The caller makes sure no request exists for the key.
    static void AddRequest(const std::string& assetBundleName, const std::string& assetName, std::shared_ptr<CacheRequest> request);
    static bool RemoveRequest(const std::string& assetBundleName, const std::string& assetName);
    // Removes one requester; when none remains the request goes too. True when one was removed.
    static bool RemoveRequest(const std::string& assetBundleName, const std::string& assetName,
                              const ObjectCallback& callback, const Platform::UserData& callbackData);

    // [{"<bundle>": [{"name": ..., "referencedCount": n}, ...]}, ...], one object per bundle cache.
    static std::string DumpCachedInfo();

    // The cache of a bundle, or null.
    static AssetCache* Get(const std::string& assetBundleName);
    // Forgets every cache, entry, request and instance without unloading anything, and the
    // clear time (tests; unload first with ForceClearAllCaches).
    static void ResetForTests();

    // --- One bundle's cache ------------------------------------------------------------------------
    const std::string& assetBundleName() const { return m_assetBundleName; }
    bool ClearItem(const std::string& key);
    void Clear(bool clearPersistent);
    void ForceClear();
    void ClearItemsBetween(int64_t start, int64_t end, bool clearPersistent);
    void ClearAllFailedRequests();
    size_t EntryCount() const { return m_assetMap.Size(); }
    size_t RequestCount() const { return m_assetRequestMap.Size(); }
    std::vector<std::string> EntryNames() const { return m_assetMap.Keys(); }

    explicit AssetCache(std::string assetBundleName) : m_assetBundleName(std::move(assetBundleName)) {}

private:
    static AssetCache& GetOrCreate(const std::string& assetBundleName);

    std::string m_assetBundleName;
    Detail::OrderedMap<std::shared_ptr<CachedAsset>> m_assetMap;
    Detail::OrderedMap<std::shared_ptr<CacheRequest>> m_assetRequestMap;
};

} // namespace Basalt
