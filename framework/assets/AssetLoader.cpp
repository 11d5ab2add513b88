/*
 * Moves objects and scene levels out of bundles, with the bundle reference as the thing being
 * tracked: opening takes one, and it ends up held by an AssetCache entry or is given back. A
 * synchronous load settles it before returning. An asynchronous load registers a CacheRequest and
 * queues an operation; AssetBundleManager::Tick, driven from OnUpdate, advances that operation,
 * and its OnFinished settles the reference and answers the request. The scoped loader adds its own
 * reference per bundle name on top, and the progress code only reads the manager's list of pending
 * operations.
 */
#include "framework/assets/AssetLoader.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoadOperation.h"
#include "framework/assets/AssetLoaderInstance.h"
#include "framework/assets/AssetProgress.h"
#include "framework/assets/LevelLoadOperation.h"
#include "framework/core/GeneralUtils.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/DataTable.h"
#include "framework/data/TimeUtils.h"
#include "framework/diagnostics/Log.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/Assets.h"
#include "platform/bundle/SceneLoader.h"

#include <algorithm>
#include <chrono>

namespace Basalt {

namespace {

double SecondsSince(int64_t stamp)
{
    return std::chrono::duration<double>(TimeUtils::GetElapsedTimeFromBinary(stamp)).count();
}

// Publishes the asset's name in LoadedAssetBundle for as long as the scope lives, and clears it on
// early returns too. The destructor sets nothing rather than restoring an earlier name, so scopes
// must not be nested: the end of an inner one would clear the outer one's name.
struct LoadingAssetScope {
    explicit LoadingAssetScope(const std::string& asset) { LoadedAssetBundle::SetLoadingAsset(asset); }
    ~LoadingAssetScope() { LoadedAssetBundle::SetLoadingAsset(std::nullopt); }
};

// Gives back one bundle reference on behalf of an asset (none: on behalf of no asset).
void GiveBack(const std::string& bundle, const std::string& asset)
{
    if (asset.empty()) {
        AssetBundleManager::UnloadAssetBundle(bundle);
        return;
    }
    LoadingAssetScope scope(asset);
    AssetBundleManager::UnloadAssetBundle(bundle);
}

void Call(const ObjectCallback& callback, const std::string& name, Platform::Object* object, const Platform::UserData& data)
{
    // An unset callback, or one that IsCallbackValid rejects, is skipped without a message, so
    // callers may pass an empty ObjectCallback.
    if (callback.IsSet() && GeneralUtils::IsCallbackValid(callback))
        callback(name, object, data);
}

// A synchronous open takes dependency references before it knows whether the bundle opens.
// When it did not open and the dependency record is the one this call made, those references
// go back, so a failed load leaves no bundle open on its behalf.
struct SyncOpenGuard {
    // Must be built before the bundle is opened, because m_hadRecord has to describe the state
    // before this call.
    explicit SyncOpenGuard(const std::string& bundle)
        : m_bundle(bundle), m_hadRecord(AssetBundleManager::HasDependencyRecord(bundle))
    {
    }
    void Failed(const std::string& asset) const
    {
        // A record that was there beforehand belongs to an earlier load, whose references must
        // stay; with no record now there is nothing to give back.
        if (m_hadRecord || !AssetBundleManager::HasDependencyRecord(m_bundle))
            return;
        if (asset.empty()) {
            AssetBundleManager::UnloadDependencies(m_bundle);
            return;
        }
        LoadingAssetScope scope(asset);
        AssetBundleManager::UnloadDependencies(m_bundle);
    }
    // Held by reference, so the name must outlive the guard; both users pass a local string
    // declared just before it.
    const std::string& m_bundle;
    bool m_hadRecord;
};

// "assets/ui/Panel.v2.png" gives "Panel.v2": only the last extension goes, and a dot in a folder
// name does not count because the folders are cut off first. The result points into the argument,
// so it is valid only as long as the argument's characters are.
std::string_view FileNameWithoutExtension(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

bool InList(const std::vector<std::shared_ptr<LoadOperation>>& list, const std::shared_ptr<LoadOperation>& op)
{
    return std::find(list.begin(), list.end(), op) != list.end();
}

} // namespace

// ---------------------------------------------------------------- loading

Platform::Object* AssetLoader::LoadAsset(const std::string& assetBundleName, const std::string& assetName, bool persistent)
{
    // No type check means that any object found under the name is accepted.
    return LoadAssetTyped(assetBundleName, assetName, persistent, nullptr);
}

// Shared body of the untyped and typed synchronous loads; isRequestedType is null for the untyped
// one. A successful load leaves the bundle reference with the new cache entry, and the failures
// after the open give back what the open took.
Platform::Object* AssetLoader::LoadAssetTyped(const std::string& assetBundleName, const std::string& assetName, bool persistent,
                                              TypeCheck isRequestedType)
{
    if (assetBundleName.empty() || assetName.empty())
        return nullptr;
    const std::string bundle = AssetBundleManager::RemapVariantName(assetBundleName);
    // One stamp serves both as the entry's last request time and as the start of the profiled load
    // time.
    const int64_t now = TimeUtils::BinaryStamp();

    if (std::shared_ptr<CachedAsset> entry = AssetCache::Find(bundle, assetName)) {
        // An entry can exist without an object, as the one LevelLoadOperation adds for a level
        // does; such a hit falls through to the bundle.
        if (Platform::Object* object = entry->assetObject()) {
            if (!isRequestedType) {
                Log::Asset().Info("LoadAsset FromCache assetBundleName:{0} assetName:{1}", bundle, assetName);
                entry->SetLastRequestTimestamp(now);
                return object;
            }
            Log::Asset().Info("LoadAsset<T> FromCache assetBundleName:{0} assetName:{1}", bundle, assetName);
            entry->SetLastRequestTimestamp(now);
            // A cached object of another type is left in place and the bundle is asked instead. If
            // that yields the right type, the key is still taken, so the Add further down is
            // refused and the object is returned without an entry of its own.
            if (isRequestedType(object))
                return object;
        }
    }

    const SyncOpenGuard guard(bundle);
    Platform::AssetBundle* opened = nullptr;
    {
        // The inner block ends the scope right after the open, before GiveBack or the guard starts
        // one of its own.
        LoadingAssetScope scope(assetName);
        opened = AssetBundleManager::LoadAssetBundle(bundle, true);
    }
    if (!opened) {
        Log::Asset().Error("{0} is not a valid asset bundle.", bundle);
        guard.Failed(assetName);
        return nullptr;
    }

    Platform::Object* object = opened->LoadAsset(assetName);
    // An object of the wrong type is treated just like a missing one: same message, reference
    // given back, null returned.
    if (object && isRequestedType && !isRequestedType(object))
        object = nullptr;
    if (!object) {
        Log::MissingAssets().Error("Failed to load bundle for {0}. Should be in bundle {1}.", assetName, bundle);
        // The open above succeeded and took a reference, but no cache entry will come to hold it.
        GiveBack(bundle, assetName);
        return nullptr;
    }

    if (Log::Asset().IsEnabled(LogLevel::Debug)) // the elapsed time costs a clock read
        Log::Asset().Debug("Profile Asset Load {0}: {1}, Persistent={2}", assetName, SecondsSince(now), persistent);
    // A refused entry (the key is cached already) would have held this call's bundle reference.
    if (!AssetCache::Add(bundle, assetName, persistent, object))
        GiveBack(bundle, assetName);
    // An asynchronous load of the same key may still be waiting; its requesters are answered now
    // instead of when its operation finishes. The request is removed before the callbacks run, so
    // a callback that asks for the asset again finds the cache entry and not the old request.
    if (std::shared_ptr<CacheRequest> request = AssetCache::GetRequest(bundle, assetName)) {
        AssetCache::RemoveRequest(bundle, assetName);
        request->OnLoadSucceeded(assetName, object);
    }
    return object;
}

void AssetLoader::LoadAssetAsync(const std::string& assetBundleName, const std::string& assetName, const ObjectCallback& callback,
                                 const Platform::UserData& callbackData, bool persistent)
{
    if (assetBundleName.empty() || assetName.empty()) {
        Call(callback, assetName, nullptr, callbackData);
        return;
    }
    const std::string bundle = AssetBundleManager::RemapVariantName(assetBundleName);
    const int64_t now = TimeUtils::BinaryStamp();

    // Unlike the synchronous load, any entry counts as a hit here, so one without an object calls
    // back with null. The persistent argument has no effect on a hit.
    if (std::shared_ptr<CachedAsset> entry = AssetCache::Find(bundle, assetName)) {
        Log::Asset().Info("LoadAssetAsync FromCache assetBundleName:{0} assetName:{1}", bundle, assetName);
        entry->SetLastRequestTimestamp(now);
        Call(callback, assetName, entry->assetObject(), callbackData);
        return;
    }

    std::shared_ptr<CacheRequest> request = AssetCache::GetRequest(bundle, assetName);
    // Only the first request for a key takes a bundle reference and queues an operation; later
    // callers join it. That keeps one reference per operation, which is what
    // AssetLoadOperation::OnFinished settles.
    if (!request) {
        request = std::make_shared<CacheRequest>(persistent, now);
        // LoadAllAssetAsync passes no callback; the load still runs and fills the cache with
        // nobody to notify.
        if (callback.IsSet())
            request->AddRequester(callback, callbackData);
        AssetCache::AddRequest(bundle, assetName, request);
        {
            LoadingAssetScope scope(assetName);
            AssetBundleManager::LoadAssetBundleAsync(bundle);
        }
        // The operation may be queued while the bundle is still opening: its Tick waits until the
        // manager no longer reports the bundle as loading.
        AssetBundleManager::AddOperation(std::make_shared<AssetLoadFromBundleOperation>(bundle, assetName));
        return;
    }

    // A joining caller refreshes the time but not the persistence: the flag given by the first
    // caller decides how the asset is cached.
    request->lastRequestTimestamp = now;
    if (!callback.IsSet())
        return;
    // A request that completed without success has no operation left to answer it, so the caller
    // gets null at once and no new load starts.
    if (!request->IsComplete() || request->DidSucceed())
        request->AddRequester(callback, callbackData);
    else
        Call(callback, assetName, nullptr, callbackData);
}

// The open is synchronous because the asset names can only be listed from an open bundle; the
// assets themselves then go through the ordinary asynchronous path.
void AssetLoader::LoadAllAssetAsync(const std::string& assetBundleName, bool persistent)
{
    if (assetBundleName.empty())
        return;
    const std::string bundle = AssetBundleManager::RemapVariantName(assetBundleName);
    const SyncOpenGuard guard(bundle);
    Platform::AssetBundle* opened = AssetBundleManager::LoadAssetBundle(bundle, true);
    if (!opened) {
        Log::Asset().Error("{0} is not a valid asset bundle.", bundle);
        // The open was made on behalf of no asset, so the dependencies go back without a loading
        // asset being set.
        guard.Failed({});
        return;
    }
    // Folders are dropped from the names, so "a/Icon.png" and "b/Icon.png" both ask for "Icon" and
    // share one load.
    for (const std::string& path : opened->GetAllAssetNames())
        LoadAssetAsync(bundle, std::string(FileNameWithoutExtension(path)), {}, {}, persistent);
}

// There is no cache lookup and no joining here: every call takes a bundle reference and queues its
// own operation, and LevelLoadOperation::OnFinished settles that reference.
void AssetLoader::LoadLevel(const std::string& assetBundleName, const std::string& levelName, bool isAdditive)
{
    const std::string bundle = AssetBundleManager::RemapVariantName(assetBundleName);
    {
        LoadingAssetScope scope(levelName);
        AssetBundleManager::LoadAssetBundleAsync(bundle);
    }
    AssetBundleManager::AddOperation(std::make_shared<LevelLoadOperation>(bundle, levelName, isAdditive));
}

// ---------------------------------------------------------------- questions and forwards

bool AssetLoader::IsAssetLoading(const std::string& assetBundleName, const std::string& assetName)
{
    return AssetCache::HasRequest(AssetBundleManager::RemapVariantName(assetBundleName), assetName);
}

bool AssetLoader::HasAssetBundle(const std::string& assetBundleName)
{
    return AssetBundleManager::HasAssetBundle(AssetBundleManager::RemapVariantName(assetBundleName));
}

bool AssetLoader::HasAsset(const std::string& assetBundleName, const std::string& assetName)
{
    return AssetBundleManager::HasAsset(AssetBundleManager::RemapVariantName(assetBundleName), assetName);
}

Platform::AssetBundle* AssetLoader::GetAssetBundle(const std::string& assetBundleName)
{
    std::optional<std::string> error;
    std::shared_ptr<LoadedAssetBundle> record = AssetBundleManager::GetLoadedAssetBundle(assetBundleName, error);
    // A record that comes with an error counts as not available, so null covers both an unknown
    // bundle and a failed one.
    return record && !error ? record->assetBundle() : nullptr;
}

std::vector<std::string> AssetLoader::GetAllDependenciesBundles(const std::string& assetBundleName)
{
    return AssetBundleManager::GetAllDependenciesBundles(assetBundleName);
}

std::string AssetLoader::GetAllLoadingAssetBundleName() { return AssetBundleManager::GetAllLoadingAssetBundleName(); }
std::string AssetLoader::DumpCachedBundleInfo() { return AssetBundleManager::DumpCachedBundleInfo(); }
void AssetLoader::SetBundleAutoUnloadTime(float seconds) { AssetBundleManager::autoUnloadTime = seconds; }

void AssetLoader::SetLoadBundleCallBack(const Platform::Delegate<void(const std::string&)>& callback)
{
    AssetBundleManager::OnLoadBundle = callback;
}

// ---------------------------------------------------------------- progress

float AssetLoader::MeanProgress(const std::vector<std::shared_ptr<LoadOperation>>& operations)
{
    // Nothing to wait for counts as complete, which also avoids a division by zero.
    if (operations.empty())
        return 1;
    const auto& pending = AssetBundleManager::loadingOperations();
    float sum = 0;
    // Being done is not enough for the full 1: the operation must also have left the pending list.
    // With one operation done and gone, one done but still listed with progress 1, and one at 0.5,
    // the sum is 1 + 0.99 + 0.495 = 2.485 and the mean about 0.83.
    for (const auto& op : operations)
        sum += op->isDone() && !InList(pending, op) ? 1.0f : op->progress() * 0.99f;
    return sum / static_cast<float>(operations.size());
}

bool AssetLoader::BeginProgress()
{
    const auto& pending = AssetBundleManager::loadingOperations();
    if (pending.empty())
        return false;
    // Copies the shared pointers, so operations the manager drops later still count as finished in
    // the mean. Loads queued after this point are not part of it.
    m_inProgressOperations = pending;
    return true;
}

float AssetLoader::CurrentProgress() { return MeanProgress(m_inProgressOperations); }

// Lets go of the operations held by the snapshot; CurrentProgress then answers 1, as for any empty
// set.
void AssetLoader::EndProgress() { m_inProgressOperations.clear(); }

void AssetLoader::Clearup()
{
    // The cache goes first, while the manager still has the records that the entries' references
    // belong to.
    AssetCache::ForceClearAllCaches();
    AssetBundleManager::Cleanup();
}

// Resets only this class's static hooks, settings and snapshot; the cache, the bundle manager and
// s_instance stay as they are.
void AssetLoader::ResetForTests()
{
    AssetBundleLoader = nullptr;
    AssetBundleLoaderSync = nullptr;
    UnloadAssetBundle = nullptr;
    unloadAllLoadedObjectsOnUnloadBundle = false;
    IsInited = false;
    bundleDebug = false;
    EnableUnloadBundle = false;
    DictBundleFileName.clear();
    m_inProgressOperations.clear();
}

// The loader has to be owned by a shared_ptr, because its LoadAssetAsync relies on weak_from_this;
// without an owner that pointer is empty and no reference would be added.
std::shared_ptr<AssetLoaderInstance> AssetLoader::GetLoader() { return std::make_shared<AssetLoaderInstance>(); }

// ---------------------------------------------------------------- component

void AssetLoader::OnCreate()
{
    s_instance = this;
    Log::Asset().Info("Simulation Mode: Disabled");
    // Stays false during Initialize, so a true value means the manager's initialization has
    // returned.
    IsInited = false;
    AssetBundleManager::Initialize();
    IsInited = true;
}

void AssetLoader::OnStart()
{
    if (ApplicationMgr* app = ApplicationMgr::Get()) {
        app->Resetting() += Platform::Delegate<void()>(this, &AssetLoader::OnReset, "AssetLoader.OnReset");
        // Remembers that there is a subscription to undo, since OnStart makes none when there is
        // no ApplicationMgr.
        m_subscribedReset = true;
    }
}

void AssetLoader::OnUpdate() { AssetBundleManager::Tick(); }

void AssetLoader::OnQuit()
{
    AssetCache::ForceClearAllCaches();
    AssetBundleManager::Cleanup();
}

void AssetLoader::OnDestroy()
{
    // The application manager may already be gone at this point, so it is looked up again. The
    // delegate is built from the same object, method and name as in OnStart, to match the one
    // added there.
    if (m_subscribedReset)
        if (ApplicationMgr* app = ApplicationMgr::Get())
            app->Resetting() -= Platform::Delegate<void()>(this, &AssetLoader::OnReset, "AssetLoader.OnReset");
    m_subscribedReset = false;
    // A component created later may have taken over s_instance; destroying the older one must not
    // clear it.
    if (s_instance == this)
        s_instance = nullptr;
}

// ---------------------------------------------------------------- asset operations

void AssetLoadOperation::GiveBundleBack() const { GiveBack(m_assetBundleName, m_assetName); }

// Settles the bundle reference LoadAssetAsync took for this operation: a new cache entry keeps it,
// and in every other case it goes back.
void AssetLoadOperation::OnFinished()
{
    if (std::shared_ptr<CacheRequest> request = AssetCache::GetRequest(m_assetBundleName, m_assetName)) {
        if (Platform::Object* object = GetAsset<Platform::Object>()) {
            // Removed before the requesters are told, so they see the asset as cached and no
            // longer loading. The failure branch below leaves its request registered, which is
            // what keeps the key failed for later callers.
            AssetCache::RemoveRequest(m_assetBundleName, m_assetName);
            if (!AssetCache::Add(m_assetBundleName, m_assetName, request->persistent, object))
                GiveBundleBack();
            request->OnLoadSucceeded(m_assetName, object);
            return;
        }
        GiveBundleBack();
        request->OnLoadFailed(m_assetName);
    } else {
        // The request can be gone because a synchronous LoadAsset answered it in the meantime.
        // This operation's own reference still has to go back.
        GiveBundleBack();
        Log::MissingAssets().Error("request==NULL");
    }
    Log::MissingAssets().Error("Failed to load bundle for {0}. Should be in bundle {1}.", m_assetName, m_assetBundleName);
}

void AssetLoadFromBundleOperation::Tick()
{
    // Starts the load once: the first half stops a second start on later ticks, the second half
    // waits for the bundle to finish opening.
    if (m_request || AssetBundleManager::IsLoadingAssetBundle(m_assetBundleName))
        return;
    // Three outcomes: a record starts the load, an error ends the operation through isDone, and
    // neither of them leaves it to try again on the next tick.
    std::shared_ptr<LoadedAssetBundle> record = AssetBundleManager::GetLoadedAssetBundle(m_assetBundleName, m_error);
    if (record)
        m_request = record->assetBundle()->LoadAssetAsync(m_assetName);
}

bool AssetLoadFromBundleOperation::isDone() const
{
    // After an error there may be no m_request at all, so without this test the operation would
    // stay pending for good.
    if (m_error)
        return true;
    return m_request && m_request->isDone();
}

float AssetLoadFromBundleOperation::progress() const
{
    if (m_error)
        return 1;
    return m_request ? m_request->progress() : 0;
}

Platform::Object* AssetLoadFromBundleOperation::GetAssetObject() const
{
    // Null until the request is done, and also after an error without a request; OnFinished reads
    // that null as a failed load.
    return m_request && m_request->isDone() ? m_request->asset() : nullptr;
}

// Runs the same after success and failure: no cache entry is made for the manifest, so nothing
// else would give the reference back.
void ManifestLoadOperation::OnFinished() { AssetBundleManager::UnloadAssetBundle(m_assetBundleName); }

// ---------------------------------------------------------------- level operation

void LevelLoadOperation::Tick()
{
    // Once the scene load has been started, later ticks must not start it again.
    if (m_operation)
        return;
    std::shared_ptr<LoadedAssetBundle> record = AssetBundleManager::GetLoadedAssetBundle(m_assetBundleName, m_error);
    if (record)
        m_operation = Platform::SceneLoader::LoadSceneAsync(m_levelName,
                                                            m_isAdditive ? Platform::SceneLoadMode::Additive : Platform::SceneLoadMode::Single);
}

bool LevelLoadOperation::isDone() const
{
    if (m_error)
        return true;
    return m_operation && m_operation->isDone();
}

float LevelLoadOperation::progress() const
{
    if (m_error)
        return 1;
    return m_operation ? m_operation->progress() : 0;
}

// Settles the reference LoadLevel took. An error from opening the bundle is already in m_error; a
// scene the engine refused is turned into one here, so both end in the same give-back.
void LevelLoadOperation::OnFinished()
{
    // The engine refusing the scene (not in the bundle, a malformed document) fails the level
    // too, rather than caching a level that never loaded.
    if (!m_error && m_operation && m_operation->result() != Platform::BundleResult::Ok) {
        m_error = SafeFormat("Failed to load level {0} from bundle {1}: {2}", m_levelName, m_assetBundleName, m_operation->error());
        Log::Asset().Error("{0}", *m_error);
    }
    if (!m_error) {
        // The entry has no object and exists to hold the bundle reference; being persistent, it
        // survives the clearing at scene switches. Loading the same level again finds the key
        // taken, so the second reference goes back and one remains.
        if (!AssetCache::Add(m_assetBundleName, m_levelName, true, nullptr))
            GiveBack(m_assetBundleName, m_levelName);
        return;
    }
    GiveBack(m_assetBundleName, m_levelName);
}

// ---------------------------------------------------------------- scoped loader

Platform::Object* AssetLoaderInstance::LoadAsset(const std::string& assetBundleName, const std::string& assetName, bool)
{
    Platform::Object* object = AssetLoader::LoadAsset(assetBundleName, assetName, false);
    if (object)
        AddBundleReference(assetBundleName);
    return object;
}

void AssetLoaderInstance::LoadAssetAsync(const std::string& assetBundleName, const std::string& assetName,
                                         const ObjectCallback& callback, const Platform::UserData& callbackData, bool)
{
    // A weak pointer, so a pending load does not keep the loader alive. If the loader is gone when
    // the asset arrives, the caller's callback is still attempted but no reference is added.
    std::weak_ptr<AssetLoaderInstance> self = weak_from_this();
    // The wrapper is passed on even when the caller gave no callback, because the bundle reference
    // is added inside it; Call then skips the unset one.
    ObjectCallback wrapper = ObjectCallback::Lambda(
        [self, callback, assetBundleName](const std::string& name, Platform::Object* object, const Platform::UserData& data) {
            Call(callback, name, object, data);
            if (object)
                if (std::shared_ptr<AssetLoaderInstance> instance = self.lock())
                    instance->AddBundleReference(assetBundleName);
        },
        "AssetLoaderInstance.LoadAssetAsync");
    AssetLoader::LoadAssetAsync(assetBundleName, assetName, wrapper, callbackData, false);
}

std::set<std::string> AssetLoaderInstance::bundleNames() const
{
    std::set<std::string> names;
    for (const auto& [name, record] : m_bundleNames)
        names.insert(name);
    return names;
}

void AssetLoaderInstance::AddBundleReference(const std::string& assetBundleName)
{
    // One reference per name, however many assets come from the bundle. Names are compared as the
    // caller wrote them, so two names that remap to the same variant are separate keys.
    if (assetBundleName.empty() || m_bundleNames.contains(assetBundleName))
        return;
    if (std::shared_ptr<LoadedAssetBundle> record = AssetBundleManager::GetLoadedAssetBundle(assetBundleName)) {
        record->Retain();
        m_bundleNames.emplace(assetBundleName, std::move(record));
    }
}

// Has to be called explicitly: the class declares no destructor that would give the references
// back when the loader goes away.
void AssetLoaderInstance::Release()
{
    // Through the manager rather than the record itself: when this is the bundle's last
    // reference the bundle leaves the loaded table and its dependency references go back with it,
    // instead of staying held by a closed bundle's stale entry. A record the table no longer
    // holds (a Cleanup closed everything) has no reference left to give.
    for (const auto& [name, record] : m_bundleNames)
        if (AssetBundleManager::FindRecord(name) == record)
            AssetBundleManager::UnloadAssetBundle(name);
    // With the names forgotten, a second Release does nothing, and a later load through this
    // loader takes a fresh reference.
    m_bundleNames.clear();
}

// ---------------------------------------------------------------- progress capture

void AssetProgress::BeginCapture() { m_captureStart = static_cast<int32_t>(AssetBundleManager::loadingOperations().size()); }

// Collects the operations queued since BeginCapture by their position in the pending list: with 4
// pending at the start and 7 now, it takes those at 4, 5 and 6. This holds only if no operation
// leaves the list in between, so both calls belong around the load calls with no pump between
// them.
bool AssetProgress::EndCapture()
{
    const auto& pending = AssetBundleManager::loadingOperations();
    for (size_t i = static_cast<size_t>(std::max(m_captureStart, 0)); i < pending.size(); ++i)
        m_operations.push_back(pending[i]);
    // Captures add up until Clear, so this is also true when only an earlier capture found
    // something.
    return !m_operations.empty();
}

float AssetProgress::progress() const
{
    // Nothing captured reads as 0 here, whereas MeanProgress would answer 1 for an empty set;
    // isDone is still true in that case.
    if (m_operations.empty())
        return 0;
    return AssetLoader::MeanProgress(m_operations);
}

bool AssetProgress::isDone() const
{
    const auto& pending = AssetBundleManager::loadingOperations();
    // Being done while still in the pending list does not count, the same rule by which
    // MeanProgress withholds the full 1.
    for (const auto& op : m_operations)
        if (!op->isDone() || InList(pending, op))
            return false;
    return true;
}

void AssetProgress::Clear()
{
    m_operations.clear();
    m_captureStart = 0;
}

} // namespace Basalt

// Data tables (framework/data, below this layer) load their text assets through this loader: an
// asynchronous, non-persistent load whose text is handed over when it arrives (none when the
// asset is missing or not a text). Named by the library's link options, so every program that
// links the asset layer carries it.
extern "C" const bool basalt_assets_table_source_installed;
// The initializer runs the lambda during static initialization, which is how the source gets
// installed without an explicit call. A const at this scope would have internal linkage by
// default; the extern "C" declaration above makes the name visible to the linker.
const bool basalt_assets_table_source_installed = [] {
    Basalt::DataTable::SetTextAssetSource(
        [](const std::string& bundle, const std::string& asset, Basalt::DataTable::TextAssetArrived arrived) {
            Basalt::AssetLoader::LoadAssetAsync(bundle, asset,
                Basalt::ObjectCallback::Lambda([arrived = std::move(arrived)](const std::string&, Platform::Object* object, const Platform::UserData&) {
                    // The cast gives null both for a null object and for an object that is not a
                    // text, so both arrive as no text. A found text is handed over as a string of
                    // its own, independent of the asset's lifetime.
                    const auto* text = dynamic_cast<const Platform::TextAsset*>(object);
                    arrived(text ? std::optional<std::string>(text->Text()) : std::nullopt);
                }),
                {}, false);
        });
    return true;
}();
