#include "framework/files/UpdateManager.h"

#include "framework/diagnostics/Log.h"
#include "framework/files/CryptoUtils.h"
#include "framework/files/FileUtils.h"
#include "framework/files/detail/AtomicFile.h"
#include "framework/files/detail/TransferStamp.h"
#include "platform/Application.h"
#include "platform/TypeRegistry.h"
#include "platform/web/WebLoad.h"
#include "platform/web/WebRequest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

namespace Basalt {

namespace {

namespace fs = std::filesystem;

std::string EscapePath(std::string_view path)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        out += Platform::UrlEscape(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

// One received file, shared by the routine that waits for it and the transfer thread that
// receives it. The body streams into a file beside the target and through an MD5 as it arrives;
// once it has all arrived the digest decides: equal, the file is renamed over the target; else it
// is deleted, so bytes that do not match never touch the cached copy, and a crash never leaves
// half a file under the final name. Every step on the file runs on the transfer thread, in the
// order of the transfers, so a dropped transfer of a file always ends (and cleans up) before a
// later one of the same file starts. The routine reads `error` only once the load is done.
struct Receipt {
    std::string path;
    std::string temporary;
    std::string fileName;
    std::string md5;
    // Made on the transfer thread at the first byte: the first digest of a run loads the
    // cryptographic library's algorithms, which takes milliseconds no frame should wait for.
    std::optional<CryptoUtils::MD5Hasher> hasher;
    CryptoUtils::MD5Hasher& Hasher()
    {
        if (!hasher)
            hasher.emplace();
        return *hasher;
    }
    std::optional<std::string> error; // after a complete body: none when installed
    // Where the download loop stands: this file's place in its list, and the start of the
    // address it came from (the base address in use), which the next file starts from.
    std::weak_ptr<Detail::DownloadChain> chain;
    size_t index = 0;
    std::string remotePrefix;
    // Made while the request was on its way (see Prepare): the folders that did not exist,
    // deepest first, and whether the temporary file is there.
    std::vector<fs::path> madeFolders;
    bool prepared = false;
    bool answered = false; // the response's headers are in
};

// While the request is on its way: the folder and an empty temporary file, so that creating
// them (a new directory entry and inode, not cheap on every file system) overlaps the wait for
// the answer instead of following it. The web layer then appends to the empty file: opening it
// again to truncate it would, on some file systems, make closing it start writing it out.
void Prepare(Receipt& r)
{
    if (r.answered)
        return; // too late to win anything; the web layer has opened the file already
    std::error_code ec;
    const fs::path folder = fs::path(r.path).parent_path();
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path())
        r.madeFolders.push_back(p);
    if (!r.madeFolders.empty())
        fs::create_directories(folder, ec);
    const int fd = ::open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        r.prepared = true;
    }
}

// Nothing installed: nothing of it stays, neither the temporary file nor a folder made for it.
void Discard(Receipt& r)
{
    std::error_code ec;
    fs::remove(r.temporary, ec);
    for (const fs::path& folder : r.madeFolders)
        fs::remove(folder, ec); // only while empty
}

void Settle(Receipt& r, Platform::WebResult result)
{
    if (result != Platform::WebResult::Ok) {
        Discard(r);
        return;
    }
    if (r.Hasher().Finish() != r.md5) {
        r.error = SafeFormat(UpdateManager::MD5_MISMATCH, r.fileName, r.md5);
        Discard(r);
        return;
    }
    std::error_code ec;
    fs::rename(r.temporary, r.path, ec);
    if (ec) {
        r.error = "cannot rename \"" + r.temporary + "\" to \"" + r.path + "\": " + ec.message();
        Discard(r);
    }
}

std::shared_ptr<Platform::WebLoad> StartReceiving(std::string address, const std::shared_ptr<Receipt>& receipt, std::int64_t size);

} // namespace

// The download loop's list as the transfer thread sees it. When a file has been received and
// installed, the loop's next step is fixed: unless the next file is cached (its check needs the
// loop) or the loop was stopped, it starts fetching that file from the same base address. The
// transfer thread takes that step itself, at once, and the loop adopts the started file when it
// gets there, as its first attempt: the files still come one after the other, in the same order,
// from the same addresses, but the next one no longer waits for a frame, nor for the main thread
// to be scheduled. Everything the loop reports (its log lines, its counters, its errors and
// retries) stays on the main thread, in the same order as ever.
struct Detail::StartedFile {
    std::string address;
    std::shared_ptr<Receipt> receipt;
    std::shared_ptr<Platform::WebLoad> load;
};

struct Detail::DownloadChain {
    std::vector<UpdateItem> items;
    std::string folder; // the content folder
    std::mutex mutex;
    bool open = true; // guarded by mutex, as is started
    std::map<size_t, std::shared_ptr<StartedFile>> started;

    // The file the transfer thread started at `index`, now the loop's to finish; none if it did not.
    std::shared_ptr<StartedFile> Take(size_t index)
    {
        std::lock_guard lock(mutex);
        const auto found = started.find(index);
        if (found == started.end())
            return nullptr;
        std::shared_ptr<StartedFile> file = std::move(found->second);
        started.erase(found);
        return file;
    }
    bool HasStarted(size_t index)
    {
        std::lock_guard lock(mutex);
        return started.contains(index);
    }
    // No further file is started; those started stay for the loop to finish.
    void Stop()
    {
        std::lock_guard lock(mutex);
        open = false;
    }
    // As Stop, and files started but not taken are dropped (which cancels them).
    void Close()
    {
        std::map<size_t, std::shared_ptr<StartedFile>> dropped;
        {
            std::lock_guard lock(mutex);
            open = false;
            dropped.swap(started);
        }
    }
};

namespace {

std::shared_ptr<Receipt> MakeReceipt(const std::string& path, const UpdateItem& item, const std::shared_ptr<Detail::DownloadChain>& chain,
    size_t index, std::string remotePrefix)
{
    auto receipt = std::make_shared<Receipt>();
    receipt->path = path;
    receipt->temporary = Detail::TemporaryPathFor(path);
    receipt->fileName = item.fileName;
    receipt->md5 = item.md5;
    receipt->chain = chain;
    receipt->index = index;
    receipt->remotePrefix = std::move(remotePrefix);
    return receipt;
}

std::string FileAddress(const std::string& remotePrefix, const UpdateItem& item)
{
    return remotePrefix + EscapePath(UpdateManifest::TaggedName(item.fileName, item.md5.substr(0, 7))) + "?t=" + Detail::TransferStampText();
}

// On the transfer thread, right after `done` was installed: the loop's next step, when it is to
// fetch the next file.
void StartNext(const Receipt& done)
{
    const std::shared_ptr<Detail::DownloadChain> chain = done.chain.lock();
    if (!chain)
        return;
    const size_t next = done.index + 1;
    std::lock_guard lock(chain->mutex);
    if (!chain->open || next >= chain->items.size() || chain->started.contains(next))
        return;
    const UpdateItem& item = chain->items[next];
    const std::string path = SafeFormat("{0}/{1}", chain->folder, item.fileName);
    std::error_code ec;
    if (fs::is_regular_file(path, ec))
        return;
    auto file = std::make_shared<Detail::StartedFile>();
    file->address = FileAddress(done.remotePrefix, item);
    file->receipt = MakeReceipt(path, item, chain, next, done.remotePrefix);
    file->load = StartReceiving(file->address, file->receipt, item.size);
    chain->started.emplace(next, std::move(file));
}

// The load of one content file into its receipt. Bodies were bounded by the in-memory limit when
// they were held in memory; the same bound stays, unless the manifest announces a larger file.
std::shared_ptr<Platform::WebLoad> StartReceiving(std::string address, const std::shared_ptr<Receipt>& receipt, std::int64_t size)
{
    Platform::WebRequestDesc desc;
    desc.url = std::move(address);
    desc.outputFile = receipt->temporary;
    desc.maxFileBytes = std::max(Platform::WebRequest::DEFAULT_MAX_BODY_BYTES, size);
    desc.maxChunkBytes = UpdateManager::RECEIVE_CHUNK_BYTES;
    desc.appendToFile = true; // to the empty file Prepare made (or one made here)
    desc.onStarted = [receipt] { Prepare(*receipt); };
    // Without a prepared file (the answer came first, or preparing failed), the folder is needed
    // all the same for a body to keep, and a file left by an earlier run must not be appended to.
    desc.onResponse = [receipt](const Platform::WebResponseInfo& response) {
        receipt->answered = true;
        if (response.status < 400 && !receipt->prepared) {
            std::error_code ec;
            fs::create_directories(fs::path(receipt->path).parent_path(), ec);
            fs::remove(receipt->temporary, ec);
        }
        return std::string();
    };
    desc.onData = [receipt](std::string_view chunk) { receipt->Hasher().Update(chunk); };
    desc.onComplete = [receipt](Platform::WebResult result, const std::string&) {
        Settle(*receipt, result);
        if (result == Platform::WebResult::Ok && !receipt->error)
            StartNext(*receipt);
    };
    return Platform::WebLoad::Start(std::move(desc));
}

} // namespace

void UpdateManager::OnCreate() { s_instance = this; }

void UpdateManager::OnDestroy()
{
    CloseChain();
    if (s_instance == Platform::Ref<UpdateManager>(this))
        s_instance.Reset();
}

std::string UpdateManager::CachedFileFolder() const
{
    if (Platform::Application::IsMobilePlatform())
        return SafeFormat("{0}/Updates/{1}", FileUtils::PersistentDataPath(), m_clientVersion);
    return SafeFormat("Updates/{0}", m_clientVersion);
}

std::string UpdateManager::CachedFilePath(std::string_view fileName) const
{
    return SafeFormat("{0}/{1}", CachedFileFolder(), std::string(fileName));
}

std::string UpdateManager::RemotePrefix() const
{
    std::string base = m_remoteUri.empty() ? std::string() : m_remoteUri[size_t(m_remoteUriIndex) % m_remoteUri.size()];
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return SafeFormat("{0}/{1}/{2}/", base, FileUtils::PlatformName(), EscapePath(m_clientVersion));
}

std::string UpdateManager::RemoteAddress(std::string_view fileName, std::string_view tag) const
{
    return RemotePrefix() + EscapePath(UpdateManifest::TaggedName(fileName, tag)) + "?t=" + Detail::TransferStampText();
}

void UpdateManager::CloseChain()
{
    if (m_chain)
        m_chain->Close();
    m_chain.reset();
}

void UpdateManager::NextBaseAddress()
{
    if (!m_remoteUri.empty())
        m_remoteUriIndex = int32_t((size_t(m_remoteUriIndex) + 1) % m_remoteUri.size());
}

std::int64_t UpdateManager::AttemptCount() const
{
    return std::int64_t(std::max(1, m_tryCount)) * std::int64_t(m_remoteUri.size());
}

void UpdateManager::BeginInitialize(std::string clientVersion, std::int32_t latestAssetVersion, Callback callback, bool isDebug)
{
    // Routines of an earlier call see the new generation at their next step and end there (they
    // are not stopped here: this may be called from inside one of their callbacks).
    const std::uint64_t generation = ++m_generation;
    CloseChain();
    m_currentDownload.reset();
    m_updateProgress = UpdateProgress {};
    m_error.reset();
    m_skipDownloading = false;
    m_remoteUriIndex = 0;
    m_updateList.reset();
    m_remoteManifest.reset();
    m_assetsVersion = 0;
    m_sizeFilesDownloaded = 0;
    m_currentFileSize = 0;
    m_initCallback = std::move(callback);
    m_clientVersion = std::move(clientVersion);

    const std::string local = CachedFilePath(UpdateFile);
    std::error_code ec;
    if (fs::is_regular_file(local, ec))
        m_assetsVersion = UpdateManifest::GetVersion(local);
    if (m_assetsVersion < latestAssetVersion || isDebug) {
        StartRoutine(InitializeRoutine(latestAssetVersion, generation));
        return;
    }
    Log::UpdateManager().Info(LATEST_VERSION, m_assetsVersion);
    if (Callback cb = m_initCallback)
        cb(std::nullopt);
}

Platform::Routine UpdateManager::InitializeRoutine(std::int32_t latestAssetVersion, std::uint64_t generation)
{
    for (const std::string& base : m_remoteUri)
        Log::UpdateManager().Info(CDN_LINE, base);
    if (m_remoteUri.empty())
        m_error = std::string(NO_BASE_ADDRESS);
    std::shared_ptr<Platform::WebLoad> load;
    const std::int64_t attempts = AttemptCount();
    for (std::int64_t attempt = 0; attempt < attempts; ++attempt) {
        const std::string address = RemoteAddress(UpdateFile, std::to_string(latestAssetVersion));
        Log::UpdateManager().Info(DOWNLOAD_LINE, address);
        std::shared_ptr<Platform::WebLoad> attemptLoad = Platform::WebLoad::Start(address);
        co_await attemptLoad;
        if (generation != m_generation)
            co_return;
        if (!attemptLoad->Error().empty()) {
            m_error = attemptLoad->Error();
            Log::UpdateManager().Error(DOWNLOAD_FAILED_LINE, address, attemptLoad->Error());
            NextBaseAddress();
            continue;
        }
        m_error.reset();
        load = std::move(attemptLoad);
        break;
    }
    if (!load) {
        if (Callback cb = m_initCallback)
            cb(m_error);
        co_return;
    }
    const std::string& text = load->Text();
    Log::UpdateManager().Debug(MANIFEST_LINE, text);
    UpdateManifest remote;
    if (!remote.Parse(text)) {
        m_error = std::string(UpdateManifest::BAD_MANIFEST);
    } else {
        for (const UpdateItem& item : remote.Items()) {
            if (!UpdateManifest::IsSafeFileName(item.fileName)) {
                m_error = SafeFormat(UNSAFE_NAME, item.fileName);
                Log::UpdateManager().Error(*m_error);
                break;
            }
        }
    }
    if (m_error) {
        if (Callback cb = m_initCallback)
            cb(m_error);
        co_return;
    }
    UpdateManifest local;
    const std::string localPath = CachedFilePath(UpdateFile);
    std::error_code ec;
    if (fs::is_regular_file(localPath, ec))
        local.Load(localPath);
    m_updateIsRequired = remote.isRequired();
    m_updateList = remote.CompareDifference(local);
    UpdateProgress& progress = *m_updateProgress;
    progress.numFilesToDownload = std::int32_t(m_updateList->size());
    progress.sizeToDownload = 0;
    for (const UpdateItem& item : *m_updateList)
        progress.sizeToDownload += item.size;
    m_remoteManifest = std::move(remote);
    if (Callback cb = m_initCallback)
        cb(std::nullopt);
}

void UpdateManager::BeginDownload(Callback callback)
{
    m_downloadCallback = std::move(callback);
    if (!m_updateList) {
        Log::UpdateManager().Info(LIST_MISSING);
        if (Callback cb = m_downloadCallback)
            cb(m_error);
        return;
    }
    CloseChain();
    StartRoutine(DownloadRoutine(++m_generation));
}

Platform::Routine UpdateManager::DownloadRoutine(std::uint64_t generation)
{
    m_skipDownloading = false;
    m_sizeFilesDownloaded = 0;
    UpdateProgress& progress = *m_updateProgress;
    progress.sizeDownloaded = 0;
    progress.numFilesDownloaded = 0;
    auto chain = std::make_shared<Detail::DownloadChain>();
    chain->items = *m_updateList;
    chain->folder = CachedFileFolder();
    m_chain = chain;
    // However the loop ends (a newer call, the component destroyed), nothing it started runs on.
    const auto closing = std::shared_ptr<void>(nullptr, [chain](void*) { chain->Close(); });
    const std::vector<UpdateItem>& list = chain->items;
    for (size_t index = 0; index < list.size(); ++index) {
        const UpdateItem& item = list[index];
        co_await DownloadFileRoutine(item, index, chain, chain->Take(index), generation);
        if (generation != m_generation)
            co_return;
        m_currentDownload.reset();
        m_currentFileSize = 0;
        if (m_error)
            break;
        ++progress.numFilesDownloaded;
        m_sizeFilesDownloaded += item.size;
        progress.sizeDownloaded = std::max(progress.sizeDownloaded, m_sizeFilesDownloaded);
        // Skipping stops after the file in flight: one already started counts as that file.
        if (m_skipDownloading && !chain->HasStarted(index + 1))
            break;
    }
    chain->Close();
    if (m_chain == chain)
        m_chain.reset();
    if (!m_error && !m_skipDownloading && m_remoteManifest) {
        m_assetsVersion = m_remoteManifest->version();
        std::error_code ec;
        fs::create_directories(CachedFileFolder(), ec);
        if (!m_remoteManifest->Save(CachedFilePath(UpdateFile), -1))
            m_error = "UpdateManager - cannot save " + CachedFilePath(UpdateFile);
        m_remoteManifest.reset();
        // RemapBundleName reads the new local manifest next time.
        m_localManifest.reset();
        m_remapPathDic.reset();
    }
    if (Callback cb = m_downloadCallback)
        cb(m_error);
}

Platform::Routine UpdateManager::DownloadFileRoutine(UpdateItem item, size_t index, std::shared_ptr<Detail::DownloadChain> chain,
    std::shared_ptr<Detail::StartedFile> started, std::uint64_t generation)
{
    const std::string path = CachedFilePath(item.fileName);
    std::error_code ec;
    // A started file was not cached when its fetch began.
    if (!started && fs::is_regular_file(path, ec)) {
        Log::UpdateManager().Info(CHECK_CACHED, path);
        std::optional<std::string> md5;
        if (item.size > INLINE_WORK_BYTES) {
            auto hashing = std::async(std::launch::async, [path] { return CryptoUtils::MD5File(path); });
            co_await Platform::Wait::Until([&hashing] { return hashing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
            md5 = hashing.get();
        } else {
            md5 = CryptoUtils::MD5File(path);
        }
        if (generation != m_generation)
            co_return;
        if (!md5)
            Log::UpdateManager().Info(FILE_STREAM_ERROR, "cannot read " + path);
        else if (*md5 == item.md5)
            co_return;
    }
    const std::int64_t attempts = AttemptCount();
    if (attempts == 0)
        m_error = std::string(NO_BASE_ADDRESS);
    for (std::int64_t attempt = 0; attempt < attempts; ++attempt) {
        std::string address;
        std::shared_ptr<Receipt> receipt;
        if (attempt == 0 && started) {
            address = std::move(started->address);
            receipt = std::move(started->receipt);
            Log::UpdateManager().Info(DOWNLOAD_LINE, address);
            m_currentDownload = std::move(started->load);
        } else {
            address = RemoteAddress(item.fileName, item.md5.substr(0, 7));
            receipt = MakeReceipt(path, item, chain, index, RemotePrefix());
            Log::UpdateManager().Info(DOWNLOAD_LINE, address);
            m_currentDownload = StartReceiving(address, receipt, item.size);
        }
        m_currentFileSize = item.size;
        // A file that is already in costs no frame. While it waits, the routine holds the load
        // only weakly, so that a newer call, which drops the current load, also cancels it.
        if (!m_currentDownload->IsDone()) {
            const std::weak_ptr<Platform::WebLoad> waiting = m_currentDownload;
            // Named, not a temporary of the co_await expression, which GCC 12 destroys twice (here
            // that released the load's control block once too often).
            Platform::Wait::Until done([waiting] {
                const std::shared_ptr<Platform::WebLoad> current = waiting.lock();
                return !current || current->IsDone();
            });
            co_await std::move(done);
        }
        const std::shared_ptr<Platform::WebLoad> load = m_currentDownload;
        if (generation != m_generation || !load)
            co_return;
        std::optional<std::string> error;
        if (!load->Error().empty()) {
            error = load->Error();
        } else {
            Log::UpdateManager().Info(FINISHED_DOWNLOADING, item.fileName);
            error = receipt->error;
        }
        if (!error) {
            m_error.reset();
            co_return;
        }
        m_error = error;
        Log::UpdateManager().Error(DOWNLOAD_FAILED_LINE, address, *error);
        NextBaseAddress();
    }
}

std::optional<UpdateProgress> UpdateManager::GetProgress()
{
    if (!m_updateProgress)
        return std::nullopt;
    UpdateProgress& p = *m_updateProgress;
    const double fraction = m_currentDownload ? double(m_currentDownload->Progress()) : 0.0;
    const auto partial = std::int64_t(fraction * double(m_currentFileSize));
    p.sizeDownloaded = std::max(p.sizeDownloaded, partial + m_sizeFilesDownloaded);
    if (p.sizeToDownload > 0)
        p.progressPercentage = float(double(p.sizeDownloaded) / double(p.sizeToDownload));
    else
        p.progressPercentage = p.sizeToDownload == 0 ? 1.0f : 0.0f;
    return p;
}

bool UpdateManager::StopWaitingForUpdate()
{
    if (m_updateIsRequired) {
        Log::UpdateManager().Warning(CANNOT_STOP);
        return false;
    }
    m_skipDownloading = true;
    if (m_chain)
        m_chain->Stop();
    if (Callback cb = m_downloadCallback)
        cb(m_error);
    return true;
}

std::string UpdateManager::RemapBundleName(const std::string& bundleName, const std::string& assetName)
{
    if (!m_localManifest) {
        const std::string path = CachedFilePath(UpdateFile);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            return bundleName;
        UpdateManifest manifest;
        manifest.Load(path);
        m_localManifest = std::move(manifest);
        if (const auto* remap = m_localManifest->GetRemapBundleDic())
            m_remapPathDic = *remap;
    }
    if (!m_remapPathDic || m_remapPathDic->empty())
        return bundleName;
    const auto found = m_remapPathDic->find(bundleName + "+" + assetName);
    return found == m_remapPathDic->end() ? bundleName : found->second;
}

void RegisterUpdateManagerType()
{
    if (Platform::TypeRegistry::Find("Basalt.UpdateManager") != nullptr)
        return;
    Platform::TypeRegistry::Register<UpdateManager, Platform::Component>("Basalt.UpdateManager")
        .Field("m_remoteUri", &UpdateManager::m_remoteUri)
        .Field("m_tryCount", &UpdateManager::m_tryCount);
}

} // namespace Basalt
