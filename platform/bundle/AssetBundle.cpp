/*
 * Opens zip archives as bundles, checks their index against the archive, and turns stored bytes
 * into engine objects on demand. OpenBundleData builds an immutable lookup table that can be made
 * on a worker; Adopt then enters the result in the main-thread registry as an open bundle. Loads
 * go from name to asset number to bytes to object, and the object is cached per asset so that
 * later loads answer the same one. Asynchronous requests share a state block with their worker,
 * which sets an atomic flag last; the request's Finish then does the registry work on the main
 * thread. Unloading either destroys the objects or hands them to the registry as detached.
 */
#include "platform/bundle/AssetBundle.h"

#include "platform/ObjectTemplate.h"

#include "platform/Application.h"
#include "platform/bundle/detail/BundleData.h"
#include "platform/bundle/detail/Workers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <unordered_map>

namespace Platform {

namespace Detail {

// The index is small (names and sizes); anything this large is not an index but an attack.
constexpr uint64_t MAX_INDEX_BYTES = 64ull << 20;
// No asset of a game comes near this; a larger declared size is refused when the bundle opens.
constexpr uint64_t MAX_ASSET_BYTES = 512ull << 20;
// Buffers grow from this size as data actually arrives, so a declared size alone never makes
// the reader allocate.
constexpr size_t FIRST_READ_BYTES = 64u << 10;

// Drops the folders and the last extension only: "ui/Panel.json" gives "Panel", "a/b.tar.gz" gives
// "b.tar", and "ui/.json" gives an empty name, which the caller leaves out.
std::string_view ShortAssetName(std::string_view name)
{
    size_t slash = name.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

// Binary search, so byName must stay sorted by name. The answer is an asset number into
// index.assets; it is signed and wider than the stored uint32_t so that -1 can mean absent.
int64_t BundleData::Find(std::string_view name) const
{
    auto it = std::lower_bound(byName.begin(), byName.end(), name, [](const auto& e, std::string_view n) { return e.first < n; });
    return it == byName.end() || it->first != name ? -1 : static_cast<int64_t>(it->second);
}

namespace {

// Every zip failure without a bundle counterpart becomes ReadError. ReadEntry handles SizeMismatch
// itself for chunk reads, so that case gets the more exact EntryMismatch.
BundleResult FromZip(ZipResult r)
{
    switch (r) {
    case ZipResult::Ok: return BundleResult::Ok;
    case ZipResult::NotFound: return BundleResult::NotFound;
    case ZipResult::NotAZip: return BundleResult::NotAZip;
    default: return BundleResult::ReadError;
    }
}

// Reads a whole entry of `size` bytes; the reader proves the size and the checksum.
BundleResult ReadEntry(ZipReader& reader, uint64_t zipIndex, uint64_t size, std::string& out, std::string& error)
{
    ZipResult r = reader.OpenEntry(zipIndex);
    // The reader's text is taken at once, before another call on the same reader could replace it.
    if (r != ZipResult::Ok) {
        error = reader.ErrorText();
        return FromZip(r);
    }
    // One byte beyond the declared size lets the reader prove the entry ends there.
    const size_t limit = static_cast<size_t>(size) + 1;
    // For a declared 200000 bytes the limit is 200001 and the buffer grows 65536, 131072, 200001.
    // An empty entry still gets one byte of room, so the reader is asked at least once.
    out.resize(std::min(limit, FIRST_READ_BYTES));
    size_t at = 0;
    for (;;) {
        if (at == out.size())
            out.resize(std::min(limit, out.size() * 2));
        size_t got = 0;
        r = reader.ReadChunk(out.data() + at, out.size() - at, got);
        if (r != ZipResult::Ok) {
            error = reader.ErrorText();
            out.clear();
            return r == ZipResult::SizeMismatch ? BundleResult::EntryMismatch : BundleResult::ReadError;
        }
        // Zero bytes without an error marks the end of the entry; only then is the content
        // complete.
        if (got == 0)
            break;
        at += got;
    }
    reader.CloseEntry();
    // Trims the spare room, including the extra byte asked for beyond the declared size.
    out.resize(at);
    return BundleResult::Ok;
}

} // namespace

// Called from the main thread by LoadAsset and from workers by LoadAssetAsync. The asset number is
// not checked here; it must come from Find.
BundleResult BundleData::Read(uint32_t asset, std::string& out, std::string& error)
{
    // One reader serves the whole bundle and has an entry open across several ReadChunk calls, so
    // the lock covers the entire read. A synchronous load therefore waits for a worker's read of
    // the same bundle to end.
    std::lock_guard guard(lock);
    BundleResult r = ReadEntry(reader, zipIndex[asset], index.assets[asset].size, out, error);
    if (r != BundleResult::Ok)
        error = "bundle \"" + index.bundleName + "\", asset \"" + index.assets[asset].name + "\": " + error;
    return r;
}

// Touches no registry or engine object, which is what lets it run on a worker. It sets `out` only
// after all checks pass, so a failure leaves it null with the reason in `error`.
BundleResult OpenBundleData(const std::string& path, std::shared_ptr<BundleData>& out, std::string& error,
                            std::atomic<float>* progress)
{
    auto step = [progress](float p) {
        // Relaxed order is enough because the number is only for display; no other data is
        // published through it.
        if (progress)
            progress->store(p, std::memory_order_relaxed);
    };
    out.reset();
    auto data = std::make_shared<BundleData>();
    data->path = path;
    ZipResult zr = data->reader.Open(path);
    if (zr != ZipResult::Ok) {
        error = data->reader.ErrorText();
        return FromZip(zr);
    }
    step(0.3f);

    // The archive's file entries sorted by name (a flat table: one allocation per bundle).
    struct EntryAt {
        std::string name;
        // The archive's own entry number, kept because sorting by name loses the position that
        // OpenEntry needs.
        uint64_t index;
        uint64_t size;
    };
    std::vector<EntryAt> entries;
    const int64_t count = data->reader.EntryCount();
    // The count is signed, so a negative one is raised to 0 before the cast; otherwise it would
    // become an enormous reservation.
    entries.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    for (int64_t i = 0; i < count; ++i) {
        ZipEntry e;
        if (ZipResult r = data->reader.Entry(static_cast<uint64_t>(i), e); r != ZipResult::Ok) {
            error = "'" + path + "': " + data->reader.ErrorText();
            return FromZip(r);
        }
        // Directories and symlinks are left out, so an asset that names one fails below as an
        // entry the archive lacks.
        if (!e.isDirectory && !e.isSymlink)
            entries.push_back({ std::move(e.name), e.index, e.size });
    }
    // The first of equal names wins, as a zip reader looking an entry up by name would answer.
    std::stable_sort(entries.begin(), entries.end(), [](const EntryAt& a, const EntryAt& b) { return a.name < b.name; });
    // Answers a pointer into `entries`, which stays valid because the vector is no longer changed
    // once sorted.
    auto find = [&entries](std::string_view name) -> const EntryAt* {
        auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const EntryAt& e, std::string_view n) { return e.name < n; });
        return it == entries.end() || it->name != name ? nullptr : &*it;
    };
    const EntryAt* indexAt = find(BundleIndex::INDEX_ENTRY_NAME);
    if (!indexAt) {
        error = "'" + path + "' holds no \"bundle.index\" entry";
        return BundleResult::MissingIndex;
    }
    // Tested before reading, so an oversized index is refused by its declared size without
    // unpacking any of it.
    if (indexAt->size > MAX_INDEX_BYTES) {
        error = "'" + path + "': the index entry is too large";
        return BundleResult::InvalidIndex;
    }
    std::string indexBytes;
    if (BundleResult r = ReadEntry(data->reader, indexAt->index, indexAt->size, indexBytes, error);
        r != BundleResult::Ok) {
        error = "'" + path + "': " + error;
        return r;
    }
    step(0.6f);
    if (BundleResult r = ReadBundleIndex(indexBytes, data->index, &error); r != BundleResult::Ok) {
        error = "'" + path + "': " + error;
        return r;
    }

    const auto& assets = data->index.assets;
    data->zipIndex.reserve(assets.size());
    // Pushes exactly one archive position per asset, in index order, so zipIndex[i] belongs to
    // index.assets[i]. Read depends on this pairing.
    for (size_t i = 0; i < assets.size(); ++i) {
        const EntryAt* at = find(assets[i].entry);
        if (!at) {
            error = "'" + path + "': asset \"" + assets[i].name + "\" names entry \"" + assets[i].entry + "\", which the archive lacks";
            return BundleResult::EntryMismatch;
        }
        // Comes before the size comparison, so an asset over the limit is refused even when its
        // entry agrees. It also bounds the size that ReadEntry later adds one to.
        if (assets[i].size > MAX_ASSET_BYTES) {
            error = "'" + path + "': asset \"" + assets[i].name + "\" declares " + std::to_string(assets[i].size)
                + " bytes, above the limit of " + std::to_string(MAX_ASSET_BYTES);
            return BundleResult::InvalidIndex;
        }
        // Read uses the index's size as the expected length, so a disagreement is reported now
        // instead of at the first load.
        if (at->size != assets[i].size) {
            error = "'" + path + "': asset \"" + assets[i].name + "\" is indexed with " + std::to_string(assets[i].size)
                + " bytes, its entry holds " + std::to_string(at->size);
            return BundleResult::EntryMismatch;
        }
        data->zipIndex.push_back(at->index);
    }
    // The views point into data->index, which is not changed after this point.
    auto byNameOrder = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto& byName = data->byName;
    byName.reserve(assets.size());
    for (size_t i = 0; i < assets.size(); ++i)
        byName.emplace_back(assets[i].name, static_cast<uint32_t>(i));
    std::sort(byName.begin(), byName.end(), byNameOrder); // names are unique (the index says so)
    // Short names only where no asset has that name, and for the first asset of each short name.
    std::vector<std::pair<std::string_view, uint32_t>> shorts;
    for (size_t i = 0; i < assets.size(); ++i) {
        // For a name such as "Strings" the short form equals the full one and would only add a
        // duplicate key.
        std::string_view shortName = ShortAssetName(assets[i].name);
        if (!shortName.empty() && shortName != assets[i].name)
            shorts.emplace_back(shortName, static_cast<uint32_t>(i));
    }
    if (!shorts.empty()) {
        // Stability keeps index order among equal short names, and unique keeps the first of each
        // run. With "a/Panel.json" as asset 0 and "b/Panel.txt" as asset 1, "Panel" answers asset
        // 0.
        std::stable_sort(shorts.begin(), shorts.end(), byNameOrder);
        shorts.erase(std::unique(shorts.begin(), shorts.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                     shorts.end());
        // Marks the end of the sorted full names. The search below must stop there, since short
        // names are appended behind it, and it takes begin() afresh each round because push_back
        // may move the storage. An asset fully named "Panel" thus keeps that name over the short
        // form of "ui/Panel.json".
        const size_t exact = byName.size();
        for (const auto& s : shorts)
            if (!std::binary_search(byName.begin(), byName.begin() + static_cast<std::ptrdiff_t>(exact), s, byNameOrder))
                byName.push_back(s);
        // Both parts are sorted by now, so one merge restores the single order that Find needs.
        std::inplace_merge(byName.begin(), byName.begin() + static_cast<std::ptrdiff_t>(exact), byName.end(), byNameOrder);
    }
    step(0.9f);
    out = std::move(data);
    return BundleResult::Ok;
}

// Shared by the request and the worker's closure, so either may go first: dropping the request
// early leaves the worker with valid memory.
struct CreateState {
    std::string path;
    std::atomic<bool> done { false };
    std::atomic<float> progress { 0 };
    // Written by the worker before `done` is set, read by the main thread after.
    BundleResult result = BundleResult::Ok;
    std::string error;
    std::shared_ptr<BundleData> data;
};

// Holds the bundle data itself, not the AssetBundle, so unloading the bundle during a read does
// not take the reader away from the worker.
struct AssetReadState {
    std::shared_ptr<BundleData> data;
    uint32_t asset = 0;
    std::atomic<bool> done { false };
    // Written by the worker before `done` is set.
    BundleResult result = BundleResult::Ok;
    std::string error;
    std::string bytes;
};

} // namespace Detail

namespace {

struct Owner {
    AssetBundle* bundle = nullptr;         // the open bundle holding the asset, or null: detached
    std::shared_ptr<Object> detached;      // the object itself while detached
};

// Main thread only.
struct Registry {
    // Owns the open bundles, in opening order. The pointers in byName and in Owner are borrowed
    // from here and must be removed before a bundle is destroyed.
    std::vector<std::unique_ptr<AssetBundle>> open;
    std::unordered_map<std::string, AssetBundle*> byName;
    // Has an entry for each object held by an open bundle or detached. While the bundle is open
    // its m_objects own the object; once detached, the entry does.
    std::unordered_map<const Object*, Owner> assets;
};

Registry& Reg()
{
    static Registry registry;
    return registry;
}

// Leaves `bundle` null, which is what makes the BundleOpen test false.
BundleOpen Failed(BundleResult result, std::string error)
{
    BundleOpen o;
    o.result = result;
    o.error = std::move(error);
    return o;
}

} // namespace

// ---------------------------------------------------------------- bundle

AssetBundle::AssetBundle(std::shared_ptr<Detail::BundleData> data)
    : Object(data->index.bundleName), m_data(std::move(data)), m_path(m_data->path)
{
    // Sized once to the number of assets, so any number from Find is a valid slot. A null slot
    // means not made yet.
    m_objects.resize(m_data->index.assets.size());
}

AssetBundle::~AssetBundle() = default;

// The one place where a bundle becomes open, shared by the file, memory and asynchronous paths.
// Main thread only, as it changes the registry.
BundleOpen AssetBundle::Adopt(std::shared_ptr<Detail::BundleData> data)
{
    // Templates refer to assets by bundle and asset name; they find them among open bundles.
    static const bool addressing = [] {
        // Installed once, with the first adopted bundle. The first function may read and make the
        // asset; the second scans only objects already made in open bundles, so a detached object
        // answers an empty address.
        SetAssetAddressing(
            [](const AssetAddress& address) -> Object* {
                AssetBundle* b = FindLoaded(address.bundle);
                return b ? b->LoadAsset(address.asset) : nullptr;
            },
            [](uint64_t instanceId) -> AssetAddress {
                for (const auto& b : Reg().open)
                    for (size_t i = 0; i < b->m_objects.size(); ++i)
                        if (b->m_objects[i] && b->m_objects[i]->InstanceId() == instanceId)
                            return { b->Name(), b->m_data->index.assets[i].name };
                return {};
            });
        return true;
    }();
    (void)addressing;
    Registry& r = Reg();
    const std::string& name = data->index.bundleName;
    // Checked before the bundle is built, so a refused open leaves the registry as it was and the
    // new data is simply dropped.
    if (auto it = r.byName.find(name); it != r.byName.end())
        return Failed(BundleResult::AlreadyLoaded,
                      "'" + data->path + "': a bundle named \"" + name + "\" is open already ('" + it->second->Path() + "')");
    // The constructor is private, so std::make_unique could not call it.
    auto bundle = std::unique_ptr<AssetBundle>(new AssetBundle(std::move(data)));
    BundleOpen o;
    o.bundle = bundle.get();
    r.byName.emplace(o.bundle->Name(), o.bundle);
    r.open.push_back(std::move(bundle));
    return o;
}

BundleOpen AssetBundle::LoadFromFile(const std::string& path)
{
    std::shared_ptr<Detail::BundleData> data;
    std::string error;
    BundleResult r = Detail::OpenBundleData(path, data, error);
    if (r != BundleResult::Ok)
        return Failed(r, std::move(error));
    return Adopt(std::move(data));
}

BundleOpen AssetBundle::LoadFromMemory(std::string_view bytes)
{
    namespace fs = std::filesystem;
    static int s_counter = 0;
    std::error_code ec;
    fs::path folder = fs::path(Application::TemporaryCachePath()) / "bundles";
    fs::create_directories(folder, ec);
    // The process id keeps processes sharing the cache folder apart, and the counter keeps calls
    // within this process apart.
    fs::path file = folder / ("memory-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter) + ".bundle");
    {
        // The inner scope closes the stream, which flushes it, before the file is opened as an
        // archive.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return Failed(BundleResult::WriteError, "cannot write the temporary file '" + file.generic_string() + "'");
    }
    std::shared_ptr<Detail::BundleData> data;
    std::string error;
    BundleResult r = Detail::OpenBundleData(file.generic_string(), data, error);
    // The archive is mapped once opened; the file is no longer needed.
    fs::remove(file, ec);
    if (r != BundleResult::Ok)
        return Failed(r, std::move(error));
    // The bundle keeps the temporary path, so Path() names a file that has already been removed.
    return Adopt(std::move(data));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path)
{
    auto request = std::make_shared<AssetBundleCreateRequest>(path);
    std::shared_ptr<Detail::CreateState> state = request->m_state;
    // The closure captures only the state, never the request. A path that cannot be opened is
    // reported through the same state, so the caller gets a request either way.
    Detail::RunOnBundleWorker([state] {
        state->result = Detail::OpenBundleData(state->path, state->data, state->error, &state->progress);
        state->progress.store(1, std::memory_order_relaxed);
        // Must stay last: the release store publishes result, error and data to the acquire load
        // in Finish. Progress reaches 1 just before it, also after a failure, so it is no
        // substitute for isDone().
        state->done.store(true, std::memory_order_release);
    });
    return request;
}

// Answers a copy of the list, so a caller may unload bundles while walking it. The pointers
// themselves are borrowed.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles()
{
    std::vector<AssetBundle*> out;
    for (const auto& b : Reg().open)
        out.push_back(b.get());
    return out;
}

AssetBundle* AssetBundle::FindLoaded(std::string_view bundleName)
{
    Registry& r = Reg();
    auto it = r.byName.find(std::string(bundleName));
    return it == r.byName.end() ? nullptr : it->second;
}

bool AssetBundle::Contains(std::string_view name) const { return m_data->Find(name) >= 0; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const
{
    std::vector<std::string> out;
    out.reserve(m_data->index.assets.size());
    for (const auto& a : m_data->index.assets)
        out.push_back(a.name);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const
{
    std::vector<std::string> out;
    for (const auto& a : m_data->index.assets)
        if (a.type == "Scene")
            out.push_back(a.name);
    return out;
}

std::string AssetBundle::GetAssetType(std::string_view name) const
{
    int64_t i = m_data->Find(name);
    return i < 0 ? std::string() : m_data->index.assets[static_cast<size_t>(i)].type;
}

Object* AssetBundle::Loaded(uint32_t asset) const { return m_objects[asset].get(); }

// The object already in the slot wins and the one passed in is released, which keeps one live
// object per asset.
Object* AssetBundle::Keep(uint32_t asset, std::shared_ptr<Object> object)
{
    if (m_objects[asset])
        return m_objects[asset].get();
    // Has to come before the move below, which would leave `object` null and so register the wrong
    // key.
    Reg().assets[object.get()] = Owner { this, nullptr };
    m_objects[asset] = std::move(object);
    return m_objects[asset].get();
}

// Failures are not remembered: the slot stays null, so the next call reads and builds again. On
// success `error` is left untouched.
Object* AssetBundle::LoadAsset(std::string_view name, std::string_view typeName, BundleResult* result, std::string* error)
{
    auto fail = [&](BundleResult code, std::string text) -> Object* {
        if (result)
            *result = code;
        if (error)
            *error = std::move(text);
        return nullptr;
    };
    int64_t found = m_data->Find(name);
    if (found < 0)
        return fail(BundleResult::UnknownAsset, "bundle \"" + Name() + "\" holds no asset \"" + std::string(name) + "\"");
    const uint32_t i = static_cast<uint32_t>(found);
    const BundleIndexEntry& entry = m_data->index.assets[i];
    // An exact text comparison with the stored type, made before any bytes are read. An empty
    // typeName skips it.
    if (!typeName.empty() && typeName != entry.type)
        return fail(BundleResult::WrongType, "asset \"" + entry.name + "\" of bundle \"" + Name() + "\" is a " + entry.type
                                                 + ", not a " + std::string(typeName));
    if (result)
        *result = BundleResult::Ok;
    if (Object* made = m_objects[i].get())
        return made;
    std::string bytes, why;
    if (BundleResult r = m_data->Read(i, bytes, why); r != BundleResult::Ok)
        return fail(r, std::move(why));
    std::shared_ptr<Object> object = CreateAsset(entry.type, entry.name, std::move(bytes), &why);
    if (!object)
        return fail(BundleResult::InvalidAsset, "asset \"" + entry.name + "\" of bundle \"" + Name() + "\": " + why);
    return Keep(i, std::move(object));
}

// Unknown names, wrong types and objects already made are answered at once, with no worker and no
// state; only a real read is queued.
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, std::string_view typeName)
{
    auto request = std::shared_ptr<AssetBundleRequest>(new AssetBundleRequest());
    request->m_name = std::string(name);
    request->m_type = std::string(typeName);
    // A Ref instead of a plain pointer, so Finish can tell that the bundle was unloaded in the
    // meantime.
    request->m_bundle = Ref<AssetBundle>(this);
    int64_t found = m_data->Find(name);
    // Marks the request finished here, so Finish returns early and never reaches the null m_state.
    auto answer = [&](BundleResult code, std::string text, Object* asset) {
        request->m_finished = true;
        request->m_result = code;
        request->m_error = std::move(text);
        request->m_asset = Ref<Object>(asset);
        return request;
    };
    if (found < 0)
        return answer(BundleResult::UnknownAsset, "bundle \"" + Name() + "\" holds no asset \"" + request->m_name + "\"", nullptr);
    const uint32_t i = static_cast<uint32_t>(found);
    const BundleIndexEntry& entry = m_data->index.assets[i];
    if (!typeName.empty() && typeName != entry.type)
        return answer(BundleResult::WrongType, "asset \"" + entry.name + "\" of bundle \"" + Name() + "\" is a " + entry.type
                                                   + ", not a " + request->m_type, nullptr);
    request->m_assetIndex = found;
    if (Object* made = m_objects[i].get())
        return answer(BundleResult::Ok, {}, made);
    auto state = std::make_shared<Detail::AssetReadState>();
    state->data = m_data;
    state->asset = i;
    request->m_state = state;
    Detail::RunOnBundleWorker([state] {
        state->result = state->data->Read(state->asset, state->bytes, state->error);
        state->done.store(true, std::memory_order_release);
    });
    return request;
}

// Settles the objects first, then the name, then the bundle itself. A read still running keeps its
// own share of the data, and its request ends with Unloaded.
void AssetBundle::Unload(bool unloadAllLoadedObjects)
{
    Registry& r = Reg();
    for (auto& object : m_objects) {
        if (!object)
            continue;
        if (unloadAllLoadedObjects) {
            r.assets.erase(object.get());
        } else {
            // The registry takes a share before m_objects is cleared; without it the objects would
            // be destroyed by the clear.
            Owner& o = r.assets[object.get()];
            o.bundle = nullptr;
            o.detached = object;
        }
    }
    // Destroys the objects no one else owns now (all of them with unloadAllLoadedObjects).
    m_objects.clear();
    // Name() belongs to this object, so the name is erased while the object still exists.
    r.byName.erase(Name());
    auto it = std::find_if(r.open.begin(), r.open.end(), [this](const auto& b) { return b.get() == this; });
    if (it == r.open.end())
        return;
    // Moved out before erase, so the bundle is destroyed only after the list is whole again.
    std::unique_ptr<AssetBundle> self = std::move(*it);
    r.open.erase(it);
    // `self` destroys this object on return; nothing below may touch a member.
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects)
{
    // Walks a copy, because each Unload erases from the registry's own list.
    for (AssetBundle* b : GetAllLoadedAssetBundles())
        b->Unload(unloadAllLoadedObjects);
}

bool AssetBundle::UnloadAsset(Object* asset)
{
    Registry& r = Reg();
    // Compares addresses only and never follows the pointer, so null or an object from elsewhere
    // just answers false.
    auto it = r.assets.find(asset);
    if (!asset || it == r.assets.end())
        return false;
    Owner owner = std::move(it->second);
    r.assets.erase(it);
    if (owner.bundle) {
        for (auto& slot : owner.bundle->m_objects)
            if (slot.get() == asset) {
                // With the slot empty, the next LoadAsset of this name makes a new object.
                slot.reset();
                break;
            }
    }
    return true; // a detached object goes with `owner`
}

// Nothing is destroyed during the walk, so a detached asset that is referenced only by another one
// released here still counts as used and waits for a later call.
size_t AssetBundle::UnloadUnusedAssets()
{
    Registry& r = Reg();
    std::vector<std::shared_ptr<Object>> unused;
    for (auto it = r.assets.begin(); it != r.assets.end();) {
        // Only the object's own life record left: no Ref (and no delegate) points at it.
        if (!it->second.bundle && it->second.detached->LifeRecord()->refs.load(std::memory_order_acquire) == 1) {
            unused.push_back(std::move(it->second.detached));
            it = r.assets.erase(it);
        } else {
            ++it;
        }
    }
    return unused.size(); // destroyed here, after the table is consistent again
}

void AssetBundle::ResetForTests()
{
    UnloadAllAssetBundles(true);
    Registry& r = Reg();
    std::unordered_map<const Object*, Owner> detached;
    // Empties the table before the detached objects are destroyed, so their destructors never run
    // in the middle of clearing it.
    detached.swap(r.assets);
}

size_t AssetBundle::DetachedAssetCount()
{
    size_t n = 0;
    for (const auto& [object, owner] : Reg().assets)
        n += owner.bundle == nullptr;
    return n;
}

// ---------------------------------------------------------------- create request

AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path)
    : m_path(std::move(path)), m_state(std::make_shared<Detail::CreateState>())
{
    m_state->path = m_path;
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() = default;

// Const so that the getters can call it; the fields it fills are mutable. It does nothing until
// the worker is through, and its work happens once.
void AssetBundleCreateRequest::Finish() const
{
    if (m_finished || !m_state->done.load(std::memory_order_acquire))
        return;
    m_finished = true;
    if (m_state->result != BundleResult::Ok) {
        m_result = m_state->result;
        m_error = m_state->error;
        return;
    }
    // The name check happens now, not when the request was made: if a bundle of that name was
    // opened meanwhile, this ends with AlreadyLoaded.
    BundleOpen o = AssetBundle::Adopt(std::move(m_state->data));
    m_result = o.result;
    m_error = std::move(o.error);
    // Once the bundle is unloaded, assetBundle() reads null although result() still says Ok.
    m_bundle = Ref<AssetBundle>(o.bundle);
}

bool AssetBundleCreateRequest::isDone() const
{
    Finish();
    return m_finished;
}

float AssetBundleCreateRequest::progress() const { return m_state->progress.load(std::memory_order_relaxed); }

BundleResult AssetBundleCreateRequest::result() const
{
    Finish();
    return m_result;
}

const std::string& AssetBundleCreateRequest::error() const
{
    Finish();
    return m_error;
}

AssetBundle* AssetBundleCreateRequest::assetBundle() const
{
    Finish();
    return m_bundle.Get();
}

// ---------------------------------------------------------------- asset request

AssetBundleRequest::~AssetBundleRequest() = default;

// The worker only supplied bytes; the object is made here, on the main thread.
void AssetBundleRequest::Finish() const
{
    if (m_finished || (m_state && !m_state->done.load(std::memory_order_acquire)))
        return;
    m_finished = true;
    if (m_state->result != BundleResult::Ok) {
        m_result = m_state->result;
        m_error = m_state->error;
        return;
    }
    AssetBundle* bundle = m_bundle.Get();
    if (!bundle) {
        m_result = BundleResult::Unloaded;
        m_error = "the bundle of asset \"" + m_name + "\" was unloaded before the asset was read";
        return;
    }
    const uint32_t i = static_cast<uint32_t>(m_assetIndex);
    // A synchronous load or another request may have made the object while this one was reading.
    // It is then reused and the bytes go unused.
    Object* object = bundle->Loaded(i);
    if (!object) {
        std::string why;
        const BundleIndexEntry& entry = bundle->Data()->index.assets[i];
        std::shared_ptr<Object> made = CreateAsset(entry.type, entry.name, std::move(m_state->bytes), &why);
        if (!made) {
            m_result = BundleResult::InvalidAsset;
            m_error = "asset \"" + entry.name + "\" of bundle \"" + bundle->Name() + "\": " + why;
            return;
        }
        object = bundle->Keep(i, std::move(made));
    }
    m_asset = Ref<Object>(object);
}

bool AssetBundleRequest::isDone() const
{
    Finish();
    return m_finished;
}

float AssetBundleRequest::progress() const
{
    // m_state is fixed at creation, so this reads no main-thread field.
    return !m_state || m_state->done.load(std::memory_order_acquire) ? 1.0f : 0.0f;
}

BundleResult AssetBundleRequest::result() const
{
    Finish();
    return m_result;
}

const std::string& AssetBundleRequest::error() const
{
    Finish();
    return m_error;
}

// Held through a Ref, so this turns null if the asset is destroyed after the request finished.
Object* AssetBundleRequest::asset() const
{
    Finish();
    return m_asset.Get();
}

} // namespace Platform
