/*
 * Keeps the assets taken out of bundles reachable in three ways: by bundle and asset name, by
 * engine object, and by the instances made from them. A running load is a CacheRequest that
 * collects callbacks; its result is a CachedAsset that Add files in the bundle's m_assetMap.
 * InstantiateFrom raises the entry's count and Destroy lowers it; the release that reaches zero
 * clears the key, which unloads the asset and returns its bundle reference. Other clears ignore
 * the count, so an entry can leave its map while InstanceTable still owns it. The tables are
 * shared by the whole process and hold no lock.
 */
#include "framework/assets/AssetCache.h"

#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/InstanceCache.h"
#include "framework/assets/LoadedAssetBundle.h"
#include "framework/core/GeneralUtils.h"
#include "framework/data/TimeUtils.h"
#include "framework/diagnostics/Log.h"
#include "platform/Console.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/bundle/AssetBundle.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <unordered_map>

namespace Basalt {

namespace {

// Entries by asset object, and by instance, keyed by engine instance ids (unique for the process,
// never reused), so two objects never share a key.
std::unordered_map<uint64_t, std::shared_ptr<CachedAsset>>& AssetTable()
{
    // Created at the first call, so use during another file's static initialisation still finds a
    // constructed table. Each value is an owner: an entry stays alive here until ForgetIdentity
    // erases it.
    static std::unordered_map<uint64_t, std::shared_ptr<CachedAsset>> table;
    return table;
}

// One row per living instance made by InstantiateFrom. The shared_ptr keeps an entry alive after
// its key was cleared, so a late Destroy still has a count to lower.
std::unordered_map<uint64_t, std::shared_ptr<CachedAsset>>& InstanceTable()
{
    static std::unordered_map<uint64_t, std::shared_ptr<CachedAsset>> table;
    return table;
}

// The per-bundle caches in order of creation, with the time of the last full clear. Clears empty
// the caches but leave them in this map, so a bundle once seen keeps its object until
// ResetForTests.
struct CacheTable {
    Detail::OrderedMap<std::unique_ptr<AssetCache>> caches;
    int64_t clearTime = 0;
};

CacheTable& Caches()
{
    static CacheTable table;
    return table;
}

// Elapsed time as fractional seconds: 1500 ms comes out as 1.5, where a cast to whole seconds
// would give 1.
double SecondsSince(int64_t stamp)
{
    return std::chrono::duration<double>(TimeUtils::GetElapsedTimeFromBinary(stamp)).count();
}

// Around a call that loads or unloads a bundle on behalf of one asset.
struct LoadingAssetScope {
    explicit LoadingAssetScope(const std::string& asset) { LoadedAssetBundle::SetLoadingAsset(asset); }
    // Runs on every way out of the scope, exceptions included. It sets no asset instead of
    // restoring an earlier name, so an inner scope would wipe the name of an outer one.
    ~LoadingAssetScope() { LoadedAssetBundle::SetLoadingAsset(std::nullopt); }
};

} // namespace

// ---------------------------------------------------------------- CacheRequest

void CacheRequest::AddRequester(const ObjectCallback& callback, const Platform::UserData& callbackData)
{
    m_requesters.push_back({ callback, callbackData });
}

// Searches from the back, so when the same callback and data were added twice the latest one goes
// and the earlier one stays. One call removes at most one requester.
bool CacheRequest::RemoveRequester(const ObjectCallback& callback, const Platform::UserData& callbackData)
{
    for (auto it = m_requesters.rbegin(); it != m_requesters.rend(); ++it)
        if (it->callback == callback && it->callbackData == callbackData) {
            // A reverse iterator's base() points one element past the one it names, so the step
            // forward comes first. With three requesters and a match at index 1, next(it).base()
            // is index 1, while it.base() would be index 2.
            m_requesters.erase(std::next(it).base());
            return true;
        }
    return false;
}

// Leaves the same flags as a failed load but runs no requester. Code that still holds the
// shared_ptr after the cache dropped it sees a finished, unsuccessful request.
void CacheRequest::Cancel()
{
    m_complete = true;
    m_success = false;
}

void CacheRequest::CallRequesters(const std::string& name, Platform::Object* object)
{
    // By index, the length read at every step: a requester added by a callback is called too.
    for (size_t i = 0; i < m_requesters.size(); ++i) {
        // A copy, not a reference: a callback that adds a requester can make the vector
        // reallocate, which would leave a reference dangling in the middle of the call.
        ObjectRequester requester = m_requesters[i];
        if (GeneralUtils::IsCallbackValid(requester.callback))
            requester.callback(name, object, requester.callbackData);
    }
}

void CacheRequest::OnLoadSucceeded(const std::string& name, Platform::Object* object)
{
    // Both flags are set before the callbacks run, so a callback that looks at this request finds
    // it finished.
    m_complete = true;
    m_success = true;
    CallRequesters(name, object);
    Log::Asset().Debug("Profile Asset Load {0}: {1}, Persistent={2}", name, SecondsSince(createdTimestamp), persistent);
}

// Requesters hear of the failure through a null object, so a callback must test what it gets. The
// request is not taken out of its cache here.
void CacheRequest::OnLoadFailed(const std::string& name)
{
    m_complete = true;
    m_success = false;
    CallRequesters(name, nullptr);
    Log::Asset().Error("Fatal Error: Asset not found in bundles: {0}", name);
}

// ---------------------------------------------------------------- CachedAsset

CachedAsset::CachedAsset(std::string name, std::string assetBundleName, bool persistent, int64_t timestamp)
    : m_name(std::move(name)), m_assetBundleName(std::move(assetBundleName)), m_persistent(persistent),
      m_createdTimestamp(timestamp), m_lastRequestTimestamp(timestamp)
{
}

// The object is set only after the shared_ptr exists, because SetAssetObject calls
// shared_from_this, which throws when no shared_ptr owns the entry yet. The constructor therefore
// cannot do this step.
std::shared_ptr<CachedAsset> CachedAsset::Create(std::string name, std::string assetBundleName, bool persistent,
                                                 int64_t timestamp, Platform::Object* assetObject)
{
    auto entry = std::shared_ptr<CachedAsset>(new CachedAsset(std::move(name), std::move(assetBundleName), persistent, timestamp));
    if (assetObject)
        entry->SetAssetObject(assetObject);
    return entry;
}

std::shared_ptr<CachedAsset> CachedAsset::Find(const Platform::Object* assetObject)
{
    if (!assetObject)
        return nullptr;
    auto& table = AssetTable();
    auto it = table.find(assetObject->InstanceId());
    return it == table.end() ? nullptr : it->second;
}

// The id is stored beside the reference, so ForgetIdentity can find its row without asking the
// object. An id of 0 means no object. A second entry for the same object takes over the row; Add
// undoes that when it refuses the second entry.
void CachedAsset::SetAssetObject(Platform::Object* object)
{
    m_assetObject = Platform::Ref<Platform::Object>(object);
    m_assetId = object ? object->InstanceId() : 0;
    if (object)
        AssetTable()[m_assetId] = shared_from_this();
}

// Erases the row only while it still names this entry. If another entry has since registered the
// same object, its row must stay.
void CachedAsset::ForgetIdentity()
{
    if (m_assetId == 0)
        return;
    auto& table = AssetTable();
    auto it = table.find(m_assetId);
    if (it != table.end() && it->second.get() == this)
        table.erase(it);
}

// Decides whether the engine is asked to unload the object by itself. For game objects,
// components, bundles and templates the answer is false and the entry merely drops its reference;
// an entry without an object also answers false.
bool CachedAsset::IsIndividualAsset() const
{
    Platform::Object* object = m_assetObject.Get();
    if (!object)
        return false;
    return !dynamic_cast<Platform::GameObject*>(object) && !dynamic_cast<Platform::Component*>(object)
        && !dynamic_cast<Platform::AssetBundle*>(object) && !dynamic_cast<Platform::ObjectTemplate*>(object);
}

void CachedAsset::UnloadAssetObject()
{
    // Held for the call: clearing the tables below may drop the last other owner of this entry.
    std::shared_ptr<CachedAsset> self = shared_from_this();
    Log::Asset().Debug("Asset.UnloadAssetObject() - unloading name={0} assetbundle={1} persistent={2}", m_name,
                       m_assetBundleName, m_persistent);
    // This block must come before the Reset below, since IsIndividualAsset reads m_assetObject and
    // would answer false for an empty reference.
    if (Platform::Object* object = m_assetObject.Get()) {
        ForgetIdentity();
        if (IsIndividualAsset())
            Platform::AssetBundle::UnloadAsset(object);
    }
    m_assetObject.Reset();
    // Names the asset on whose behalf the bundle reference is returned; the scope ends with the
    // method. The return happens even when the entry has no object, because the reference belongs
    // to the entry.
    LoadingAssetScope scope(m_name);
    AssetBundleManager::UnloadAssetBundle(m_assetBundleName);
}

// True means the count is used up, not that something was unloaded. With two instances the count
// goes from 2 to 1 and the answer is false, then from 1 to 0 and the entry is cleared. A release
// without a matching Retain also ends in the clear.
bool CachedAsset::Release()
{
    if (--m_referencedCount > 0)
        return false;
    // Cleared through its key only while it still stands under it. An entry cleared earlier (a
    // scene switch's cache clear) gave its bundle reference back then, and its key may hold a
    // newer entry by now, which its old instances must never take with them.
    AssetCache::ClearEntry(*this);
    return true;
}

// ---------------------------------------------------------------- AssetCache: one bundle

bool AssetCache::ClearItem(const std::string& key)
{
    bool found = false;
    if (auto* entry = m_assetMap.Find(key)) {
        // The pointer from Find leads into the map and is worthless after Erase, so the entry is
        // copied out first. Erasing before unloading means the key no longer answers while the
        // unload runs.
        std::shared_ptr<CachedAsset> kept = *entry;
        m_assetMap.Erase(key);
        kept->UnloadAssetObject();
        found = true;
    }
    if (auto* request = m_assetRequestMap.Find(key)) {
        (*request)->Cancel();
        m_assetRequestMap.Erase(key);
        found = true;
    }
    if (!found)
        Log::Asset().Info("AssetCache.ClearItem() - there is no asset and no request for key {0} in {1}", key, TYPE_NAME);
    return found;
}

// Keys are gathered first because ClearItem erases from the maps being walked. The second pass
// starts after the first has finished, so a request that went together with an entry of the same
// key is not collected again.
void AssetCache::Clear(bool clearPersistent)
{
    std::vector<std::string> keys;
    for (const auto& [key, entry] : m_assetMap)
        if (clearPersistent || !entry->persistent())
            keys.push_back(key);
    for (const auto& key : keys)
        ClearItem(key);
    keys.clear();
    for (const auto& [key, request] : m_assetRequestMap)
        if (clearPersistent || !request->persistent)
            keys.push_back(key);
    for (const auto& key : keys)
        ClearItem(key);
}

void AssetCache::ForceClear()
{
    // The entries are moved to a local list and the map is emptied before the first unload, so no
    // unload runs while the map is being walked or still offers these entries.
    std::vector<std::shared_ptr<CachedAsset>> entries;
    for (const auto& [key, entry] : m_assetMap)
        entries.push_back(entry);
    m_assetMap.Clear();
    for (const auto& entry : entries)
        entry->UnloadAssetObject();
    for (const auto& [key, request] : m_assetRequestMap)
        request->Cancel();
    m_assetRequestMap.Clear();
}

// Judges an entry by its last request, not by its creation. With start 100 and end 200, stamps 100
// and 200 are taken and 201 stays; equal bounds take exactly that stamp, and reversed bounds take
// nothing.
void AssetCache::ClearItemsBetween(int64_t start, int64_t end, bool clearPersistent)
{
    if (end < start)
        return;
    std::vector<std::string> keys;
    // A key that is both entry and request is listed once. ClearItem removes both at the first
    // call, so a second call would only log that nothing was found.
    std::set<std::string> seen;
    auto take = [&](const std::string& key, int64_t stamp, bool persistent) {
        if (stamp >= start && stamp <= end && (clearPersistent || !persistent) && seen.insert(key).second)
            keys.push_back(key);
    };
    for (const auto& [key, entry] : m_assetMap)
        take(key, entry->lastRequestTimestamp(), entry->persistent());
    for (const auto& [key, request] : m_assetRequestMap)
        take(key, request->lastRequestTimestamp, request->persistent);
    for (const auto& key : keys)
        ClearItem(key);
}

void AssetCache::ClearAllFailedRequests()
{
    std::vector<std::string> keys;
    for (const auto& [key, request] : m_assetRequestMap)
        if (request->DidFail())
            keys.push_back(key);
    // Erased directly, not through ClearItem, so an entry stored under the same key stays loaded.
    for (const auto& key : keys)
        m_assetRequestMap.Erase(key);
}

// ---------------------------------------------------------------- AssetCache: process-wide

AssetCache* AssetCache::Get(const std::string& assetBundleName)
{
    auto* cache = Caches().caches.Find(assetBundleName);
    return cache ? cache->get() : nullptr;
}

AssetCache& AssetCache::GetOrCreate(const std::string& assetBundleName)
{
    auto& caches = Caches().caches;
    if (auto* cache = caches.Find(assetBundleName))
        return **cache;
    caches.Set(assetBundleName, std::make_unique<AssetCache>(assetBundleName));
    // Looked up again after Set to get the stored object. The reference stays good while other
    // bundles are added, since the map holds a pointer and the cache itself does not move.
    return **caches.Find(assetBundleName);
}

std::shared_ptr<CachedAsset> AssetCache::Find(const std::string& assetBundleName, const std::string& assetName)
{
    AssetCache* cache = Get(assetBundleName);
    if (!cache)
        return nullptr;
    // The check runs before the lookup, so the answer reflects the map as the check leaves it.
    // HasItem skips this step and only looks.
    AssetBundleManager::CheckCachedBundle(assetBundleName);
    auto* entry = cache->m_assetMap.Find(assetName);
    return entry ? *entry : nullptr;
}

bool AssetCache::HasItem(const std::string& assetBundleName, const std::string& assetName)
{
    AssetCache* cache = Get(assetBundleName);
    return cache && cache->m_assetMap.Contains(assetName);
}

// Reaches finished entries only. For a load still running nothing changes here, and its entry
// later takes the persistence stored in the request.
void AssetCache::SetItemPersistent(const std::string& assetBundleName, const std::string& assetName, bool persistent)
{
    if (AssetCache* cache = Get(assetBundleName))
        if (auto* entry = cache->m_assetMap.Find(assetName))
            (*entry)->SetPersistent(persistent);
}

bool AssetCache::Add(const std::string& assetBundleName, const std::string& assetName, bool persistent, Platform::Object* assetObject)
{
    // Create registers the object in AssetTable before the key is tested, so the overload below
    // has to undo that when the key is taken.
    return Add(CachedAsset::Create(assetName, assetBundleName, persistent, TimeUtils::BinaryStamp(), assetObject));
}

bool AssetCache::Add(const std::shared_ptr<CachedAsset>& entry)
{
    if (!entry)
        return false;
    AssetCache& cache = GetOrCreate(entry->assetBundleName());
    if (auto* existing = cache.m_assetMap.Find(entry->name())) {
        Log::Asset().Warning("AssetCache: Loaded asset {0} twice.  This probably happened because it was loaded asynchronously and synchronously.",
                             entry->name());
        // The refused entry entered the identity table when its object was set; the entry that
        // stays must keep answering for its own object.
        entry->ForgetIdentity();
        // Matters when both loads gave the same object. Say its id is 7: row 7 named the old
        // entry, the new one overwrote it, ForgetIdentity erased it, and this puts the old entry
        // back.
        if (Platform::Object* object = (*existing)->assetObject())
            AssetTable()[object->InstanceId()] = *existing;
        return false;
    }
    cache.m_assetMap.Set(entry->name(), entry);
    return true;
}

void AssetCache::ResetForTests()
{
    Caches().caches.Clear();
    Caches().clearTime = 0;
    AssetTable().clear();
    // Instances made before the reset are unknown afterwards: InstanceCache::Destroy answers false
    // for them and does not destroy them.
    InstanceTable().clear();
}

int64_t AssetCache::GetCacheClearTime() { return Caches().clearTime; }

bool AssetCache::ClearEntry(const CachedAsset& entry)
{
    AssetCache* cache = Get(entry.assetBundleName());
    if (!cache)
        return false;
    const auto* current = cache->m_assetMap.Find(entry.name());
    // Compares addresses, not names, so a newer entry with the same name is not mistaken for this
    // one.
    if (!current || current->get() != &entry)
        return false;
    return cache->ClearItem(entry.name());
}

bool AssetCache::ClearItem(const std::string& assetBundleName, const std::string& assetName)
{
    AssetCache* cache = Get(assetBundleName);
    return cache && cache->ClearItem(assetName);
}

void AssetCache::ClearItems(const std::string& assetBundleName, const std::vector<std::string>& assetNames)
{
    if (AssetCache* cache = Get(assetBundleName))
        for (const auto& name : assetNames)
            cache->ClearItem(name);
}

// The set must already hold lower-case names, because only the key is lowered: "itemicon" keeps
// the asset ItemIcon, while "ItemIcon" in the set keeps nothing.
void AssetCache::ClearItems(const std::string& assetBundleName, const std::set<std::string>* keepLowerCase)
{
    AssetCache* cache = Get(assetBundleName);
    if (!cache)
        return;
    std::vector<std::string> keys;
    for (const auto& [key, entry] : cache->m_assetMap)
        if (!keepLowerCase || !keepLowerCase->contains(GeneralUtils::ToLowerAscii(key)))
            keys.push_back(key);
    for (const auto& key : keys)
        cache->ClearItem(key);
}

void AssetCache::ClearCache(const std::string& assetBundleName, bool clearPersistent)
{
    if (AssetCache* cache = Get(assetBundleName))
        cache->Clear(clearPersistent);
}

void AssetCache::ClearAllCaches(bool clearPersistent)
{
    for (auto& [name, cache] : Caches().caches)
        cache->Clear(clearPersistent);
    // Stamped after the sweep and even when nothing was cleared. The clears by bundle, by item and
    // by time leave this value alone.
    Caches().clearTime = TimeUtils::BinaryStamp();
}

void AssetCache::ForceClearAllCaches()
{
    for (auto& [name, cache] : Caches().caches)
        cache->ForceClear();
    Caches().clearTime = TimeUtils::BinaryStamp();
}

void AssetCache::ClearAllCachesSince(int64_t since, bool clearPersistent)
{
    ClearAllCachesBetween(since, TimeUtils::BinaryStamp(), clearPersistent);
}

void AssetCache::ClearAllCachesBetween(int64_t start, int64_t end, bool clearPersistent)
{
    for (auto& [name, cache] : Caches().caches)
        cache->ClearItemsBetween(start, end, clearPersistent);
}

void AssetCache::ClearAllCachesFailedRequests()
{
    for (auto& [name, cache] : Caches().caches)
        cache->ClearAllFailedRequests();
}

// True does not prove that a load is running, since a failed request stays under its key until
// something removes it.
bool AssetCache::HasRequest(const std::string& assetBundleName, const std::string& assetName)
{
    AssetCache* cache = Get(assetBundleName);
    return cache && cache->m_assetRequestMap.Contains(assetName);
}

std::shared_ptr<CacheRequest> AssetCache::GetRequest(const std::string& assetBundleName, const std::string& assetName)
{
    AssetCache* cache = Get(assetBundleName);
    if (!cache)
        return nullptr;
    auto* request = cache->m_assetRequestMap.Find(assetName);
    return request ? *request : nullptr;
}

void AssetCache::AddRequest(const std::string& assetBundleName, const std::string& assetName, std::shared_ptr<CacheRequest> request)
{
    GetOrCreate(assetBundleName).m_assetRequestMap.Set(assetName, std::move(request));
}

bool AssetCache::RemoveRequest(const std::string& assetBundleName, const std::string& assetName)
{
    AssetCache* cache = Get(assetBundleName);
    return cache && cache->m_assetRequestMap.Erase(assetName);
}

// The local shared_ptr keeps the request usable after its last requester is gone and the map drops
// it. The request is erased without Cancel, so its flags stay as they were.
bool AssetCache::RemoveRequest(const std::string& assetBundleName, const std::string& assetName, const ObjectCallback& callback,
                               const Platform::UserData& callbackData)
{
    std::shared_ptr<CacheRequest> request = GetRequest(assetBundleName, assetName);
    if (!request || !request->RemoveRequester(callback, callbackData))
        return false;
    if (!request->HasRequester())
        RemoveRequest(assetBundleName, assetName);
    return true;
}

std::string AssetCache::DumpCachedInfo()
{
    // The ordered JSON type keeps insertion order, so bundles and assets appear in the maps' order
    // and "name" comes before the count. A bundle whose entries are all gone still shows up with
    // an empty list.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& [name, cache] : Caches().caches) {
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        for (const auto& [key, entry] : cache->m_assetMap)
            entries.push_back({ { "name", key }, { "referencedCount", entry->referencedCount() } });
        nlohmann::ordered_json one;
        one[name] = std::move(entries);
        out.push_back(std::move(one));
    }
    return out.dump();
}

// ---------------------------------------------------------------- InstanceCache

namespace {

// Shared path of the three Instantiate overloads. Null is the answer for a missing entry, for an
// asset that is not an ObjectTemplate and for a failed instantiation. A null position or rotation
// leaves that part of the transform as the template gave it.
Platform::GameObject* InstantiateFrom(const std::shared_ptr<CachedAsset>& entry, const Platform::Vector3* position,
                                      const Platform::Quaternion* rotation)
{
    if (!entry)
        return nullptr;
    auto* original = dynamic_cast<Platform::ObjectTemplate*>(entry->assetObject());
    if (!original)
        return nullptr;
    // Counted only once an instance exists: a failed instantiation must not release (and so
    // clear) an entry it never held.
    Platform::GameObject* instance = original->Instantiate();
    if (!instance)
        return nullptr;
    entry->Retain();
    if (position)
        instance->GetTransform().SetPosition(*position);
    if (rotation)
        instance->GetTransform().SetRotation(*rotation);
    auto& table = InstanceTable();
    if (table.contains(instance->InstanceId()))
        Platform::Console::LogError("AddInstanceTable Error assetObject:" + original->Name());
    else
        table.emplace(instance->InstanceId(), entry);
    return instance;
}

} // namespace

Platform::GameObject* InstanceCache::Instantiate(const std::string& assetBundleName, const std::string& assetName)
{
    return InstantiateFrom(AssetCache::Find(assetBundleName, assetName), nullptr, nullptr);
}

Platform::GameObject* InstanceCache::Instantiate(const Platform::Object* original)
{
    return InstantiateFrom(CachedAsset::Find(original), nullptr, nullptr);
}

Platform::GameObject* InstanceCache::Instantiate(const Platform::Object* original, Platform::Vector3 position,
                                                 Platform::Quaternion rotation)
{
    return InstantiateFrom(CachedAsset::Find(original), &position, &rotation);
}

// False means the instance was not made through this cache or was already given back; it is then
// left undestroyed and the caller still has to deal with it.
bool InstanceCache::Destroy(Platform::GameObject* instance)
{
    if (!instance)
        return false;
    auto& table = InstanceTable();
    auto it = table.find(instance->InstanceId());
    if (it == table.end())
        return false;
    // The entry is moved out before its row is erased, which keeps it alive through Release below.
    // With the row gone first, a repeated Destroy of this instance during the following calls
    // finds nothing and cannot lower the count twice.
    std::shared_ptr<CachedAsset> entry = std::move(it->second);
    table.erase(it);
    // Comes before Release, because the last release unloads the asset and returns the bundle that
    // the instance was made from.
    Platform::Destroy(instance);
    entry->Release();
    return true;
}

// Adds a hold to the same count that instances use, so an asset can outlast its last instance.
// Each Retain needs its own Release; an object without an entry is ignored.
void InstanceCache::Retain(const Platform::Object* assetObject)
{
    if (std::shared_ptr<CachedAsset> entry = CachedAsset::Find(assetObject))
        entry->Retain();
}

bool InstanceCache::Release(const Platform::Object* assetObject)
{
    std::shared_ptr<CachedAsset> entry = CachedAsset::Find(assetObject);
    // An unknown object answers true, the same as a count that ran out, so a caller cannot tell
    // the two cases apart.
    return !entry || entry->Release();
}

size_t InstanceCache::InstanceCount() { return InstanceTable().size(); }

} // namespace Basalt
