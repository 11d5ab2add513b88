#include "framework/files/UpdateManager.h"

#include "framework/diagnostics/Log.h"
#include "framework/files/CryptoUtils.h"
#include "framework/files/FileUtils.h"
#include "framework/files/detail/AtomicFile.h"
#include "framework/files/detail/TransferStamp.h"
#include "platform/Application.h"
#include "platform/TypeRegistry.h"
#include "platform/web/WebLoad.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>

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

struct Received {
    std::optional<std::string> error; // none: installed
};

// Checks the received bytes, then writes them beside `path` and renames them over it: bytes that
// do not match never touch the cached copy (nor the disk), and a crash never leaves half a file
// under the final name.
Received Install(const std::string& path, const std::string& fileName, const std::string& md5, std::span<const std::uint8_t> bytes)
{
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (CryptoUtils::MD5Encrypt(bytes) != md5)
        return { SafeFormat(UpdateManager::MD5_MISMATCH, fileName, md5) };
    std::string error;
    if (!Detail::WriteFileAtomically(path, view, &error, false))
        return { error };
    return {};
}

} // namespace

void UpdateManager::OnCreate() { s_instance = this; }

void UpdateManager::OnDestroy()
{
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

std::string UpdateManager::RemoteAddress(std::string_view fileName, std::string_view tag) const
{
    std::string base = m_remoteUri.empty() ? std::string() : m_remoteUri[size_t(m_remoteUriIndex) % m_remoteUri.size()];
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return SafeFormat("{0}/{1}/{2}/{3}?t={4}", base, FileUtils::PlatformName(), EscapePath(m_clientVersion),
        EscapePath(UpdateManifest::TaggedName(fileName, tag)), Detail::TransferStampText());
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
    StartRoutine(DownloadRoutine(++m_generation));
}

Platform::Routine UpdateManager::DownloadRoutine(std::uint64_t generation)
{
    m_skipDownloading = false;
    m_sizeFilesDownloaded = 0;
    UpdateProgress& progress = *m_updateProgress;
    progress.sizeDownloaded = 0;
    progress.numFilesDownloaded = 0;
    const std::vector<UpdateItem> list = *m_updateList;
    for (const UpdateItem& item : list) {
        co_await DownloadFileRoutine(item, generation);
        if (generation != m_generation)
            co_return;
        m_currentDownload.reset();
        m_currentFileSize = 0;
        if (m_error)
            break;
        ++progress.numFilesDownloaded;
        m_sizeFilesDownloaded += item.size;
        progress.sizeDownloaded = std::max(progress.sizeDownloaded, m_sizeFilesDownloaded);
        if (m_skipDownloading)
            break;
    }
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

Platform::Routine UpdateManager::DownloadFileRoutine(UpdateItem item, std::uint64_t generation)
{
    const std::string path = CachedFilePath(item.fileName);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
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
        const std::string address = RemoteAddress(item.fileName, item.md5.substr(0, 7));
        Log::UpdateManager().Info(DOWNLOAD_LINE, address);
        m_currentDownload = Platform::WebLoad::Start(address);
        m_currentFileSize = item.size;
        std::shared_ptr<Platform::WebLoad> load = m_currentDownload;
        co_await load;
        if (generation != m_generation)
            co_return;
        std::optional<std::string> error;
        if (!load->Error().empty()) {
            error = load->Error();
        } else {
            Log::UpdateManager().Info(FINISHED_DOWNLOADING, item.fileName);
            Received result;
            if (std::int64_t(load->Bytes().size()) > INLINE_WORK_BYTES) {
                auto installing = std::async(std::launch::async, [&] { return Install(path, item.fileName, item.md5, load->Bytes()); });
                co_await Platform::Wait::Until([&installing] { return installing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
                result = installing.get();
            } else {
                result = Install(path, item.fileName, item.md5, load->Bytes());
            }
            if (generation != m_generation)
                co_return;
            error = result.error;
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
