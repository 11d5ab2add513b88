/*
 * Opens, counts and closes asset bundles together with the bundles they depend on. A synchronous
 * load enters its record into the cache at once; an asynchronous one creates an operation that
 * Tick drives, and ProcessFinishedOperation then moves its record into the cache or stores an
 * error. Both kinds share one set of tables in ManagerState, keyed by bundle name. References are
 * counted on the record, also while it loads, and a dependency record remembers which names were
 * retained on behalf of a bundle, so that unloading gives the same ones back. Initialize must run
 * before dependencies or variants can be resolved.
 */
#include "framework/assets/AssetBundleManager.h"

#include "framework/assets/AssetLoader.h"
#include "framework/assets/detail/OrderedMap.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/TimeUtils.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Time.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/web/WebRequest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace Basalt {

namespace {

// Starting value above every real rank, so even a candidate of rank RANK_INACTIVE replaces it.
constexpr int32_t RANK_NONE = 2147483647;
// Rank of a variant that is not active; it loses to any position in the active list.
constexpr int32_t RANK_INACTIVE = 2147483646;

struct ManagerState {
    Platform::Ref<Platform::AssetBundleManifest> m_assetBundleManifest;
    bool m_isInitialize = false;
    // No value switches remapping off. An empty list does not: each variant then ranks as inactive
    // and the first candidate is taken with a warning.
    std::optional<std::vector<std::string>> m_activeVariants;
    Detail::OrderedMap<std::shared_ptr<LoadedAssetBundle>> m_assetBundleCache;
    // Finds a running load by name, so later requests can join it. Tick works from
    // m_loadingOperations instead, which also holds operations that are not for bundles.
    Detail::OrderedMap<std::shared_ptr<AssetBundleLoadOperation>> m_loadingBundles;
    // For each bundle, the remapped names it took a reference on; present from LoadDependencies
    // until ReleaseDependencyRecord.
    std::unordered_map<std::string, std::vector<std::string>> m_dependencies;
    // Last failure by name. A new asynchronous start or a successful synchronous open erases it;
    // until then GetLoadedAssetBundle answers with it.
    std::unordered_map<std::string, std::string> m_loadingErrors;
    std::vector<std::shared_ptr<LoadOperation>> m_loadingOperations;
};

ManagerState& S()
{
    // Built on first use, so code that runs during static initialization elsewhere can already
    // call the manager.
    static ManagerState state;
    return state;
}

std::string NotValid(const std::string& name) { return SafeFormat("{0} is not a valid asset bundle.", name); }

// The record of an open bundle; a stale entry (engine bundle closed) does not count.
std::shared_ptr<LoadedAssetBundle> OpenRecord(const std::string& name)
{
    auto* rec = S().m_assetBundleCache.Find(name);
    return rec && (*rec)->assetBundle() ? *rec : nullptr;
}

// The dot-separated piece at index, or empty when there are too few: for "ui.hd", index 0 gives
// "ui", 1 gives "hd" and 2 gives nothing. The result is a view into name and must not outlive it.
std::string_view Piece(std::string_view name, int index)
{
    for (int i = 0; i < index; ++i) {
        size_t dot = name.find('.');
        if (dot == std::string_view::npos)
            return {};
        name.remove_prefix(dot + 1);
    }
    return name.substr(0, name.find('.'));
}

std::shared_ptr<Platform::WebRequest> Get(const std::string& url)
{
    Platform::WebRequestDesc desc;
    desc.url = url;
    // The addresses are the file utilities' own (GetFileUrl): local files of the device.
    desc.allowFileAddress = true;
    return Platform::WebRequest::Send(std::move(desc));
}

double SecondsSince(int64_t stamp)
{
    return std::chrono::duration<double>(TimeUtils::GetElapsedTimeFromBinary(stamp)).count();
}

} // namespace

// ---------------------------------------------------------------- LoadedAssetBundle

LoadedAssetBundle::LoadedAssetBundle() { Record(); }

LoadedAssetBundle::LoadedAssetBundle(Platform::AssetBundle* bundle) : m_assetBundle(bundle) {}

// Also stamps LoadedTime, but only for a real bundle; null leaves the stamp as it was.
void LoadedAssetBundle::SetAssetBundle(Platform::AssetBundle* bundle)
{
    m_assetBundle = Platform::Ref<Platform::AssetBundle>(bundle);
    if (bundle)
        LoadedTime = static_cast<float>(Platform::Time::RealtimeSinceStartup());
}

// Books the reference under the asset being loaded right now, if there is one. This tally is
// separate from m_referencedCount and ends up in DumpBundleInfo.
void LoadedAssetBundle::Record()
{
    if (s_loadingAsset)
        ++m_referenceAsset[*s_loadingAsset];
}

void LoadedAssetBundle::Unrecord()
{
    if (!s_loadingAsset)
        return;
    auto it = m_referenceAsset.find(*s_loadingAsset);
    // The name is dropped at zero, so the tally lists only assets with something left. A release
    // made under a name never recorded changes nothing here.
    if (it != m_referenceAsset.end() && --it->second == 0)
        m_referenceAsset.erase(it);
}

void LoadedAssetBundle::Retain()
{
    ++m_referencedCount;
    Record();
}

bool LoadedAssetBundle::Release()
{
    Unrecord();
    // True only for the step from 1 to 0. From 2 the count goes to 1 and the bundle stays open; a
    // release at 0 goes to -1 and also answers false, so the bundle is not closed twice.
    if (m_referencedCount-- != 1)
        return false;
    // A record whose load is still running has no bundle yet. It still answers true, and
    // ProcessFinishedOperation does the closing when the load ends.
    if (assetBundle())
        AssetBundleUnload(AssetLoader::unloadAllLoadedObjectsOnUnloadBundle);
    return true;
}

void LoadedAssetBundle::AssetBundleUnload(bool unloadAll)
{
    LoadedTime = 0;
    if (Platform::AssetBundle* bundle = assetBundle()) {
        // The game's hook replaces the engine call entirely, so closing the bundle is then up to
        // the hook.
        if (AssetLoader::UnloadAssetBundle)
            AssetLoader::UnloadAssetBundle(bundle, unloadAll);
        else
            bundle->Unload(unloadAll);
    }
    // From here on assetBundle() answers null, which is how OpenRecord recognizes a stale entry.
    m_assetBundle.Reset();
}

// Closes regardless of who still holds references and sets the count to zero; Cleanup uses it for
// that reason.
void LoadedAssetBundle::Unload(bool unloadAll)
{
    if (assetBundle())
        AssetBundleUnload(unloadAll);
    m_referencedCount = 0;
}

std::string LoadedAssetBundle::DumpBundleInfo() const
{
    // The ordered type keeps the keys in the order they are written. A closed record has only
    // "refAsset", without a name or a count.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (Platform::AssetBundle* bundle = assetBundle()) {
        j["bundleName"] = bundle->Name();
        j["referencedCount"] = m_referencedCount;
    }
    j["refAsset"] = nlohmann::ordered_json::object();
    for (const auto& [name, count] : m_referenceAsset)
        j["refAsset"][name] = count;
    return j.dump();
}

// ---------------------------------------------------------------- bundle operations

AssetBundleLoadOperation::AssetBundleLoadOperation(std::string assetBundleName)
    : m_timeStamp(TimeUtils::BinaryStamp()), m_assetBundleName(std::move(assetBundleName)),
      m_assetBundle(std::make_shared<LoadedAssetBundle>())
{
}

void AssetBundleLoadOperation::LogFinished() const
{
    if (!m_error)
        Log::Asset().Debug("Profile AssetBundle Load {0}: {1}", m_assetBundleName, SecondsSince(m_timeStamp));
    else
        Log::Asset().Error("{0}", *m_error);
}

AssetBundleCreateOperation::AssetBundleCreateOperation(std::string assetBundleName,
                                                       std::shared_ptr<Platform::AssetBundleCreateRequest> request)
    : AssetBundleLoadOperation(std::move(assetBundleName)), m_request(std::move(request))
{
    // An error set here makes the operation done from the start, so the next Tick finishes it like
    // any other and the failure takes the usual path.
    if (!m_request)
        m_error = NotValid(m_assetBundleName);
}

// The error is tested first because it is set whenever the request is null.
bool AssetBundleCreateOperation::isDone() const { return m_error || m_request->isDone(); }

float AssetBundleCreateOperation::progress() const
{
    if (m_error || m_request->isDone())
        return 1;
    return m_request->progress();
}

void AssetBundleCreateOperation::Abandon()
{
    // A request that is not done is left alone. For a finished one the bundle is unloaded with its
    // objects, since the manager is dropping the operation that would have handed it over.
    if (m_request && m_request->isDone())
        if (Platform::AssetBundle* bundle = m_request->assetBundle())
            bundle->Unload(true);
}

void AssetBundleCreateOperation::OnFinished()
{
    if (!m_error) {
        Platform::AssetBundle* bundle = m_request->assetBundle();
        // A request can be done and still have no bundle, which becomes the same error as a
        // missing request.
        if (!bundle)
            m_error = NotValid(m_assetBundleName);
        else
            m_assetBundle->SetAssetBundle(bundle);
    }
    LogFinished();
}

AssetBundleDownloadOperation::AssetBundleDownloadOperation(std::string assetBundleName,
                                                           std::shared_ptr<Platform::WebRequest> request)
    : AssetBundleLoadOperation(std::move(assetBundleName)), m_request(std::move(request))
{
    // The address is copied now because OnFinished drops the request and url() must still answer
    // afterwards.
    if (!m_request)
        m_error = NotValid(m_assetBundleName);
    else
        m_url = m_request->Url();
}

// A null request counts as done, both when none was given and after OnFinished has let it go.
bool AssetBundleDownloadOperation::isDone() const { return !m_request || m_request->IsDone(); }

float AssetBundleDownloadOperation::progress() const
{
    if (!m_request)
        return 1;
    if (m_request->IsDone())
        return 1;
    const int64_t total = m_request->TotalBytes();
    // Without a known total there is no fraction to give, so progress stays 0 until the request is
    // done.
    if (total <= 0)
        return 0;
    // 300 of 1200 bytes gives 0.25. The clamp holds the value at 1 when more arrives than was
    // announced.
    return std::clamp(static_cast<float>(m_request->DownloadedBytes()) / static_cast<float>(total), 0.0f, 1.0f);
}

void AssetBundleDownloadOperation::OnFinished()
{
    // With no request the constructor has already set the error, and only the log line remains to
    // be written.
    if (m_request) {
        if (!m_request->Error().empty()) {
            m_error = m_request->Error();
        } else {
            Platform::BundleOpen open = Platform::AssetBundle::LoadFromMemory(m_request->Text());
            if (!open)
                m_error = NotValid(m_assetBundleName);
            else
                m_assetBundle->SetAssetBundle(open.bundle);
        }
        // The request and its body are no longer needed once the bundle is open or the error is
        // copied.
        m_request.reset();
    }
    LogFinished();
}

std::string AssetBundleDownloadOperation::url() const { return m_url; }

// ---------------------------------------------------------------- manager

const std::optional<std::vector<std::string>>& AssetBundleManager::activeVariants() { return S().m_activeVariants; }

// Counts for names remapped from now on; bundles already loaded and dependency records already
// written keep their names.
void AssetBundleManager::SetActiveVariants(std::optional<std::vector<std::string>> variants)
{
    S().m_activeVariants = std::move(variants);
}

const std::vector<std::shared_ptr<LoadOperation>>& AssetBundleManager::loadingOperations() { return S().m_loadingOperations; }

// Hands any operation to Tick. Null is dropped here because Tick calls its entries without testing
// them.
void AssetBundleManager::AddOperation(std::shared_ptr<LoadOperation> operation)
{
    if (operation)
        S().m_loadingOperations.push_back(std::move(operation));
}

std::string AssetBundleManager::RelativePath(const std::string& assetBundleName)
{
    return FileUtils::PlatformName() + "/" + assetBundleName;
}

void AssetBundleManager::Initialize()
{
    ManagerState& st = S();
    st.m_isInitialize = false;
    const std::string name = FileUtils::PlatformName() + ".bundle";
    // Loaded without dependencies, because resolving those needs the very manifest being fetched
    // here.
    if (Platform::AssetBundle* bundle = LoadAssetBundle(name, false))
        st.m_assetBundleManifest = bundle->LoadAsset<Platform::AssetBundleManifest>(Platform::AssetBundleManifest::ASSET_NAME);
    // Gives back the reference taken above. After a failed load there is no entry and the call
    // changes nothing.
    UnloadAssetBundle(name);
    // Set even when no manifest was found. LoadDependencies then returns quietly instead of
    // reporting a missing Initialize, and names are not remapped.
    st.m_isInitialize = true;
}

Platform::AssetBundleManifest* AssetBundleManager::manifest() { return S().m_assetBundleManifest.Get(); }
bool AssetBundleManager::IsInitialize() { return S().m_isInitialize; }

// Picks the best variant among the bundles that share the first piece of the name. With active
// variants "hd", "sd" and the bundles "ui.sd" and "ui.hd", asking for "ui.sd" gives "ui.hd", since
// rank 0 beats rank 1. Without a manifest or active variants the name comes back unchanged.
std::string AssetBundleManager::RemapVariantName(const std::string& assetBundleName)
{
    ManagerState& st = S();
    Platform::AssetBundleManifest* manifest = st.m_assetBundleManifest.Get();
    if (!manifest || !st.m_activeVariants)
        return assetBundleName;
    const std::vector<std::string>& withVariant = manifest->GetAllAssetBundlesWithVariant();
    // The full name has to be listed: asking for plain "ui" when only "ui.hd" is listed returns
    // "ui" as it stands.
    if (std::find(withVariant.begin(), withVariant.end(), assetBundleName) == withVariant.end())
        return assetBundleName;
    const std::string_view base = Piece(assetBundleName, 0);
    const std::vector<std::string>& active = *st.m_activeVariants;
    int32_t bestRank = RANK_NONE;
    size_t best = withVariant.size();
    for (size_t i = 0; i < withVariant.size(); ++i) {
        if (Piece(withVariant[i], 0) != base)
            continue;
        const std::string_view variant = Piece(withVariant[i], 1);
        auto at = std::find(active.begin(), active.end(), variant);
        const int32_t rank = at == active.end() ? RANK_INACTIVE : static_cast<int32_t>(at - active.begin());
        // Strictly less, so of equal ranks the one listed first in the manifest is kept.
        if (rank < bestRank) {
            bestRank = rank;
            best = i;
        }
    }
    if (best == withVariant.size())
        return assetBundleName;
    if (bestRank == RANK_INACTIVE)
        Log::Asset().Warning("Ambigious asset bundle variant chosen because there was no matching active variant: {0}", withVariant[best]);
    return withVariant[best];
}

Platform::AssetBundle* AssetBundleManager::LoadAssetBundle(const std::string& assetBundleName, bool loadDependencies)
{
    if (OnLoadBundle.IsValid())
        OnLoadBundle(assetBundleName);
    Log::Asset().Info("LoadAssetBundle:{0}", assetBundleName);
    // Dependencies are opened before the bundle itself. A repeated call takes them only once,
    // because LoadDependencies stops at an existing record.
    if (loadDependencies)
        LoadDependencies(assetBundleName, false);
    std::shared_ptr<LoadedAssetBundle> record = LoadAssetBundleInternal(assetBundleName, false);
    return record ? record->assetBundle() : nullptr;
}

void AssetBundleManager::LoadAssetBundleAsync(const std::string& assetBundleName)
{
    if (OnLoadBundle.IsValid())
        OnLoadBundle(assetBundleName);
    Log::Asset().Info("LoadAssetBundleAsync:{0}", assetBundleName);
    // Null means that a new load was just started. A record means the bundle was open or already
    // loading and gained a reference, so its dependencies are not requested again.
    if (!LoadAssetBundleInternal(assetBundleName, true))
        LoadDependencies(assetBundleName, true);
}

void AssetBundleManager::LoadAssetBundleFromWWW(const std::string& assetBundleName)
{
    if (OnLoadBundle.IsValid())
        OnLoadBundle(assetBundleName);
    Log::Asset().Info("LoadAssetBundleAsync:{0}", assetBundleName);
    // Differs from LoadAssetBundleAsync only in the download flag, which forces a web request
    // whatever hook or platform is in use.
    if (!LoadAssetBundleInternal(assetBundleName, true, true))
        LoadDependencies(assetBundleName, true);
}

// Common core of the loads, without dependencies. An open bundle is retained and returned in
// either mode. Asynchronously, a running load is joined and its unfinished record returned, while
// a new load returns null. Synchronously, null means failure or refusal. A newly made record gets
// no extra Retain, unlike one that is found.
std::shared_ptr<LoadedAssetBundle> AssetBundleManager::LoadAssetBundleInternal(const std::string& assetBundleName, bool async,
                                                                               bool download)
{
    ManagerState& st = S();
    // An open bundle answers before its path is even computed: a hit costs no file-system call.
    if (std::shared_ptr<LoadedAssetBundle> record = OpenRecord(assetBundleName)) {
        record->Retain();
        return record;
    }
    const std::string relative = RelativePath(assetBundleName);
    const std::string path = download ? FileUtils::GetFileUrl(relative) : FileUtils::GetAssetPath(relative);
    Log::Asset().Info("LoadAssetBundleInternal {0}--{1}--{2}", assetBundleName, async, path);

    if (async) {
        // The record exists before its bundle does, so a second request can count itself on it and
        // no second operation is started for the same name.
        if (auto* running = st.m_loadingBundles.Find(assetBundleName)) {
            (*running)->assetBundle()->Retain();
            return (*running)->assetBundle();
        }
        // The source is chosen in a fixed order: an explicit download, the game's loader hook, the
        // web player's request by address, and last the engine's asynchronous file open.
        std::shared_ptr<AssetBundleLoadOperation> operation;
        if (download) {
            operation = std::make_shared<AssetBundleDownloadOperation>(assetBundleName, Get(path));
        } else if (AssetLoader::AssetBundleLoader) {
            operation = AssetLoader::AssetBundleLoader(assetBundleName, path);
        } else if (Platform::Application::IsWebPlayer()) {
            // The web player reads its bundles over the web layer, by address.
            operation = std::make_shared<AssetBundleDownloadOperation>(
                assetBundleName, Get(FileUtils::GetFileUrl(relative)));
        } else {
            operation = std::make_shared<AssetBundleCreateOperation>(assetBundleName, Platform::AssetBundle::LoadFromFileAsync(path));
        }
        if (!operation) // a hook that answered none: the load fails as one without a request
            operation = std::make_shared<AssetBundleCreateOperation>(assetBundleName, nullptr);
        // Entered in both tables: this one gets it ticked, the next makes it found by name.
        // ProcessFinishedOperation ignores a bundle operation that the second table does not hold.
        st.m_loadingOperations.push_back(operation);
        st.m_loadingBundles.Set(assetBundleName, operation);
        // An older failure would otherwise keep GetLoadedAssetBundle answering with an error even
        // after this attempt succeeds.
        st.m_loadingErrors.erase(assetBundleName);
        return nullptr;
    }

    // Opening synchronously now would produce a second record for the name beside the one still
    // loading.
    if (st.m_loadingBundles.Contains(assetBundleName)) {
        Log::Asset().Warning("LoadedAssetBundle Failed! - {0} is loading async.", assetBundleName);
        return nullptr;
    }
    Log::Asset().Info("LoadAssetBundle - {0}", assetBundleName);
    Platform::AssetBundle* bundle = AssetLoader::AssetBundleLoaderSync ? AssetLoader::AssetBundleLoaderSync(assetBundleName, path)
                                                                       : Platform::AssetBundle::LoadFromFile(path).bundle;
    if (!bundle) {
        // The caller just gets null; the reason is kept here for GetLoadedAssetBundle and
        // LoadingError.
        st.m_loadingErrors[assetBundleName] = NotValid(assetBundleName);
        return nullptr;
    }
    auto record = std::make_shared<LoadedAssetBundle>(bundle);
    // Also replaces a stale record under the same name, as the lookup at the top accepts open ones
    // only.
    st.m_assetBundleCache.Set(assetBundleName, record);
    st.m_loadingErrors.erase(assetBundleName);
    return record;
}

// Takes one reference on each dependency and notes the names, once per bundle however often it is
// loaded. ReleaseDependencyRecord is the counterpart and relies on that single record.
void AssetBundleManager::LoadDependencies(const std::string& assetBundleName, bool async)
{
    ManagerState& st = S();
    Platform::AssetBundleManifest* manifest = st.m_assetBundleManifest.Get();
    if (!manifest) {
        if (!st.m_isInitialize)
            Platform::Console::LogError("Please initialize AssetBundleManifest by calling AssetBundleManager.Initialize()");
        return;
    }
    // Without this test a second load would retain the dependencies again, while only one record
    // exists to give the references back.
    if (st.m_dependencies.contains(assetBundleName))
        return;
    std::vector<std::string> dependencies = manifest->GetAllDependencies(assetBundleName);
    if (dependencies.empty())
        return;
    for (std::string& dependency : dependencies) {
        // Remapped in place, so the record stores the names really loaded. Releasing stays correct
        // even if the active variants change in between.
        dependency = RemapVariantName(dependency);
        // A synchronous open is refused while the dependency loads asynchronously; joining the
        // running load instead keeps the reference the dependency record stands for.
        if (!async)
            if (auto* running = st.m_loadingBundles.Find(dependency)) {
                (*running)->assetBundle()->Retain();
                continue;
            }
        // The result is not examined: a failed dependency leaves its text in m_loadingErrors,
        // where GetLoadedAssetBundle finds it.
        LoadAssetBundleInternal(dependency, async);
    }
    st.m_dependencies[assetBundleName] = std::move(dependencies);
}

// Gives back one reference. Closed means it was the last, Released that others remain, Absent that
// the name is neither cached nor loading. The callers base their handling of the dependencies on
// this answer.
AssetBundleManager::InnerClose AssetBundleManager::UnloadAssetBundleInternal(const std::string& assetBundleName)
{
    ManagerState& st = S();
    auto* found = st.m_assetBundleCache.Find(assetBundleName);
    if (!found) {
        // A reference taken on a bundle still loading (a joined load) goes back to the load's
        // record; the load closes the bundle at its end when none is left.
        if (auto* loading = st.m_loadingBundles.Find(assetBundleName))
            return (*loading)->assetBundle()->Release() ? InnerClose::Closed : InnerClose::Released;
        return InnerClose::Absent;
    }
    // A copy of the shared pointer, because erasing the table entry would otherwise leave nothing
    // holding the record.
    std::shared_ptr<LoadedAssetBundle> record = *found;
    if (!record->Release())
        return InnerClose::Released;
    st.m_assetBundleCache.Erase(assetBundleName);
    Log::Asset().Info("{0} has been unloaded successfully", assetBundleName);
    return InnerClose::Closed;
}

void AssetBundleManager::ReleaseDependencyRecord(const std::string& assetBundleName)
{
    // Works on the remembered names, not on the manifest, and does nothing when the bundle has no
    // record.
    ManagerState& st = S();
    auto it = st.m_dependencies.find(assetBundleName);
    if (it == st.m_dependencies.end())
        return;
    // Taken out first: a dependency cycle then ends here instead of coming back to this record.
    const std::vector<std::string> dependencies = std::move(it->second);
    st.m_dependencies.erase(it);
    for (const std::string& dependency : dependencies)
        // A dependency that closes now takes its own record along: it was loaded by name once
        // too, and nothing else would ever give those references back.
        if (UnloadAssetBundleInternal(dependency) == InnerClose::Closed)
            ReleaseDependencyRecord(dependency);
}

void AssetBundleManager::UnloadDependencies(const std::string& assetBundleName) { ReleaseDependencyRecord(assetBundleName); }

void AssetBundleManager::UnloadAssetBundle(const std::string& assetBundleName)
{
    // While other references remain the dependencies stay loaded too. Closed and Absent both go
    // on: a bundle that failed to load is absent, yet its dependencies may have been retained and
    // must be given back.
    if (UnloadAssetBundleInternal(assetBundleName) == InnerClose::Released)
        return;
    ReleaseDependencyRecord(assetBundleName);
}

// Advances the running operations by one step and finishes those that are done. Index and list are
// handled with care because OnFinished may append to the list, remove from it or clear it.
void AssetBundleManager::Tick()
{
    auto& operations = S().m_loadingOperations;
    // The length is read again at every step: operations appended by completion callbacks are
    // examined in the same pass.
    for (size_t i = 0; i < operations.size();) {
        // Held by value, so the operation outlives its removal from the list until it has been
        // processed.
        std::shared_ptr<LoadOperation> operation = operations[i];
        if (!operation->isDone()) {
            operation->Tick();
            ++i;
            continue;
        }
        operation->OnFinished();
        // A completion callback may have changed the list (a Cleanup empties it).
        if (i < operations.size() && operations[i] == operation) {
            // The index stays put, as the next operation has moved into this place.
            operations.erase(operations.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (auto it = std::find(operations.begin(), operations.end(), operation); it != operations.end()) {
            // Example: in A, B, C, D with C finishing at index 2, its callback removes A. C now
            // stands at 1; erasing it leaves B, D, and stepping the index back to 1 makes D the
            // next one instead of skipping it.
            const size_t at = static_cast<size_t>(it - operations.begin());
            operations.erase(it);
            if (at < i)
                --i;
        }
        // Runs after the callback and after the removal, so the record enters the cache only once
        // the operation has left the list.
        ProcessFinishedOperation(operation);
    }
}

void AssetBundleManager::ProcessFinishedOperation(const std::shared_ptr<LoadOperation>& operation)
{
    // Other kinds of operation have done their work in OnFinished and have no table to update.
    auto bundleOperation = std::dynamic_pointer_cast<AssetBundleLoadOperation>(operation);
    if (!bundleOperation)
        return;
    ManagerState& st = S();
    const std::string& name = bundleOperation->assetBundleName();
    // Only the operation the loading table holds for the name speaks for it (a Cleanup during the
    // load may have let a newer one start).
    auto* loading = st.m_loadingBundles.Find(name);
    if (!loading || *loading != bundleOperation)
        return;
    std::shared_ptr<LoadedAssetBundle> record = bundleOperation->assetBundle();
    if (bundleOperation->error()) {
        // The stored text wraps the operation's own error with the bundle name; the record never
        // enters the cache.
        st.m_loadingErrors[name] = SafeFormat("Failed downloading bundle {0}: {1}", name, *bundleOperation->error());
    } else if (record->referencedCount() <= 0) {
        // Every reference went back while it loaded: nobody wants it open.
        record->AssetBundleUnload(AssetLoader::unloadAllLoadedObjectsOnUnloadBundle);
        Log::Asset().Info("{0} has been unloaded successfully", name);
    } else {
        // From here the record is found as an open bundle, with the references gathered during the
        // load still counted.
        st.m_assetBundleCache.Set(name, record);
    }
    // Done for each outcome, failure included, so the name can be loaded again.
    st.m_loadingBundles.Erase(name);
}

std::shared_ptr<LoadedAssetBundle> AssetBundleManager::GetLoadedAssetBundle(const std::string& assetBundleName)
{
    // For callers that need only the record; the error text is dropped, though it has been logged.
    std::optional<std::string> error;
    return GetLoadedAssetBundle(assetBundleName, error);
}

// Answers the record only when the bundle and its recorded dependencies are open, and takes no
// reference. The error is set only for a recorded failure, so null with an untouched error means
// that something is simply not open, for instance still loading.
std::shared_ptr<LoadedAssetBundle> AssetBundleManager::GetLoadedAssetBundle(const std::string& assetBundleName,
                                                                            std::optional<std::string>& error)
{
    ManagerState& st = S();
    // Asked before the cache, so a recorded failure wins even if a record exists under the name.
    if (auto it = st.m_loadingErrors.find(assetBundleName); it != st.m_loadingErrors.end()) {
        error = it->second;
        Log::Asset().Error("GetLoadedAssetBundle {0} error:{1}", assetBundleName, *error);
        return nullptr;
    }
    std::shared_ptr<LoadedAssetBundle> record = OpenRecord(assetBundleName);
    if (!record) {
        Log::Asset().Info("GetLoadedAssetBundle {0} cacheNull", assetBundleName);
        return nullptr;
    }
    auto deps = st.m_dependencies.find(assetBundleName);
    // Without a record there is nothing further to check; bundles with no dependencies get none.
    if (deps == st.m_dependencies.end())
        return record;
    for (const std::string& dependency : deps->second) {
        if (auto e = st.m_loadingErrors.find(dependency); e != st.m_loadingErrors.end()) {
            error = e->second;
            Log::Asset().Error("GetLoadedAssetBundle {0} dependencies error:{1}", assetBundleName, *error);
            return nullptr;
        }
        // The bundle is withheld until its dependencies are open too. The error stays unset here,
        // which tells this case from a failed dependency.
        if (!OpenRecord(dependency)) {
            Log::Asset().Error("GetLoadedAssetBundle {0} dependencies bundlenull:{1}", assetBundleName, dependency);
            return nullptr;
        }
    }
    return record;
}

// Logs what stands in the way of a bundle and changes no state. It goes on through all
// dependencies, where GetLoadedAssetBundle stops at the first problem.
void AssetBundleManager::CheckCachedBundle(const std::string& assetBundleName)
{
    // Diagnostic only: when the logger prints nothing at any level there is nothing to find.
    if (!Log::Asset().IsEnabled(LogLevel::Error))
        return;
    ManagerState& st = S();
    if (st.m_loadingBundles.Contains(assetBundleName)) {
        Log::Asset().Warning("LoadedAssetBundle Failed! - {0} is loading async.", assetBundleName);
        return;
    }
    if (auto it = st.m_loadingErrors.find(assetBundleName); it != st.m_loadingErrors.end()) {
        Log::Asset().Error("GetLoadedAssetBundle assetBundleName:{0} error:{1}", assetBundleName, it->second);
        return;
    }
    // Tests for an entry only, so a stale record whose bundle is closed counts as loaded here.
    const bool loaded = st.m_assetBundleCache.Contains(assetBundleName);
    if (auto deps = st.m_dependencies.find(assetBundleName); loaded && deps != st.m_dependencies.end()) {
        for (const std::string& dependency : deps->second) {
            if (auto e = st.m_loadingErrors.find(dependency); e != st.m_loadingErrors.end())
                Log::Asset().Error("GetLoadedAssetBundle assetBundleName:{0} dependencies error:{1}", assetBundleName, e->second);
            if (!st.m_assetBundleCache.Contains(dependency))
                Log::Asset().Error("GetLoadedAssetBundle assetBundleName:{0} dependencies bundlenull:{1}", assetBundleName, dependency);
        }
        return;
    }
    if (!loaded)
        Log::Asset().Info("GetLoadedAssetBundle assetBundleName:{0} cacheNull", assetBundleName);
}

// Asks the manifest, not the tables: a bundle can exist without being loaded. Without a manifest
// the answer is false.
bool AssetBundleManager::HasAssetBundle(const std::string& assetBundleName)
{
    Platform::AssetBundleManifest* manifest = S().m_assetBundleManifest.Get();
    return manifest && manifest->HasValidHash(assetBundleName);
}

// Looks only into a bundle that is already open with its dependencies and loads nothing, so false
// can also mean "not loaded".
bool AssetBundleManager::HasAsset(const std::string& assetBundleName, const std::string& assetName)
{
    std::optional<std::string> error;
    std::shared_ptr<LoadedAssetBundle> record = GetLoadedAssetBundle(assetBundleName, error);
    return record && !error && record->assetBundle() && record->assetBundle()->Contains(assetName);
}

std::vector<std::string> AssetBundleManager::GetAllDependenciesBundles(const std::string& assetBundleName)
{
    Platform::AssetBundleManifest* manifest = S().m_assetBundleManifest.Get();
    if (!manifest) {
        Log::Asset().Error("GetAllDependenciesBundles m_assetBundleManifest == null");
        return {};
    }
    // The names come straight from the manifest, without the variant remapping that
    // LoadDependencies applies.
    return manifest->GetAllDependencies(assetBundleName);
}

bool AssetBundleManager::IsLoadingAssetBundle(const std::string& assetBundleName)
{
    return S().m_loadingBundles.Contains(assetBundleName);
}

bool AssetBundleManager::HasLoadingAssetBundles() { return !S().m_loadingBundles.Empty(); }

int32_t AssetBundleManager::LoadingAssetBundlesCount() { return static_cast<int32_t>(S().m_loadingBundles.Size()); }

// Each name is preceded by a bar, so two loads give "|a|b" and none gives an empty string.
std::string AssetBundleManager::GetAllLoadingAssetBundleName()
{
    std::string out;
    for (const auto& [name, operation] : S().m_loadingBundles)
        out += "|" + name;
    return out;
}

// A JSON array put together from the records' own dumps; "[]" when the cache is empty.
std::string AssetBundleManager::DumpCachedBundleInfo()
{
    std::string out = "[";
    bool first = true;
    for (const auto& [name, record] : S().m_assetBundleCache) {
        if (!first)
            out += ",";
        first = false;
        out += record->DumpBundleInfo();
    }
    return out + "]";
}

bool AssetBundleManager::CheckAssetBundle(const std::string&) { return false; }
bool AssetBundleManager::CheckBundleCache(const std::string&) { return false; }
std::optional<std::vector<uint8_t>> AssetBundleManager::ReadFileFromByte(const std::string&) { return std::nullopt; }

// The bare table entry: unlike OpenRecord it also returns a stale record, and it neither logs nor
// retains.
std::shared_ptr<LoadedAssetBundle> AssetBundleManager::FindRecord(const std::string& assetBundleName)
{
    auto* rec = S().m_assetBundleCache.Find(assetBundleName);
    return rec ? *rec : nullptr;
}

std::vector<std::string> AssetBundleManager::LoadedBundleNames() { return S().m_assetBundleCache.Keys(); }

// Returns a copy of the remapped names. LoadDependencies stores no empty lists, so a bundle
// without dependencies has no value here.
std::optional<std::vector<std::string>> AssetBundleManager::DependencyRecord(const std::string& assetBundleName)
{
    auto it = S().m_dependencies.find(assetBundleName);
    if (it == S().m_dependencies.end())
        return std::nullopt;
    return it->second;
}

bool AssetBundleManager::HasDependencyRecord(const std::string& assetBundleName) { return S().m_dependencies.contains(assetBundleName); }

std::optional<std::string> AssetBundleManager::LoadingError(const std::string& assetBundleName)
{
    auto it = S().m_loadingErrors.find(assetBundleName);
    if (it == S().m_loadingErrors.end())
        return std::nullopt;
    return it->second;
}

void AssetBundleManager::ResetForTests()
{
    // Cleanup goes first, while the tables still hold the records and operations that have to be
    // closed.
    Cleanup();
    ManagerState& st = S();
    st.m_assetBundleManifest.Reset();
    st.m_isInitialize = false;
    st.m_activeVariants.reset();
    OnLoadBundle = nullptr;
    autoUnloadTime = 600;
}

// Closes every cached bundle whatever its count and drops the running loads. The manifest, the
// initialized flag and the active variants stay, so loading can go on without a new Initialize.
void AssetBundleManager::Cleanup()
{
    ManagerState& st = S();
    // Unload may call the game's unload hook; walk a copy so the table stays intact meanwhile.
    std::vector<std::shared_ptr<LoadedAssetBundle>> records;
    for (const auto& [name, record] : st.m_assetBundleCache)
        records.push_back(record);
    // True asks for the loaded objects to go as well, and the counts drop to zero, so a later
    // Release by a remaining holder closes nothing a second time.
    for (const auto& record : records)
        record->Unload(true);
    std::vector<std::shared_ptr<AssetBundleLoadOperation>> loading;
    for (const auto& [name, operation] : st.m_loadingBundles)
        loading.push_back(operation);
    // Has to happen before the tables are cleared, while the operations can still be reached to
    // close what they opened.
    for (const auto& operation : loading)
        operation->Abandon();
    st.m_assetBundleCache.Clear();
    // May happen inside a Tick, from a completion callback; Tick then finds its operation gone
    // from the list and stops at the empty end.
    st.m_loadingOperations.clear();
    st.m_loadingBundles.Clear();
    st.m_loadingErrors.clear();
    st.m_dependencies.clear();
    AssetLoader::EndProgress();
}

} // namespace Basalt
