/*
 * Brings the installed resources up to the server's version and then hands over to Main.
 * StartCheck posts the version query, onGetVersionInfo picks a dialog or CheckResVersion, and
 * DownLoadRes starts the chain DownloadFile, UnZip, IncrementalUpdate. The routines run on the
 * main thread, spread over frames, with slow file work on workers; the transfer thread reports
 * through the two atomic length counters. Each StartCheck raises m_generation, and a routine that
 * finds its own copy stale after a wait ends without touching shared state. Success travels back
 * in m_isZipOk and m_isDownloadBundleFileOK.
 */
#include "launcher/UpdateManager.h"

#include "framework/core/SafeFormat.h"
#include "framework/data/GameStrings.h"
#include "framework/files/CryptoUtils.h"
#include "framework/files/FileUtils.h"
#include "launcher/GameLog.h"
#include "launcher/JavaClassManager.h"
#include "launcher/LoadingConfirmBox.h"
#include "launcher/Main.h"
#include "launcher/NetWorkUtils.h"
#include "launcher/PlatformModel.h"
#include "launcher/SceneLoading.h"
#include "launcher/ServerConst.h"
#include "launcher/Singleton.h"
#include "platform/Application.h"
#include "platform/Preferences.h"
#include "platform/Time.h"
#include "platform/patch/PatchTools.h"
#include "platform/web/WebRequest.h"
#include "platform/zip/ZipArchive.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Morrow {

// What the transfer thread needs besides our two counters. The request pointer is published
// right after Send returns; a first body block that arrives before that waits the moment it takes.
struct UpdateManager::Transfer {
    std::atomic<Platform::WebRequest*> request { nullptr };
    // Set by the transfer thread after both length counters hold values for this response. Until
    // the main thread sees it, m_fileLength is still the 0 of the start and no progress is shown.
    std::atomic<bool> bodyStarted { false };
    // Bytes already in the cache file when the request was made. They count as received only if
    // the server honours the range.
    int64_t offset = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// Content-delivery networks answer with redirects to where a file really lies; the platform's
// web requests follow them by default, and so do ours.
constexpr int MAX_REDIRECTS = 10;

Basalt::Logger& Log() { return GameLog::Launcher(); }

PlatformModel& Model() { return Singleton<PlatformModel>::Instance(); }

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for the
// negative values a plain char can hold in non-ASCII text.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return a.size() == b.size() && Lower(a) == Lower(b); }

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Every occurrence of `part` taken out of `text` (nothing for an empty part).
std::string RemoveAll(std::string text, std::string_view part)
{
    if (part.empty())
        return text;
    // The search goes on at the cut itself, because the text behind it has moved there: "x.p.p"
    // without ".p" gives "x". A match formed across the cut by earlier characters is left alone:
    // "aabb" without "ab" gives "ab".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

std::string WithoutTrailingSlashes(std::string path)
{
    // A path that is only "/" keeps its slash, since an empty path would mean something else.
    // "a/b//" becomes "a/b", so callers can append "/" and a name without doubling it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFile(const std::string& path)
{
    // With an error code the query does not throw: a path that is missing or cannot be examined
    // simply counts as no file.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsConfigFile(const std::string& name)
{
    return name == UpdateManager::BUNDLE_CONF_FILE_NAME || name == UpdateManager::BUNDLE_TYPE_CONF_FILE_NAME
        || name == UpdateManager::MD5_FILE_NAME;
}

template <class T>
bool Ready(const std::future<T>& job)
{
    // A wait of zero seconds only asks for the state, so a routine can poll it every frame. The
    // job must be started with std::launch::async; a deferred one would never report ready.
    return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Puts `from` at `to` in one step, replacing what is there, so that `to` is at every moment
// either its old or its new content. Gives the reason when it cannot.
std::optional<std::string> MoveReplacing(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return std::nullopt;
    if (fs::is_directory(to)) {
        // A folder where a file belongs: no old content to keep.
        std::error_code removeError;
        // A failure to remove the folder is not reported by itself. The second rename then fails
        // too, and its reason is the one given back.
        fs::remove_all(to, removeError);
        ec.clear();
        fs::rename(from, to, ec);
        if (!ec)
            return std::nullopt;
    }
    // A rename cannot cross file systems. The content is copied to a neighbour of the target first
    // and renamed there, so the target still changes in one step.
    if (ec == std::errc::cross_device_link) {
        const std::string part = to + ".part";
        std::error_code copyError;
        fs::copy_file(from, part, fs::copy_options::overwrite_existing, copyError);
        if (!copyError)
            fs::rename(part, to, copyError);
        if (!copyError) {
            // The target is in place by now, so a source that cannot be deleted does not turn the
            // move into a failure.
            fs::remove(from, copyError);
            return std::nullopt;
        }
        fs::remove(part, copyError);
    }
    return "\"" + from + "\" -> \"" + to + "\": " + ec.message();
}

// Writes bytes to `path` through "<path>.part" and a rename.
std::optional<std::string> WriteReplacing(const std::string& path, std::string_view bytes)
{
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Closed before the test, because buffered bytes may reach the disk only now; a full disk
        // would otherwise go unnoticed and a short file would be renamed into place.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(part, ec);
            return "cannot write \"" + part + "\"";
        }
    }
    return MoveReplacing(part, path);
}

// The first match wins and the comparison is exact, case included. The pointer refers into the
// vector, so the list must not change while it is in use. Null means that the list does not name
// the file, and the install then skips the checksum tests for it.
const MD5Item* FindItem(const std::vector<MD5Item>& items, const std::string& file)
{
    for (const MD5Item& item : items)
        if (item.file == file)
            return &item;
    return nullptr;
}

std::optional<std::vector<MD5Item>> ReadMD5List(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read \"" + path + "\"";
        return std::nullopt;
    }
    // Parsing with exceptions switched off gives a discarded value for malformed text, which the
    // next test turns into an error. An empty array is valid and gives an empty list.
    const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        error = "\"" + path + "\" is not a JSON array";
        return std::nullopt;
    }
    std::vector<MD5Item> items;
    for (const nlohmann::json& element : list) {
        const auto file = element.is_object() ? element.find("file") : element.end();
        const auto md5 = element.is_object() ? element.find("MD5") : element.end();
        // One bad element rejects the whole list. The object test stands first, so the iterators
        // are read only when they belong to an object that has both keys.
        if (!element.is_object() || file == element.end() || md5 == element.end() || !file->is_string() || !md5->is_string()) {
            error = "\"" + path + "\" holds an element that is not {\"file\": text, \"MD5\": text}: " + element.dump();
            return std::nullopt;
        }
        items.push_back({ file->get<std::string>(), md5->get<std::string>() });
    }
    return items;
}

// The shipped copy of a file taken out of the application package into `target`. Runs on a
// worker thread: it only reads the address and writes the target.
std::optional<std::string> FetchShippedCopy(const std::string& url, const std::string& target)
{
    // Exceptions become a text here, so that the routine waiting for the worker gets a plain
    // result from the future instead of a rethrow.
    try {
        const Basalt::WWWLoad load = Basalt::FileUtils::LoadWWW(url);
        return WriteReplacing(target, load.text);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

SceneLoading* Loading() { return SceneLoading::Instance.Get(); }

// Writes everything of the file system that holds `folder` to the disk (a worker's job).
std::optional<std::string> FlushFileSystem(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::string(std::strerror(errno));
    const int synced = ::syncfs(fd);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        return std::string(std::strerror(error));
    return std::nullopt;
}

} // namespace

UpdateManager::UpdateManager() = default;

UpdateManager::~UpdateManager() = default;

void UpdateManager::OnCreate() { Instance = this; }

void UpdateManager::OnDestroy()
{
    // Has to come first: the transfer's data callback holds a plain pointer to this object, so no
    // transfer may still be running when the object goes away.
    StopTransfer();
    // Only the registered manager clears the entry; one created later keeps its own.
    if (Instance == Platform::Ref<UpdateManager>(this))
        Instance.Reset();
}

// ------------------------------------------------------------------ the version check

void UpdateManager::StartCheck()
{
    // A check still running belongs to the past now: its routines see the new generation and
    // end, its reply is dropped, its transfer stops.
    ++m_generation;
    StopTransfer();

    PlatformModel& model = Model();
    if (!model.isSmallPackage) {
        const std::string key(STR_VERSION);
        // For a package that is not small, a changed application version empties the cache:
        // installed resources and half-finished downloads go together. With an equal version both
        // stay, which lets DownloadFile resume later.
        if (Platform::Preferences::GetString(key) != model.version) {
            const std::string cache = Basalt::FileUtils::CachedFileFolder();
            std::error_code ec;
            if (fs::exists(cache, ec)) {
                fs::remove_all(cache, ec);
                if (ec)
                    Log().Error("UpdateManager.StartCheck() - Deleting the cache folder \"{0}\" failed: {1}", cache, ec.message());
                else
                    Log().Info("UpdateManager.StartCheck() - Application version {0}: the cache folder \"{1}\" was deleted.",
                        model.version, cache);
            }
            Platform::Preferences::SetString(key, model.version);
        }
    }
    // IncrementalUpdate only ever sets this flag. Without the reset, a value from an earlier check
    // would be passed to Main::OnUpdated by this one.
    m_hasUpdateAssembly = false;
    if (!Basalt::GameStrings::IsCategoryLoaded(STRING_CATEGORY))
        Basalt::GameStrings::LoadCategory(STRING_CATEGORY);

    const std::string tips = Basalt::GameStrings::Get(UPDATE_GET_VERSION);
    if (SceneLoading* loading = Loading()) {
        loading->Show(true, 1.0f);
        loading->TipsText(tips);
    }
    Log().Info(tips);

    const std::string osType = Platform::Device::Get().operatingSystem;
    const std::string mac = model.deviceUniqueIdentifier();
    // Keys and values belong together by position, so whatever is added to one list must be added
    // to the other at the same place, as the two platform properties below are.
    std::vector<std::optional<std::string>> keys { "mac", "source", "ver", "resVer", "osType" };
    std::vector<PostValue> vals { mac, model.Platform, model.version, model.resVersion(), osType };
    if (model.Platform == PELICAN_PLATFORM) {
        auto& java = Singleton<JavaClassManager>::Instance();
        const std::string api(PELICAN_API_CLASS);
        keys.emplace_back("channel");
        vals.emplace_back(java.CallStatic<std::optional<std::string>>(api, "getPropertiesValue", { std::string(CHANNEL_PROPERTY) }));
        keys.emplace_back("media");
        vals.emplace_back(java.CallStatic<std::optional<std::string>>(api, "getPropertiesValue", { std::string(MEDIA_PROPERTY) }));
    }
    Log().Info("UpdateManager.StartCheck() - osType:{0}", osType);
    Log().Info("UpdateManager.StartCheck() - mac:{0}", mac);
    // The generation travels with the request, since the reply may arrive after another StartCheck
    // has begun. The callback compares it before it touches any state.
    NetWorkUtils::postUrl(model.CenterURL + std::string(CHECK_VERSION_PATH), std::move(keys), std::move(vals),
        PostCallback(this, &UpdateManager::onGetVersionInfo, "UpdateManager.onGetVersionInfo"),
        Platform::UserData::Make(m_generation));
}

void UpdateManager::onGetVersionInfo(const std::string& data, const Platform::UserData& cbData)
{
    if (const uint64_t* generation = cbData.As<uint64_t>(); generation && Stale(*generation)) {
        Log().Debug("UpdateManager.onGetVersionInfo() - The reply of a superseded check is dropped.");
        return;
    }
    // The network state is asked only after the failure, to choose between the text for an
    // unreachable server and the one for no connection.
    if (data == NetWorkUtils::ERROR) {
        ShowRetry(Basalt::GameStrings::Get(NetWorkUtils::isHasNetwork() ? UPDATE_GET_VERSION_ERROR : UPDATE_NOT_NETWORK));
        return;
    }
    Log().Info("UpdateManager.onGetVersionInfo() - {0}", data);
    std::string error;
    std::optional<retCheckVersion> reply = retCheckVersion::Parse(data, &error);
    // An unreadable reply does not hold the player up: unlike a network error or a non-zero code
    // it leads straight to the hand-over. m_info is not replaced in this case.
    if (!reply) {
        Log().Error("UpdateManager.onGetVersionInfo() - The reply is not a retCheckVersion ({0}); the game starts with what it has.",
            error);
        UpdateComplete();
        Log().Info("UpdateComplete");
        return;
    }
    // Stored before any dialog is shown, because the button handlers and the download routines run
    // later and read m_info, not this reply.
    m_info = std::move(reply);
    const retCheckVersion& info = *m_info;
    // Must precede the general test below: ERROR_MAINTAIN is 5206, which is non-zero too, and
    // would otherwise be shown as a bare number instead of the notice.
    if (info.retcode == ServerConst::ERROR_MAINTAIN) {
        std::string reward;
        std::optional<std::string> notice = HttpLangue::GetDescReward(info.desc, reward);
        if (!notice)
            Log().Warning("UpdateManager.onGetVersionInfo() - The maintenance notice is not a language record; shown as it is.");
        ShowRetry(notice ? *notice : info.desc);
        return;
    }
    if (info.retcode != 0) {
        ShowRetry(Basalt::GameStrings::Format(UPDATE_GET_VERSION_ERROR1, info.retcode));
        return;
    }
    if (SceneLoading* loading = Loading())
        loading->TipsText(std::string());
    // Only an address that is present and empty means that the application is current. A missing
    // address also opens the update dialog, and OnUpdateClick then has no page to open and quits.
    if (!info.updateURL || !info.updateURL->empty()) {
        ip = info.ip;
        ShowUpdateDialog();
        return;
    }
    CheckResVersion();
}

void UpdateManager::CheckResVersion()
{
    if (!m_info) {
        Log().Error("UpdateManager.CheckResVersion() - No version reply yet; nothing to decide.");
        return;
    }
    PlatformModel& model = Model();
    // Equal or newer counts as up to date: local 120 against 118 from the server hands over at
    // once, and no downgrade takes place.
    if (model.resVersion() >= m_info->resVer) {
        UpdateComplete();
        return;
    }
    // Without a data connection the download starts unasked. On one, the player sees the size
    // first and may quit instead.
    if (!NetWorkUtils::isDataNetwork()) {
        DownLoadRes();
        return;
    }
    ShowDownloadQuestion();
}

void UpdateManager::UpdateComplete()
{
    Main* main = Main::Instance.Get();
    if (!main) {
        Log().Error("UpdateManager.UpdateComplete() - There is no entry component to hand over to.");
        return;
    }
    main->OnUpdated(m_hasUpdateAssembly);
}

void UpdateManager::QuitApplication() { Platform::Application::Quit(); }

void UpdateManager::OnRestarClick() { StartCheck(); }

void UpdateManager::OnUpdateClick()
{
    if (m_info && m_info->updateURL && !m_info->updateURL->empty()) {
        Platform::Application::OpenURL(*m_info->updateURL);
        return;
    }
    QuitApplication();
}

// Declining an optional application update does not skip the resources: they are still compared
// and downloaded for the present application.
void UpdateManager::OnCancelClick() { CheckResVersion(); }

// ------------------------------------------------------------------ dialogs

void UpdateManager::ShowRetry(const std::string& text)
{
    SceneLoading* loading = Loading();
    // Without a confirm box there is no button that could start another check, so the flow rests
    // here with the log line as its only trace.
    if (!loading || !loading->m_confirmBox) {
        Log().Error("UpdateManager - No loading screen to ask \"{0}\" on.", text);
        return;
    }
    // Retry means StartCheck, that is, the version query again and not the step that failed. What
    // lies in the cache and the recorded resource version decide how much work is repeated.
    loading->ShowConfirmBox(text, ConfirmAction(this, &UpdateManager::OnRestarClick, "UpdateManager.OnRestarClick"), std::string());
    if (Platform::Ui::Text* label = loading->m_confirmBox->m_labMid.Get())
        label->text = Basalt::GameStrings::Get(UPDATE_BTN_RETRY);
}

void UpdateManager::ShowUpdateDialog()
{
    // Reads m_info without a test, so it may be called only after onGetVersionInfo has stored a
    // reply.
    std::string reward;
    std::optional<std::string> text = HttpLangue::GetDescReward(m_info->update, reward);
    if (!text) {
        Log().Warning("UpdateManager.onGetVersionInfo() - The update notice is not a language record; shown as it is.");
        text = m_info->update;
    }
    SceneLoading* loading = Loading();
    if (!loading || !loading->m_confirmBox) {
        Log().Error("UpdateManager - No loading screen to offer the application update on.");
        return;
    }
    const ConfirmAction update(this, &UpdateManager::OnUpdateClick, "UpdateManager.OnUpdateClick");
    // A value of 1 leaves the player one button, so the old application cannot go on. Other values
    // add a cancel button, which continues with CheckResVersion.
    if (m_info->isFource == 1) {
        loading->ShowConfirmBox(*text, update, reward);
        if (Platform::Ui::Text* label = loading->m_confirmBox->m_labMid.Get())
            label->text = Basalt::GameStrings::Get(UPDATE_BTN_UPDATE);
        return;
    }
    loading->ShowConfirmBox(*text, update, ConfirmAction(this, &UpdateManager::OnCancelClick, "UpdateManager.OnCancelClick"), reward);
}

void UpdateManager::ShowDownloadQuestion()
{
    const std::string& resDesc = m_info->resDesc;
    // The text may hold two sizes, "full|difference". With "300M|12M", a resource version of 0
    // shows "300M" and any other version "12M". Without a bar the whole text is shown in both
    // cases, since substr up to npos takes everything.
    const size_t bar = resDesc.find('|');
    std::string size = resDesc.substr(0, bar);
    if (Model().resVersion() != 0 && bar != std::string::npos)
        size = resDesc.substr(bar + 1);
    SceneLoading* loading = Loading();
    if (!loading || !loading->m_confirmBox) {
        Log().Error("UpdateManager - No loading screen to ask before downloading {0}.", size);
        return;
    }
    loading->ShowConfirmBox(Basalt::GameStrings::Format(UPDATE_DOWNLOAD_ASSET, size),
        ConfirmAction(this, &UpdateManager::DownLoadRes, "UpdateManager.DownLoadRes"),
        ConfirmAction(this, &UpdateManager::QuitApplication, "UpdateManager.QuitApplication"), std::string());
}

void UpdateManager::FailInstall(const std::string& dialogText, bool resetResVersion)
{
    // Version 0 makes the next check ask for the full package instead of a difference. Callers
    // pass true when the package's list, a patch or its base file is unusable, and false when a
    // finished file merely could not be moved into place.
    if (resetResVersion)
        Model().resVersion(0);
    ShowRetry(dialogText);
}

// ------------------------------------------------------------------ download

std::string UpdateManager::TransByteLen(int64_t len)
{
    // Whole units, rounded down: 1536 gives "1K" and 1048575 gives "1023K". The limits are
    // exclusive, so exactly 1024 is "1K".
    constexpr int64_t K = 1024, M = K * 1024, G = M * 1024;
    if (len < K)
        return std::to_string(len) + "B";
    if (len < M)
        return std::to_string(len / K) + "K";
    if (len < G)
        return std::to_string(len / M) + "M";
    return std::to_string(len / G) + "G";
}

// Lies below the cache folder, so moving a file from here to its final place is a plain rename as
// long as both are on one file system.
std::string UpdateManager::TempFolder() { return Basalt::FileUtils::CachedFileFolder() + "/" + std::string(TEMP_FOLDER_NAME); }

void UpdateManager::DownLoadRes()
{
    if (!m_info) {
        Log().Error("UpdateManager.DownLoadRes() - No version reply yet; nothing to download.");
        return;
    }
    const int32_t old = Model().resVersion();
    const std::string resURL = WithoutTrailingSlashes(m_info->resURL);
    const std::string resVer = std::to_string(m_info->resVer);
    std::string url;
    std::string local;
    // With server version 12, an installed 0 fetches "12.zip" and stores it under that name; an
    // installed 9 fetches "12/9.zip" and stores it as "9-12.zip". Both versions are in the local
    // name, so a partial file is continued only by the same package.
    if (old == 0) {
        url = resURL + "/" + resVer + ".zip";
        local = resVer + ".zip";
    } else {
        url = resURL + "/" + resVer + "/" + std::to_string(old) + ".zip";
        local = std::to_string(old) + "-" + resVer + ".zip";
    }
    StartRoutine(DownloadFile(std::move(url), Basalt::FileUtils::CachedFilePath(local)));
}

void UpdateManager::StopTransfer()
{
    // Taking the pointer out of m_request first leaves the member empty on every path, including
    // the early return for a request that has finished.
    std::shared_ptr<Platform::WebRequest> request = std::move(m_request);
    if (!request || request->IsDone())
        return;
    request->Abort();
    // The transfer thread writes our counters until the request is done; an abort is honoured
    // within one of its polls, so this is short.
    request->Wait();
}

// Runs on the transfer thread, once for each body block. Only the counters and the Transfer may be
// touched here; everything on screen is updated by DownloadFile.
void UpdateManager::OnTransferData(Transfer& transfer, size_t bytes)
{
    // Relaxed is enough, because this thread is the only one that writes the flag.
    if (!transfer.bodyStarted.load(std::memory_order_relaxed)) {
        Platform::WebRequest* request = nullptr;
        while ((request = transfer.request.load(std::memory_order_acquire)) == nullptr)
            std::this_thread::yield();
        // A server that ignored the range sends the whole body, which the web layer writes
        // from the file's start: the count starts again at 0.
        const int64_t base = request->RangeHonoured() ? transfer.offset : 0;
        // The announced size is taken as that of this response alone. With 400 of 1000 bytes on
        // disk and the range honoured, 600 are announced: the length becomes 1000 and the count
        // starts at 400. An unknown size is stored as -1.
        const int64_t announced = request->TotalBytes();
        m_fileLength.store(announced > 0 ? announced + base : -1, std::memory_order_release);
        m_currentLength.store(base, std::memory_order_release);
        // Stored last and with release order, so that a reader who sees true also sees the two
        // counters set above. The first block then falls through and is counted like the later
        // ones.
        transfer.bodyStarted.store(true, std::memory_order_release);
    }
    m_currentLength.fetch_add(int64_t(bytes), std::memory_order_acq_rel);
}

// The parameters are taken by value because the routine outlives the call that starts it;
// references to the caller's strings would dangle after the first wait.
Platform::Routine UpdateManager::DownloadFile(std::string url, std::string strCacheFile)
{
    const uint64_t generation = m_generation;
    std::error_code ec;
    fs::create_directories(fs::path(strCacheFile).parent_path(), ec);

    Platform::WebRequestDesc desc;
    desc.url = url;
    if (StartsWithIgnoreCase(url, "https"))
        desc.httpVersion = Platform::WebHttpVersion::Http10;
    desc.caBundleFile = NetWorkUtils::CaBundleFile();
    desc.connectTimeoutSeconds = NetWorkUtils::ConnectTimeout();
    desc.stallTimeoutSeconds = NetWorkUtils::StallTimeout();
    desc.maxRedirects = MAX_REDIRECTS;
    desc.outputFile = strCacheFile;

    int64_t existing = 0;
    if (IsFile(strCacheFile)) {
        existing = int64_t(fs::file_size(strCacheFile, ec));
        if (ec)
            existing = 0;
    } else {
        std::ofstream(strCacheFile, std::ios::binary).close();
    }
    if (existing > 0) {
        // The two settings belong together: asking for the rest without appending would lose the
        // beginning of the file. An empty file asks for the whole body instead of a range from 0.
        desc.rangeFrom = existing;
        desc.appendToFile = true;
    }
    // Both counters are set before Send, since the transfer thread may write them as soon as the
    // request is on its way; setting them afterwards could wipe out its values.
    m_currentLength.store(existing);
    m_fileLength.store(0);

    auto transfer = std::make_shared<Transfer>();
    transfer->offset = existing;
    // The callback shares ownership of the Transfer, so that stays valid even if this routine ends
    // early. The manager is held by plain pointer only, which is why StopTransfer waits for the
    // request.
    desc.onData = [this, transfer](std::string_view chunk) { OnTransferData(*transfer, chunk.size()); };
    Log().Info("UpdateManager.DownloadFile() - {0} -> \"{1}\" from byte {2}", url, strCacheFile, existing);
    std::shared_ptr<Platform::WebRequest> request = Platform::WebRequest::Send(std::move(desc));
    // Pairs with the acquire load in OnTransferData. No wait may be put between Send and this
    // line, because a transfer thread with a first block spins until it sees the pointer.
    transfer->request.store(request.get(), std::memory_order_release);
    m_request = request;

    double sampleTime = 0;
    int64_t sampleBytes = 0;
    int64_t speed = 0;
    bool sampling = false;
    while (!request->IsDone()) {
        if (transfer->bodyStarted.load(std::memory_order_acquire)) {
            const int64_t current = m_currentLength.load(std::memory_order_acquire);
            const int64_t total = m_fileLength.load(std::memory_order_acquire);
            const double now = Platform::Time::RealtimeSinceStartup();
            // The first look only sets the starting point, so bytes resumed from disk do not
            // appear as speed.
            if (!sampling) {
                sampling = true;
                sampleTime = now;
                sampleBytes = current;
            } else if (now - sampleTime >= SPEED_SAMPLE_SECONDS) {
                // Divided by the time that really passed, which is at least one sample interval: 3
                // MiB in 1.5 s is shown as "2M/S". Between samples the last value stays on screen.
                speed = int64_t(double(current - sampleBytes) / (now - sampleTime));
                sampleTime = now;
                sampleBytes = current;
            }
            if (SceneLoading* loading = Loading()) {
                // Multiplied before dividing, so 45 of 200 bytes gives 22 and not 0. With an
                // unknown length the percentage stays 0, and the larger of total and current shown
                // below is the received amount.
                const int64_t percent = total > 0 ? current * 100 / total : 0;
                loading->DownloadProgress(float(percent), TransByteLen(current), TransByteLen(std::max<int64_t>(total, current)),
                    TransByteLen(speed) + "/S");
            }
        }
        co_await Platform::Wait::NextFrame();
        // Checked after every wait, because a new StartCheck may have run meanwhile; its transfer
        // and counters are not this routine's to touch.
        if (Stale(generation))
            co_return;
    }
    // Only this routine's own request is cleared; the member could already refer to another one.
    if (m_request == request)
        m_request.reset();

    const Platform::WebResult result = request->Result();
    const bool started = transfer->bodyStarted.load(std::memory_order_acquire);
    const int64_t current = m_currentLength.load();
    const int64_t total = m_fileLength.load();
    // 416 says that no bytes lie beyond the range asked for: the file was fully downloaded in an
    // earlier run that ended before unpacking. The existing > 0 condition ensures that a range was
    // really sent. The routine then goes on to unpack the file.
    const bool rangeDone = result == Platform::WebResult::HttpError && request->StatusCode() == 416 && existing > 0;
    if (rangeDone) {
        Log().Info("UpdateManager.DownloadFile() - \"{0}\" is complete already (416 for bytes from {1}).", strCacheFile, existing);
    } else if (result != Platform::WebResult::Ok && !started) {
        // Not one body block was reported. The cache file is dropped, and version 0 makes the next
        // check choose the full package, so a difference package the server does not have is not
        // asked for again.
        fs::remove(strCacheFile, ec);
        Log().Error("UpdateManager.DownloadFile() - {0} failed: {1} ({2})", url, Platform::WebResultName(result), request->Error());
        Model().resVersion(0);
        ShowRetry(Basalt::GameStrings::Format(UPDATE_RES_ERROR, strCacheFile));
        co_return;
    } else if (result != Platform::WebResult::Ok || (total > 0 && current < total)) {
        // Also reached by a transfer that reports success but fell short, say 700 of 1000 bytes. A
        // length of -1 cannot show that, so there the result alone decides. The resource version
        // stays, which leads the next check to the same file.
        Log().Error("UpdateManager.DownloadFile() - {0} ended after {1} of {2} bytes: {3} ({4}); \"{5}\" is kept to resume.", url,
            current, total, Platform::WebResultName(result), request->Error(), strCacheFile);
        ShowRetry(Basalt::GameStrings::Format(UPDATE_RES_ERROR, strCacheFile));
        co_return;
    }

    const std::string tmp = TempFolder();
    bool removed = false;
    // Leftovers of an interrupted install must go first: IncrementalUpdate installs every file it
    // finds directly in this folder and would take them for part of the new package.
    co_await RemovePath(tmp, removed);
    if (Stale(generation))
        co_return;
    if (removed)
        fs::create_directories(tmp, ec);
    if (!removed || !fs::is_directory(tmp, ec)) {
        Log().Error("UpdateManager.DownloadFile() - The temporary folder \"{0}\" cannot be made empty.", tmp);
        ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, -1));
        co_return;
    }
    co_await UnZip(strCacheFile, tmp, std::string(), true);
    if (Stale(generation))
        co_return;
    // UnZip clears the flag at its start and IncrementalUpdate sets it at its very end, so it
    // stands for unpacking and installing together. When it is false, the hand-over does not
    // happen.
    if (m_isZipOk)
        UpdateComplete();
}

Platform::Routine UpdateManager::RemovePath(std::string path, bool& ok)
{
    ok = false;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // A path that is not there counts as removed. One that could not be examined does not.
        ok = !ec;
        co_return;
    }
    // A path left by an interrupted install can hold thousands of files, and freeing a package
    // of a few hundred MiB takes the file system longer than a frame.
    auto job = std::async(std::launch::async, [path] {
        std::error_code removeError;
        fs::remove_all(path, removeError);
        return removeError;
    });
    // The future must outlive its worker. If the routine is destroyed during this wait, the
    // destructor of a std::async future blocks until the worker has finished.
    co_await Platform::Wait::Until([&job] { return Ready(job); });
    if (const std::error_code removeError = job.get()) {
        Log().Error("UpdateManager - Deleting \"{0}\" failed: {1}", path, removeError.message());
        co_return;
    }
    ok = true;
}

// ------------------------------------------------------------------ unpacking

Platform::Routine UpdateManager::UnZip(std::string zipFile, std::string targetDirectory, std::string password, bool overWrite)
{
    const uint64_t generation = m_generation;
    std::replace(targetDirectory.begin(), targetDirectory.end(), '\\', '/');
    // Target paths are built below by plain joining, so the folder has to end in a slash.
    if (targetDirectory.empty() || targetDirectory.back() != '/')
        targetDirectory += '/';
    m_isZipOk = false;

    Platform::ZipReader reader;
    // A count of -1 marks a package that cannot be used, with the reason in problem. Every check
    // up to the extraction lowers the count to -1 on failure, and one place below handles them
    // all.
    int count = -1;
    std::string problem;
    if (!password.empty()) {
        problem = "encrypted packages are not supported";
    } else {
        try {
            count = Basalt::FileUtils::GetZippedFileCount(zipFile);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        if (count >= 0 && reader.Open(zipFile) != Platform::ZipResult::Ok) {
            problem = reader.ErrorText();
            count = -1;
        }
    }
    std::vector<std::pair<Platform::ZipEntry, std::string>> entries;
    // All entries are examined before the first byte is written, so a single unacceptable name
    // rejects the package while the target is still empty.
    for (int64_t i = 0; count >= 0 && i < count; ++i) {
        Platform::ZipEntry entry;
        if (reader.Entry(uint64_t(i), entry) != Platform::ZipResult::Ok) {
            problem = reader.ErrorText();
            count = -1;
            break;
        }
        std::optional<std::string> relative = Platform::NormaliseEntryName(entry.name);
        // A symbolic link is refused even under a harmless name, because a later entry could be
        // written through it to a place outside the folder.
        if (!relative || entry.isSymlink) {
            problem = "the entry \"" + entry.name + "\" would leave \"" + targetDirectory + "\"";
            count = -1;
            break;
        }
        entries.emplace_back(std::move(entry), std::move(*relative));
    }
    std::error_code ec;
    if (count == -1) {
        reader.Close();
        // The package has to go. Otherwise the next attempt would try to resume it, be told that
        // it is complete, and unpack the same broken file again.
        fs::remove(zipFile, ec);
        Log().Error("UpdateManager.UnZip() - \"{0}\" cannot be unpacked: {1}", zipFile, problem);
        ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, count));
        co_return;
    }

    std::vector<char> buffer(UNZIP_CHUNK_BYTES);
    int64_t done = 0;
    for (const auto& planned : entries) {
        const Platform::ZipEntry& entry = planned.first;
        const std::string& relative = planned.second;
        std::string directory;
        std::string file;
        // "a/b/c.bin" splits into the folder "a/b/" and the file "c.bin"; a plain "c.bin" has an
        // empty folder part. For a directory entry the file name stays empty, which skips the
        // extraction and creates just the folder.
        if (entry.isDirectory) {
            directory = relative + "/";
        } else {
            const size_t slash = relative.rfind('/');
            directory = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
            file = relative.substr(slash == std::string::npos ? 0 : slash + 1);
        }
        fs::create_directories(targetDirectory + directory, ec);
        const std::string path = targetDirectory + relative;
        if (!file.empty() && (overWrite || !fs::exists(path, ec))) {
            const std::string part = path + ".part";
            // The pointer closes the file on the early ends of the routine, such as a stale return
            // in the middle of an entry.
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(part.c_str(), "wb"), &std::fclose);
            Platform::ZipResult read = reader.OpenEntry(entry.index);
            if (!out) {
                problem = "cannot write \"" + part + "\"";
            } else {
                size_t got = 0;
                auto sliceStart = Clock::now();
                // An Ok result with zero bytes marks the end of the entry; any other result ends
                // the loop as an error.
                while (read == Platform::ZipResult::Ok && (read = reader.ReadChunk(buffer.data(), buffer.size(), got)) == Platform::ZipResult::Ok
                    && got > 0) {
                    if (std::fwrite(buffer.data(), 1, got, out.get()) != got) {
                        problem = "cannot write \"" + part + "\"";
                        break;
                    }
                    // A large entry gives the frame back whenever its time slice is used up, so
                    // the screen keeps moving. The slice starts afresh after the wait, because the
                    // time spent waiting is not work.
                    if (std::chrono::duration<double>(Clock::now() - sliceStart).count() >= FRAME_WORK_BUDGET_SECONDS) {
                        co_await Platform::Wait::NextFrame();
                        if (Stale(generation))
                            co_return;
                        sliceStart = Clock::now();
                    }
                }
                // After a failed write the last read was still Ok, so the write's message
                // survives. A read error supplies its own.
                if (read != Platform::ZipResult::Ok)
                    problem = reader.ErrorText();
                // Released first, so the pointer does not close the file a second time. Closing
                // flushes the last bytes, and a full disk may show only here.
                if (std::fclose(out.release()) != 0 && problem.empty())
                    problem = "cannot write \"" + part + "\"";
            }
            if (problem.empty()) {
                // The final name appears only once the entry is complete; a failure or
                // interruption before this leaves nothing but the ".part" file.
                if (std::optional<std::string> moved = MoveReplacing(part, path))
                    problem = *moved;
            }
            if (!problem.empty()) {
                fs::remove(part, ec);
                reader.Close();
                fs::remove(zipFile, ec);
                Log().Error("UpdateManager.UnZip() - \"{0}\" cannot be unpacked at \"{1}\": {2}", zipFile, entry.name, problem);
                ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, -1));
                co_return;
            }
        }
        // Directories count as well, which matches the total, so the bar ends at the full count.
        ++done;
        if (SceneLoading* loading = Loading())
            loading->UnzipProgress(done, count);
        co_await Platform::Wait::NextFrame();
        if (Stale(generation))
            co_return;
    }
    // Closed before the package is deleted. Everything needed is unpacked by now, so the result of
    // the deletion is not consulted.
    reader.Close();
    bool removed = false;
    co_await RemovePath(zipFile, removed);
    if (Stale(generation))
        co_return;
    co_await IncrementalUpdate(targetDirectory);
}

// ------------------------------------------------------------------ installing

Platform::Routine UpdateManager::HashFile(std::string path, std::optional<std::string>& md5)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    // Small files are hashed in this frame, without a thread and a frame's wait. A file whose size
    // cannot be read takes the same path and leaves the outcome to MD5File.
    if (ec || size <= uintmax_t(INLINE_HASH_BYTES)) {
        md5 = Basalt::CryptoUtils::MD5File(path);
        co_return;
    }
    auto job = std::async(std::launch::async, [path] { return Basalt::CryptoUtils::MD5File(path); });
    co_await Platform::Wait::Until([&job] { return Ready(job); });
    md5 = job.get();
}

Platform::Routine UpdateManager::FetchAndVerify(std::string url, std::string target, std::string md5, bool& ok)
{
    // Stays false on every early return, so the caller needs only this one flag. The failing step
    // has already shown its dialog, and the caller must not show another.
    ok = false;
    m_isDownloadBundleFileOK = false;
    co_await DownloadBundleFile(url, target);
    if (!m_isDownloadBundleFileOK)
        co_return;
    std::optional<std::string> fetched;
    co_await HashFile(target, fetched);
    if (!fetched || Lower(*fetched) != Lower(md5)) {
        // The server's own copy does not match its list: installing it would record a version
        // whose files are not what the list says.
        Log().Error(MD5_MISMATCH, target);
        std::error_code ec;
        // Left in place, the wrong file would be taken for an installed base by the next run.
        fs::remove(target, ec);
        ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, MD5_CHECK));
        co_return;
    }
    ok = true;
}

Platform::Routine UpdateManager::IncrementalUpdate(std::string tmpPath)
{
    const uint64_t generation = m_generation;
    const std::string tmp = WithoutTrailingSlashes(tmpPath);
    std::error_code ec;
    if (!fs::is_directory(tmp, ec))
        co_return;

    std::vector<MD5Item> allMD5Items;
    const std::string listPath = tmp + "/" + std::string(MD5_FILE_NAME);
    // The list is optional. A package without one is installed all the same, but no patched file
    // is then compared with a checksum.
    if (IsFile(listPath)) {
        std::string error;
        std::optional<std::vector<MD5Item>> read = ReadMD5List(listPath, error);
        if (!read) {
            // Without its list the package's patched files could not be verified.
            Log().Error("UpdateManager.IncrementalUpdate() - {0}", error);
            FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, error), true);
            co_return;
        }
        allMD5Items = std::move(*read);
        Log().Info(MD5_COUNT, int64_t(allMD5Items.size()));
    }

    std::vector<std::string> files;
    // The names are collected before anything is installed, because the loop below moves files out
    // of this folder and writes patch results into it. Subfolders are not entered.
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path().generic_string());
    const int64_t total = int64_t(files.size());

    const std::string platform = Basalt::FileUtils::PlatformName();
    const std::string resURL = m_info ? WithoutTrailingSlashes(m_info->resURL) : std::string();
    const int32_t resVer = m_info ? m_info->resVer : 0;
    int64_t done = 0;
    for (const std::string& path : files) {
        if (IsFile(path)) {
            const fs::path asPath(path);
            const std::string name = asPath.filename().generic_string();
            const std::string ext = asPath.extension().generic_string();
            if (!m_hasUpdateAssembly && (Lower(RemoveAll(name, ext)) == "assembly" || name == "assembly.bundle"))
                m_hasUpdateAssembly = true;
            fs::create_directories(Basalt::FileUtils::CachedFilePath(platform), ec);

            if (!EqualsIgnoreCase(ext, PATCH_EXTENSION)) {
                // The configuration files go to the root of the cache, where they do not depend on
                // the platform; other files go into the platform's folder. Moving replaces what
                // was installed there.
                const std::string destination
                    = Basalt::FileUtils::CachedFilePath(IsConfigFile(name) ? name : platform + "/" + name);
                if (std::optional<std::string> failed = MoveReplacing(path, destination)) {
                    Log().Error("UpdateManager.IncrementalUpdate() - Installing {0} failed: {1}", name, *failed);
                    FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, *failed), false);
                    co_return;
                }
            } else {
                // For "ui.bundle" followed by the patch extension, the base is "ui.bundle": the
                // name of the file to be patched and the one the checksum list uses.
                const std::string base = RemoveAll(name, ext);
                const std::string target = Basalt::FileUtils::CachedFilePath(platform + "/" + base);
                const std::string checkName = fs::path(target).filename().generic_string();
                const MD5Item* item = FindItem(allMD5Items, checkName);

                // A patch fits one old content only, so it must not be applied to a file that
                // already has the new one. A matching checksum shows that nothing is left to do.
                if (item && IsFile(target)) {
                    std::optional<std::string> installed;
                    co_await HashFile(target, installed);
                    if (Stale(generation))
                        co_return;
                    if (installed && Lower(*installed) == Lower(item->MD5))
                        continue; // patched before (an earlier, interrupted run)
                }
                if (!IsFile(target)) {
                    // Nothing newer is in the cache, so the copy shipped with the application is
                    // the patch's base. It is placed at the target first, since the patch reads
                    // its old content from there.
                    const std::string url = Basalt::FileUtils::GetFileUrl(platform + "/" + base);
                    auto job = std::async(std::launch::async, [url, target] { return FetchShippedCopy(url, target); });
                    co_await Platform::Wait::Until([&job] { return Ready(job); });
                    if (Stale(generation))
                        co_return;
                    // Only a warning, because the test that follows decides: what counts is
                    // whether the base file is there.
                    if (std::optional<std::string> failed = job.get())
                        Log().Warning(std::string(LOAD_WWW_ERROR) + *failed);
                    if (!IsFile(target)) {
                        Log().Error(PATCH_BASE_MISSING, name);
                        FailInstall(Basalt::SafeFormat(PATCH_BASE_MISSING, name), true);
                        co_return;
                    }
                }

                // The result is built in the temporary folder, so an unsuccessful patch leaves the
                // installed file as it was until the move below.
                const std::string patched = tmp + "/" + checkName;
                auto job = std::async(std::launch::async, [target, patched, path] { return Platform::bspath(target, patched, path); });
                co_await Platform::Wait::Until([&job] { return Ready(job); });
                if (Stale(generation))
                    co_return;
                std::string patchError;
                // An exception thrown on the worker comes out of get() here. A patch that fails
                // without throwing is reported by a non-empty text instead, so both have to be
                // handled.
                try {
                    patchError = job.get();
                } catch (const std::exception& e) {
                    Log().Error(PATCH_RAISED, name);
                    FailInstall(Basalt::GameStrings::Format(PATCH_RAISED, name + ":\r\n" + e.what()), true);
                    co_return;
                }
                if (!patchError.empty()) {
                    Log().Error(PATCH_ERROR_LINE);
                    Log().Error(patchError);
                    FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, patchError), true);
                    co_return;
                }
                if (std::optional<std::string> failed = MoveReplacing(patched, target)) {
                    Log().Error("UpdateManager.IncrementalUpdate() - Installing {0} failed: {1}", name, *failed);
                    FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, *failed), false);
                    co_return;
                }
                co_await Platform::Wait::NextFrame();
                if (Stale(generation))
                    co_return;

                if (item && IsFile(target)) {
                    std::optional<std::string> result;
                    co_await HashFile(target, result);
                    if (Stale(generation))
                        co_return;
                    // The patch ran through but gave another content, for instance because the
                    // base was not the one it was made for. The whole file is then fetched: for
                    // version 12 and "ui.bundle", from "12/ui.bundle" below the resource address.
                    if (!result || Lower(*result) != Lower(item->MD5)) {
                        Log().Error(MD5_MISMATCH, target);
                        fs::remove(target, ec);
                        bool fetched = false;
                        co_await FetchAndVerify(Basalt::SafeFormat("{0}/{1}/{2}", resURL, std::to_string(resVer), checkName),
                            target, item->MD5, fetched);
                        // The failed fetch has shown its dialog. Returning here leaves the
                        // resource version and m_isZipOk as they are, so the package does not
                        // count as installed.
                        if (Stale(generation) || !fetched)
                            co_return;
                    }
                }
                Log().Info(PATCH_SUCCESS, name);
            }
        }
        ++done;
        if (SceneLoading* loading = Loading())
            loading->IncrementalProgress(done, total);
        co_await Platform::Wait::NextFrame();
        if (Stale(generation))
            co_return;
    }

    // What was installed reaches the disk before the version that vouches for it is recorded,
    // so not even a power cut can leave a recorded version over files that never arrived. It
    // also keeps the store's own flush below short: on a file system with hundreds of MiB still
    // in flight that flush would otherwise wait for all of it, in the frame.
    const std::string cache = Basalt::FileUtils::CachedFileFolder();
    auto flush = std::async(std::launch::async, [cache] { return FlushFileSystem(cache); });
    co_await Platform::Wait::Until([&flush] { return Ready(flush); });
    if (Stale(generation))
        co_return;
    if (std::optional<std::string> failed = flush.get())
        Log().Warning("UpdateManager.IncrementalUpdate() - Flushing \"{0}\" failed: {1}", cache, *failed);
    // Recorded only after the last file is in place. An interruption before this leaves the old
    // version, and the next check offers the same package again.
    Model().resVersion(resVer);
    m_isZipOk = true;
    bool removed = false;
    // The install has succeeded already, so a folder that cannot be deleted changes nothing;
    // DownloadFile empties it before the next unpacking.
    co_await RemovePath(tmp, removed);
}

Platform::Routine UpdateManager::DownloadBundleFile(std::string url, std::string strFilePath)
{
    // Downloaded beside the target and moved over it only on success, so a broken transfer does
    // not leave a partial file under the final name.
    const std::string part = strFilePath + ".part";
    std::error_code ec;
    fs::create_directories(fs::path(strFilePath).parent_path(), ec);
    Platform::WebRequestDesc desc;
    desc.url = url;
    desc.timeoutSeconds = BUNDLE_FILE_TIMEOUT_SECONDS;
    desc.maxRedirects = MAX_REDIRECTS;
    desc.caBundleFile = NetWorkUtils::CaBundleFile();
    desc.outputFile = part;
    std::shared_ptr<Platform::WebRequest> request = Platform::WebRequest::Send(std::move(desc));
    co_await request;
    std::optional<std::string> failed;
    if (!request->IsOk())
        failed = std::string(Platform::WebResultName(request->Result())) + " " + request->Error();
    else
        failed = MoveReplacing(part, strFilePath);
    if (failed) {
        // Covers both failures, the transfer and the move, so no partial file remains in the
        // installed folder.
        fs::remove(part, ec);
        Log().Error(FETCH_FAILED, url);
        Log().Error("UpdateManager.DownloadBundleFile() - {0}", *failed);
        ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, MD5_CHECK));
        co_return;
    }
    // The only place that sets the flag to true. A caller has to clear it beforehand, as
    // FetchAndVerify does, or an earlier success would hide this call's failure.
    m_isDownloadBundleFileOK = true;
}

} // namespace Morrow
