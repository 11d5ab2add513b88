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
#include "launcher/UpdateManagerWork.h"
#include "platform/Application.h"
#include "platform/Preferences.h"
#include "platform/Time.h"
#include "platform/patch/PatchTools.h"
#include "platform/web/WebRequest.h"
#include "platform/zip/ZipArchive.h"
#include "platform/zip/ZipEntryName.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <deque>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Morrow {

// What the transfer thread needs besides our two counters. Everything but the atomics is fixed
// before the request is sent, or written on the transfer thread before the request is done and
// read on the main thread only after.
struct UpdateManager::Transfer {
    std::atomic<bool> responded { false };
    int64_t offset = 0;
    std::string cacheFolder;      // whose file system must hold the package
    std::string validatorPath;    // where the response's validator is kept for a resume
    int64_t announced = -1;       // the package's size after resDesc (its lower end), -1 unknown
    int64_t announcedUpper = -1;  // and the upper end of that figure
    int64_t limit = UpdateManager::MAX_PACKAGE_BYTES; // the file may not grow past this
    bool overrun = false;         // the body ran past `limit`
    int64_t neededBytes = -1;     // the response did not fit: what it needed and what was free
    int64_t freeBytes = -1;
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
        fs::remove_all(to, removeError);
        ec.clear();
        fs::rename(from, to, ec);
        if (!ec)
            return std::nullopt;
    }
    if (ec == std::errc::cross_device_link) {
        const std::string part = Platform::UnpackingName(to);
        std::error_code copyError;
        fs::copy_file(from, part, fs::copy_options::overwrite_existing, copyError);
        if (!copyError)
            fs::rename(part, to, copyError);
        if (!copyError) {
            fs::remove(from, copyError);
            return std::nullopt;
        }
        fs::remove(part, copyError);
    }
    return "\"" + from + "\" -> \"" + to + "\": " + ec.message();
}

// Writes bytes to `path` through its unpacking name and a rename.
std::optional<std::string> WriteReplacing(const std::string& path, std::string_view bytes)
{
    const std::string part = Platform::UnpackingName(path);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(part, ec);
            return "cannot write \"" + part + "\"";
        }
    }
    return MoveReplacing(part, path);
}

std::optional<std::vector<MD5Item>> ReadMD5List(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read \"" + path + "\"";
        return std::nullopt;
    }
    const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        error = "\"" + path + "\" is not a JSON array";
        return std::nullopt;
    }
    std::vector<MD5Item> items;
    for (const nlohmann::json& element : list) {
        const auto file = element.is_object() ? element.find("file") : element.end();
        const auto md5 = element.is_object() ? element.find("MD5") : element.end();
        if (!element.is_object() || file == element.end() || md5 == element.end() || !file->is_string() || !md5->is_string()) {
            // Named by its kind: printing a nested element recurses as deep as it nests.
            error = "\"" + path + "\" holds an element that is not {\"file\": text, \"MD5\": text}: a JSON "
                + element.type_name();
            return std::nullopt;
        }
        int64_t size = -1;
        if (const auto given = element.find("size"); given != element.end() && given->is_number_unsigned())
            size = int64_t(std::min<uint64_t>(given->get<uint64_t>(), uint64_t(UpdateManager::MAX_PACKAGE_BYTES) * 16));
        items.push_back({ file->get<std::string>(), md5->get<std::string>(), size });
    }
    return items;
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


bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Free bytes of the file system that holds `folder` (or its nearest existing parent); -1 unknown.
int64_t FreeBytes(std::string folder)
{
    std::error_code ec;
    while (!folder.empty() && !fs::exists(folder, ec))
        folder = fs::path(folder).parent_path().generic_string();
    struct statvfs st {};
    if (folder.empty() || ::statvfs(folder.c_str(), &st) != 0)
        return -1;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

// A size as TransByteLen writes it ("30K", "1M", "512B"): its lower and upper end (a whole unit
// is shown, so "30K" is 30 KiB up to just below 31 KiB); none when the text is not one.
std::optional<std::pair<int64_t, int64_t>> ParseShortSize(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    if (digits == 0 || digits > 12 || digits + 1 != text.size())
        return std::nullopt;
    int64_t unit = 0;
    switch (std::toupper(static_cast<unsigned char>(text.back()))) {
    case 'B': unit = 1; break;
    case 'K': unit = int64_t(1) << 10; break;
    case 'M': unit = int64_t(1) << 20; break;
    case 'G': unit = int64_t(1) << 30; break;
    default: return std::nullopt;
    }
    const int64_t n = std::stoll(std::string(text.substr(0, digits)));
    return std::make_pair(n * unit, (n + 1) * unit - 1);
}

// An address the launcher may fetch packages from: http: or https:, no fragment.
bool IsWebAddress(std::string_view url)
{
    return (StartsWithIgnoreCase(url, "http://") || StartsWithIgnoreCase(url, "https://"))
        && url.find('#') == std::string_view::npos
        && std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The complete length in "bytes 100-999/1000" or "bytes */1000"; none for "*" or nonsense.
std::optional<int64_t> ContentRangeTotal(std::string_view value)
{
    const size_t slash = value.rfind('/');
    if (slash == std::string_view::npos || slash + 1 >= value.size())
        return std::nullopt;
    int64_t total = 0;
    const std::string_view digits = value.substr(slash + 1);
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || total > (int64_t(1) << 50))
            return std::nullopt;
        total = total * 10 + (c - '0');
    }
    return total;
}

std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text);
    return in || in.eof() ? text : std::string();
}

// A partial package of another version than the one fetched now: "<n>.zip" or "<n>-<m>.zip".
bool IsPackageName(const std::string& name)
{
    if (!name.ends_with(".zip"))
        return false;
    const std::string stem = name.substr(0, name.size() - 4);
    const size_t dash = stem.find('-');
    auto number = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    if (dash == std::string::npos)
        return number(stem);
    return number(std::string_view(stem).substr(0, dash)) && number(std::string_view(stem).substr(dash + 1));
}

} // namespace

std::optional<std::vector<MD5Item>> MD5Item::ReadList(const std::string& path, std::string& error)
{
    return ReadMD5List(path, error);
}

UpdateManager::UpdateManager() = default;

UpdateManager::~UpdateManager() = default;

void UpdateManager::OnCreate() { Instance = this; }

void UpdateManager::OnDestroy()
{
    StopTransfer();
    ReleaseLock();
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
    if (!TakeLock()) {
        const std::string text = Basalt::GameStrings::Get(UPDATE_IN_USE);
        Log().Warning("UpdateManager.StartCheck() - Another launcher is updating this installation; waiting for it.");
        ShowRetry(text);
        StartRoutine(WaitForLock(m_generation));
        return;
    }
    StartCheckLocked();
}

bool UpdateManager::TakeLock()
{
    if (m_lockFd >= 0)
        return true;
    const std::string path = Basalt::FileUtils::PersistentDataPath() + "/" + std::string(LOCK_FILE_NAME);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Without a lock file nothing of the persistent folder can be written either: the
        // update fails on its own, with its own dialog.
        Log().Warning("UpdateManager - The lock \"{0}\" cannot be opened: {1}", path, std::string(std::strerror(errno)));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    // Another launcher may have installed and recorded a version since this one read the store.
    // What this launcher still writes must be on the disk before the store is read from it.
    m_saves.reset();
    Platform::Preferences::Reload();
    Model().m_curResVersion = 0;
    return true;
}

void UpdateManager::SaveOnWorker(const std::function<void()>& change)
{
    const bool writeThrough = Platform::Preferences::AutoSave();
    const std::string before = writeThrough ? Platform::Preferences::TakeSnapshot().text : std::string();
    Platform::Preferences::SetAutoSave(false);
    change();
    Platform::Preferences::SetAutoSave(writeThrough);
    if (!writeThrough)
        return;
    Platform::Preferences::Snapshot snapshot = Platform::Preferences::TakeSnapshot();
    if (snapshot.text == before)
        return;
    if (!m_saves)
        m_saves = std::make_unique<WorkBatch>(Workers());
    // Written even when the batch is left early (its end waits for it): the value is taken.
    m_saves->Post([snapshot = std::move(snapshot)](int, const std::atomic<bool>&) { Platform::Preferences::Write(snapshot); });
}

void UpdateManager::ReleaseLock()
{
    if (m_lockFd < 0)
        return;
    ::flock(m_lockFd, LOCK_UN);
    ::close(m_lockFd);
    m_lockFd = -1;
}

Platform::Routine UpdateManager::WaitForLock(uint64_t generation)
{
    for (;;) {
        co_await Platform::Wait::RealSeconds(float(LOCK_RETRY_SECONDS));
        if (Stale(generation))
            co_return;
        if (TakeLock())
            break;
    }
    if (SceneLoading* loading = Loading(); loading && loading->m_confirmBox)
        loading->m_confirmBox->Visible(false);
    Log().Info("UpdateManager - The installation is free again; the check goes on.");
    StartCheckLocked();
}

void UpdateManager::StartCheckLocked()
{
    PlatformModel& model = Model();
    if (!model.isSmallPackage) {
        const std::string key(STR_VERSION);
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
            SaveOnWorker([&] { Platform::Preferences::SetString(key, model.version); });
        }
    }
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
    std::string mac;
    // A first start makes the identifier and stores it.
    SaveOnWorker([&] { mac = model.deviceUniqueIdentifier(); });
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
    // The installation is as this launcher leaves it; another may check it now.
    ReleaseLock();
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

void UpdateManager::ShowNoSpace(int64_t needed, int64_t free)
{
    Log().Error("UpdateManager - Not enough free space in \"{0}\": {1} bytes needed, {2} free.",
        Basalt::FileUtils::CachedFileFolder(), needed, free);
    ShowRetry(Basalt::GameStrings::Format(UPDATE_NO_SPACE, TransByteLen(std::max<int64_t>(needed, 0)),
        TransByteLen(std::max<int64_t>(free, 0))));
}

void UpdateManager::DownLoadRes()
{
    if (!m_info) {
        Log().Error("UpdateManager.DownLoadRes() - No version reply yet; nothing to download.");
        return;
    }
    const int32_t old = Model().resVersion();
    const std::string resURL = WithoutTrailingSlashes(m_info->resURL);
    const std::string resVer = std::to_string(m_info->resVer);
    if (!IsWebAddress(resURL)) {
        // The address is the server's word: only a web server may hand out packages.
        Log().Error("UpdateManager.DownLoadRes() - The resource address \"{0}\" is not an http: or https: address "
                    "without a fragment; nothing is fetched from it.",
            resURL);
        ShowRetry(Basalt::GameStrings::Format(UPDATE_RES_ERROR, resURL));
        return;
    }
    std::string url;
    std::string local;
    if (old == 0) {
        url = resURL + "/" + resVer + ".zip";
        local = resVer + ".zip";
    } else {
        url = resURL + "/" + resVer + "/" + std::to_string(old) + ".zip";
        local = std::to_string(old) + "-" + resVer + ".zip";
    }
    // A partial package of a version no longer fetched would stay on the disk for ever.
    std::error_code ec;
    const std::string cache = Basalt::FileUtils::CachedFileFolder();
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().generic_string();
        const bool validator = name.ends_with(VALIDATOR_SUFFIX);
        if (validator)
            name.resize(name.size() - VALIDATOR_SUFFIX.size());
        if (name == local || !IsPackageName(name) || !(validator || it->is_regular_file(ec)))
            continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
        Log().Info("UpdateManager.DownLoadRes() - The stale partial package \"{0}\" was removed.", it->path().generic_string());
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

std::string UpdateManager::OnTransferResponse(Transfer& transfer, const Platform::WebResponseInfo& response)
{
    if (response.status >= 300)
        return {}; // an error answer is judged once it is complete
    // A server that ignored the range sends the whole body, which the web layer writes from the
    // file's start: the count starts again at 0.
    const int64_t base = response.rangeHonoured ? transfer.offset : 0;
    int64_t total = -1;
    if (response.status == 206)
        if (const std::optional<std::string> range = response.Header("Content-Range"))
            total = ContentRangeTotal(*range).value_or(-1);
    if (total < 0 && response.contentLength >= 0 && (response.contentLength > 0 || base == 0))
        total = base + response.contentLength;
    m_fileLength.store(total > 0 ? total : -1, std::memory_order_release);
    m_currentLength.store(base, std::memory_order_release);
    transfer.responded.store(true, std::memory_order_release);

    // The validator that a resume of this file must name.
    std::string validator;
    if (const std::optional<std::string> etag = response.Header("ETag"); etag && !etag->empty() && !etag->starts_with("W/"))
        validator = *etag;
    else if (const std::optional<std::string> modified = response.Header("Last-Modified"))
        validator = *modified;
    std::error_code ec;
    if (validator.empty() || validator.find_first_of("\r\n") != std::string::npos) {
        fs::remove(transfer.validatorPath, ec);
    } else if (!response.rangeHonoured || !IsFile(transfer.validatorPath)) {
        std::ofstream(transfer.validatorPath, std::ios::binary | std::ios::trunc) << validator << '\n';
    }

    transfer.limit = total > 0 ? total : (transfer.announcedUpper > 0 ? transfer.announcedUpper : MAX_PACKAGE_BYTES);
    const int64_t size = total > 0 ? total : std::max<int64_t>(transfer.announced, 0);
    // The rest of the package, and the same again for its unpacked files.
    const int64_t needed = std::max<int64_t>(size - base, 0) + size;
    const int64_t free = FreeBytes(transfer.cacheFolder);
    if (total > MAX_PACKAGE_BYTES || (free >= 0 && free < needed)) {
        transfer.neededBytes = needed;
        transfer.freeBytes = free;
        return "the package of " + std::to_string(size) + " bytes does not fit: " + std::to_string(needed)
            + " bytes needed, " + std::to_string(free) + " free";
    }
    return {};
}

void UpdateManager::OnTransferData(Transfer& transfer, size_t bytes)
{
    const int64_t current = m_currentLength.fetch_add(int64_t(bytes), std::memory_order_acq_rel) + int64_t(bytes);
    if (current > transfer.limit) {
        transfer.overrun = true;
        throw std::runtime_error("the body runs past the " + std::to_string(transfer.limit) + " bytes announced for it");
    }
}

Platform::Routine UpdateManager::DownloadFile(std::string url, std::string strCacheFile)
{
    const uint64_t generation = m_generation;
    std::error_code ec;
    fs::create_directories(fs::path(strCacheFile).parent_path(), ec);
    const std::string validatorPath = strCacheFile + std::string(VALIDATOR_SUFFIX);

    Platform::WebRequestDesc desc;
    desc.url = url;
    if (StartsWithIgnoreCase(url, "https"))
        desc.httpVersion = Platform::WebHttpVersion::Http10;
    desc.caBundleFile = NetWorkUtils::CaBundleFile();
    desc.connectTimeoutSeconds = NetWorkUtils::ConnectTimeout();
    desc.stallTimeoutSeconds = NetWorkUtils::StallTimeout();
    desc.maxRedirects = MAX_REDIRECTS;
    desc.outputFile = strCacheFile;
    desc.maxFileBytes = MAX_PACKAGE_BYTES;

    int64_t existing = 0;
    if (IsFile(strCacheFile)) {
        existing = int64_t(fs::file_size(strCacheFile, ec));
        if (ec)
            existing = 0;
    } else {
        std::ofstream(strCacheFile, std::ios::binary).close();
    }
    if (existing > 0) {
        desc.rangeFrom = existing;
        desc.appendToFile = true;
        if (const std::string validator = ReadSmallFile(validatorPath); !validator.empty())
            desc.headers.push_back({ "If-Range", validator });
    } else {
        fs::remove(validatorPath, ec);
    }
    m_currentLength.store(existing);
    m_fileLength.store(0);

    auto transfer = std::make_shared<Transfer>();
    transfer->offset = existing;
    transfer->cacheFolder = Basalt::FileUtils::CachedFileFolder();
    transfer->validatorPath = validatorPath;
    if (m_info) {
        // The size the reply announced for this package (Part of the download question too).
        const std::string& resDesc = m_info->resDesc;
        const size_t bar = resDesc.find('|');
        const std::string text = Model().resVersion() != 0 && bar != std::string::npos ? resDesc.substr(bar + 1)
                                                                                        : resDesc.substr(0, bar);
        if (const auto size = ParseShortSize(text)) {
            transfer->announced = size->first;
            transfer->announcedUpper = size->second;
        }
    }
    {
        const int64_t size = std::max<int64_t>(transfer->announced, 0);
        const int64_t needed = std::max<int64_t>(size - existing, 0) + size;
        const int64_t free = FreeBytes(transfer->cacheFolder);
        if (free >= 0 && free < needed) {
            ShowNoSpace(needed, free);
            co_return;
        }
    }
    desc.onResponse = [this, transfer](const Platform::WebResponseInfo& response) { return OnTransferResponse(*transfer, response); };
    desc.onData = [this, transfer](std::string_view chunk) { OnTransferData(*transfer, chunk.size()); };
    Log().Info("UpdateManager.DownloadFile() - {0} -> \"{1}\" from byte {2}", url, strCacheFile, existing);
    std::shared_ptr<Platform::WebRequest> request = Platform::WebRequest::Send(std::move(desc));
    m_request = request;

    double sampleTime = 0;
    int64_t sampleBytes = 0;
    int64_t speed = 0;
    bool sampling = false;
    while (!request->IsDone()) {
        if (transfer->responded.load(std::memory_order_acquire)) {
            const int64_t current = m_currentLength.load(std::memory_order_acquire);
            const int64_t total = m_fileLength.load(std::memory_order_acquire);
            const double now = Platform::Time::RealtimeSinceStartup();
            if (!sampling) {
                sampling = true;
                sampleTime = now;
                sampleBytes = current;
            } else if (now - sampleTime >= SPEED_SAMPLE_SECONDS) {
                speed = int64_t(double(current - sampleBytes) / (now - sampleTime));
                sampleTime = now;
                sampleBytes = current;
            }
            if (SceneLoading* loading = Loading()) {
                if (total > 0) {
                    loading->DownloadProgress(float(current * 100 / total), TransByteLen(current),
                        TransByteLen(std::max<int64_t>(total, current)), TransByteLen(speed) + "/S");
                } else {
                    loading->DownloadProgressUnknownLength(TransByteLen(current), TransByteLen(speed) + "/S");
                }
            }
        }
        co_await Platform::Wait::NextFrame();
        if (Stale(generation))
            co_return;
    }
    if (m_request == request)
        m_request.reset();

    const Platform::WebResult result = request->Result();
    const int status = request->StatusCode();
    const int64_t current = m_currentLength.load();
    const int64_t total = m_fileLength.load();
    const std::string totalText = total > 0 ? std::to_string(total) + " bytes" : std::string("an unknown length");
    const auto forget = [&] {
        fs::remove(strCacheFile, ec);
        fs::remove(validatorPath, ec);
    };
    if (transfer->neededBytes >= 0 || transfer->overrun || result == Platform::WebResult::TooLarge
        || (result == Platform::WebResult::WriteError && IsDiskFull(request->SystemErrorCode()))) {
        // What was written stays for a resume once there is room (or once the server behaves).
        Log().Error("UpdateManager.DownloadFile() - {0} stopped after {1} of {2}: {3} ({4}); \"{5}\" is kept.", url,
            current, totalText, Platform::WebResultName(result), request->Error(), strCacheFile);
        const int64_t free = FreeBytes(transfer->cacheFolder);
        ShowNoSpace(transfer->neededBytes >= 0 ? transfer->neededBytes : std::max<int64_t>(current, total), free);
        co_return;
    }
    if (status == 416 && existing > 0) {
        // Decided on the status: how the error page itself ended says nothing about the file.
        const std::optional<std::string> range = request->ResponseHeader("Content-Range");
        const std::optional<int64_t> size = range ? ContentRangeTotal(*range) : std::nullopt;
        if (size && *size != existing) {
            forget();
            Log().Error("UpdateManager.DownloadFile() - {0} is {1} bytes on the server, but \"{2}\" holds {3}; it is deleted.",
                url, *size, strCacheFile, existing);
            ShowRetry(Basalt::GameStrings::Format(UPDATE_RES_ERROR, strCacheFile));
            co_return;
        }
        Log().Info("UpdateManager.DownloadFile() - \"{0}\" is complete already (416 for bytes from {1}).", strCacheFile, existing);
    } else if ((result == Platform::WebResult::HttpError && status >= 400) || result == Platform::WebResult::ConnectFailed
        || result == Platform::WebResult::ResolveFailed || result == Platform::WebResult::TlsError
        || result == Platform::WebResult::InvalidRequest || result == Platform::WebResult::SecurityError) {
        // A real answer that there is no such package here, or no server at all.
        forget();
        Log().Error("UpdateManager.DownloadFile() - {0} failed: {1} ({2})", url, Platform::WebResultName(result), request->Error());
        Model().resVersion(0);
        ShowRetry(Basalt::GameStrings::Format(UPDATE_RES_ERROR, strCacheFile));
        co_return;
    } else if (result != Platform::WebResult::Ok || (total > 0 && current < total)
        || (existing > 0 && request->RangeHonoured() && current == existing && total <= 0)) {
        Log().Error("UpdateManager.DownloadFile() - {0} ended after {1} of {2}: {3} ({4}); \"{5}\" is kept to resume.", url,
            current, totalText, Platform::WebResultName(result), request->Error(), strCacheFile);
        ShowRetry(Basalt::GameStrings::Format(UPDATE_RES_ERROR, strCacheFile));
        co_return;
    }

    // Forgetting the validator and making the temporary folder empty are unlinks and a folder
    // tree, which a busy disk's journal can hold up for longer than a frame: on a worker.
    const std::string tmp = TempFolder();
    struct Emptied {
        bool existed = false;
        std::error_code checkError;
        std::error_code removeError;
        bool folder = false;
    };
    auto emptied = std::make_shared<Emptied>();
    std::function<void()> empty = [validatorPath, tmp, emptied] {
        std::error_code ignored;
        fs::remove(validatorPath, ignored);
        emptied->existed = fs::exists(tmp, emptied->checkError);
        if (emptied->existed)
            fs::remove_all(tmp, emptied->removeError);
        const bool removed = emptied->existed ? !emptied->removeError : !emptied->checkError;
        if (removed)
            fs::create_directories(tmp, ignored);
        emptied->folder = removed && fs::is_directory(tmp, ignored);
    };
    co_await OnWorker(std::move(empty));
    if (Stale(generation))
        co_return;
    if (emptied->existed && emptied->removeError)
        Log().Error("UpdateManager - Deleting \"{0}\" failed: {1}", tmp, emptied->removeError.message());
    if (!emptied->folder) {
        Log().Error("UpdateManager.DownloadFile() - The temporary folder \"{0}\" cannot be made empty.", tmp);
        ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, -1));
        co_return;
    }
    co_await UnZip(strCacheFile, tmp, std::string(), true);
    if (Stale(generation))
        co_return;
    if (m_isZipOk)
        UpdateComplete();
}

Platform::Routine UpdateManager::RemovePath(std::string path, bool& ok)
{
    ok = false;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        ok = !ec;
        co_return;
    }
    // A path left by an interrupted install can hold thousands of files, and freeing a package
    // of a few hundred MiB takes the file system longer than a frame.
    auto removeError = std::make_shared<std::error_code>();
    // Named, not a temporary in the co_await: the compiler destroys such temporaries twice.
    std::function<void()> job = [path, removeError] { fs::remove_all(path, *removeError); };
    co_await OnWorker(std::move(job));
    if (*removeError) {
        Log().Error("UpdateManager - Deleting \"{0}\" failed: {1}", path, removeError->message());
        co_return;
    }
    ok = true;
}

Platform::Routine UpdateManager::OnWorker(std::function<void()> job)
{
    WorkBatch batch(Workers());
    batch.Post([job = std::move(job)](int, const std::atomic<bool>& cancel) {
        if (!cancel)
            job();
    });
    co_await Drained(batch);
}

Platform::Routine UpdateManager::Drained(const WorkBatch& batch)
{
    // Never waited for inside the frame: a worker may be a file system's flush away from done,
    // and leaving a batch with a job still running would wait for it.
    if (batch.Pending() > 0)
        co_await Platform::Wait::Until([&batch] { return batch.Pending() == 0; });
}

// ------------------------------------------------------------------ unpacking

namespace {

// For every item, the last earlier item that shares one of its keys (-1 for none): the two
// touch the same file, so the later one may start only once the earlier one is applied.
template <class Keys>
std::vector<int64_t> Predecessors(size_t count, const Keys& keysOf)
{
    std::vector<int64_t> after(count, -1);
    std::unordered_map<std::string, int64_t> last;
    for (size_t i = 0; i < count; ++i) {
        for (const std::string& key : keysOf(i)) {
            auto [at, fresh] = last.try_emplace(key, int64_t(i));
            if (!fresh && at->second != int64_t(i)) {
                after[i] = std::max(after[i], at->second);
                at->second = int64_t(i);
            }
        }
    }
    return after;
}

// What a worker learns of the package before anything is written.
struct UnzipPlan {
    int count = -1;
    std::string problem;
    std::vector<std::pair<Platform::ZipEntry, std::string>> entries; // with their normalised names
    int64_t needed = 0;                                               // bytes the entries unpack to
    std::vector<int64_t> after;                                       // Predecessors of the entries
};

UnzipPlan PlanUnzip(const std::string& zipFile, const std::string& password, const std::string& targetDirectory)
{
    UnzipPlan plan;
    if (!password.empty()) {
        plan.problem = "encrypted packages are not supported";
        return plan;
    }
    try {
        plan.count = Basalt::FileUtils::GetZippedFileCount(zipFile);
    } catch (const std::exception& e) {
        plan.problem = e.what();
    }
    // Opened in either case: the reader knows why a package cannot be read, and the reason
    // belongs on the Launcher log, not only on the engine console.
    Platform::ZipReader reader;
    if (const Platform::ZipResult opened = reader.Open(zipFile); opened != Platform::ZipResult::Ok) {
        if (plan.problem.empty())
            plan.problem = std::string(Platform::ZipResultName(opened)) + ": " + reader.ErrorText();
        plan.count = -1;
        return plan;
    }
    if (plan.count < 0) {
        if (plan.problem.empty())
            plan.problem = "its entries cannot be counted";
        return plan;
    }
    plan.entries.reserve(size_t(plan.count));
    for (int64_t i = 0; i < plan.count; ++i) {
        Platform::ZipEntry entry;
        if (reader.Entry(uint64_t(i), entry) != Platform::ZipResult::Ok) {
            plan.problem = reader.ErrorText();
            plan.count = -1;
            return plan;
        }
        std::optional<std::string> relative = Platform::NormaliseEntryName(entry.name);
        if (!relative || entry.isSymlink) {
            plan.problem = "the entry \"" + entry.name + "\" would leave \"" + targetDirectory + "\"";
            plan.count = -1;
            return plan;
        }
        plan.needed += int64_t(std::min<uint64_t>(entry.size, uint64_t(UpdateManager::MAX_PACKAGE_BYTES) * 16));
        plan.entries.emplace_back(std::move(entry), std::move(*relative));
    }
    // Worked out here, not in a frame: thousands of names in a map are milliseconds of
    // allocation, and the heap's growth then waits for the workers' hold on the address space.
    plan.after = Predecessors(plan.entries.size(), [&plan](size_t i) { return std::array<std::string, 1> { plan.entries[i].second }; });
    return plan;
}

// A worker's own reader of the package and its copy buffer.
struct EntryReader {
    Platform::ZipReader reader;
    bool opened = false;
    std::vector<char> buffer;
};

struct EntryResult {
    std::string problem;
    int writeError = 0;
};

// Unpacks one entry below the target folder (a worker's job).
EntryResult UnpackEntry(EntryReader& own, const std::string& zipFile, const Platform::ZipEntry& entry, const std::string& relative,
    const std::string& targetDirectory, bool overWrite, const std::atomic<bool>& cancel)
{
    EntryResult result;
    std::string directory;
    std::string file;
    if (entry.isDirectory) {
        directory = relative + "/";
    } else {
        const size_t slash = relative.rfind('/');
        directory = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
        file = relative.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    std::error_code ec;
    fs::create_directories(targetDirectory + directory, ec);
    const std::string path = targetDirectory + relative;
    if (file.empty() || (!overWrite && fs::exists(path, ec)))
        return result;
    if (!own.opened) {
        if (const Platform::ZipResult opened = own.reader.Open(zipFile); opened != Platform::ZipResult::Ok) {
            result.problem = std::string(Platform::ZipResultName(opened)) + ": " + own.reader.ErrorText();
            return result;
        }
        own.opened = true;
        own.buffer.resize(UpdateManager::WORKER_BUFFER_BYTES);
    }
    const std::string part = Platform::UnpackingName(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(part.c_str(), "wb"), &std::fclose);
    if (!out) {
        result.writeError = errno;
        result.problem = "cannot write \"" + part + "\": " + std::strerror(result.writeError);
        return result;
    }
    Platform::ZipResult read = own.reader.OpenEntry(entry.index);
    size_t got = 0;
    while (read == Platform::ZipResult::Ok && (read = own.reader.ReadChunk(own.buffer.data(), own.buffer.size(), got)) == Platform::ZipResult::Ok
        && got > 0) {
        if (std::fwrite(own.buffer.data(), 1, got, out.get()) != got) {
            result.writeError = errno;
            result.problem = "cannot write \"" + part + "\": " + std::strerror(result.writeError);
            break;
        }
        if (cancel.load(std::memory_order_relaxed)) {
            result.problem = "cancelled";
            break;
        }
    }
    if (read != Platform::ZipResult::Ok && result.problem.empty())
        result.problem = own.reader.ErrorText();
    own.reader.CloseEntry();
    if (std::fclose(out.release()) != 0 && result.problem.empty()) {
        result.writeError = errno;
        result.problem = "cannot write \"" + part + "\": " + std::strerror(result.writeError);
    }
    if (result.problem.empty()) {
        if (std::optional<std::string> moved = MoveReplacing(part, path))
            result.problem = *moved;
    }
    if (!result.problem.empty())
        fs::remove(part, ec);
    return result;
}

} // namespace

UpdateWorkers& UpdateManager::Workers()
{
    if (!m_workers) {
        // The crypto library sets itself up on the first thread that hashes and keeps state of
        // that thread for good: let that be the main thread, which lives as long as the process.
        Basalt::CryptoUtils::MD5Encrypt(std::string_view());
        m_workers = std::make_unique<UpdateWorkers>(m_workerThreads, m_workerNiceness);
    }
    return *m_workers;
}

bool UpdateManager::WaitForWorkers(double seconds) const { return !m_workers || m_workers->WaitIdle(seconds); }

double UpdateManager::FrameWorkStart()
{
    if (const int64_t frame = Platform::Time::FrameCount(); frame != m_workFrame) {
        m_workFrame = frame;
        m_workStart = WorkNow();
    }
    return m_workStart;
}

double UpdateManager::WorkNow() const
{
    if (m_workClock)
        return m_workClock->Now();
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// How many jobs one phase keeps posted ahead of the file it applies.
static size_t Window(int threads, int setting)
{
    if (setting > 0)
        return size_t(std::min(setting, UpdateManager::MAX_JOBS_IN_FLIGHT));
    return size_t(std::min(UpdateManager::MAX_JOBS_IN_FLIGHT, UpdateManager::JOBS_IN_FLIGHT_PER_WORKER * std::max(threads, 1)));
}

Platform::Routine UpdateManager::UnZip(std::string zipFile, std::string targetDirectory, std::string password, bool overWrite)
{
    const uint64_t generation = m_generation;
    std::replace(targetDirectory.begin(), targetDirectory.end(), '\\', '/');
    if (targetDirectory.empty() || targetDirectory.back() != '/')
        targetDirectory += '/';
    m_isZipOk = false;
    m_frameStats = {};

    WorkBatch batch(Workers());
    // Reading the directory of a package of thousands of entries takes longer than a frame.
    auto planned = std::make_shared<WorkSlot<UnzipPlan>>();
    batch.Post([planned, zipFile, password, targetDirectory](int, const std::atomic<bool>& cancel) {
        if (cancel)
            return;
        UnzipPlan plan;
        try {
            plan = PlanUnzip(zipFile, password, targetDirectory);
        } catch (const std::exception& e) {
            plan = {};
            plan.problem = e.what();
        }
        planned->Fill(std::move(plan));
    });
    if (!planned->Ready())
        co_await Platform::Wait::Until([&planned] { return planned->Ready(); });
    if (Stale(generation))
        co_return;
    // Jobs refer to the plan's entries: it lives as long as the last of them.
    const UnzipPlan& plan = planned->value;
    std::error_code ec;
    if (plan.count == -1) {
        fs::remove(zipFile, ec);
        Log().Error("UpdateManager.UnZip() - \"{0}\" cannot be unpacked: {1}", zipFile, plan.problem);
        ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, plan.count));
        co_return;
    }
    {
        // Everything unpacked must fit beside the package, which stays until the end.
        const int64_t free = FreeBytes(targetDirectory);
        if (free >= 0 && free < plan.needed) {
            ShowNoSpace(plan.needed, free);
            co_return;
        }
    }

    const std::vector<std::pair<Platform::ZipEntry, std::string>>& entries = plan.entries;
    const size_t count = entries.size();
    const std::vector<int64_t>& after = plan.after;
    const size_t window = Window(Workers().Threads(), m_jobsInFlight);
    auto readers = std::make_shared<std::vector<EntryReader>>(size_t(Workers().Threads()));
    std::deque<std::shared_ptr<WorkSlot<EntryResult>>> inFlight;
    size_t posted = 0;
    size_t done = 0;
    PhaseStats& stats = m_frameStats.unzip;
    const int64_t firstFrame = Platform::Time::FrameCount();
    while (done < count) {
        const double start = FrameWorkStart();
        double last = start;
        double unit = 0;
        for (;;) {
            std::vector<WorkJob> jobs;
            while (posted < count && posted - done < window && after[posted] < int64_t(done)) {
                auto slot = std::make_shared<WorkSlot<EntryResult>>();
                inFlight.push_back(slot);
                jobs.push_back([slot, readers, planned, i = posted, zipFile, targetDirectory, overWrite](int worker, const std::atomic<bool>& cancel) {
                    if (cancel)
                        return;
                    EntryResult result;
                    try {
                        const auto& [entry, relative] = planned->value.entries[i];
                        result = UnpackEntry((*readers)[size_t(worker)], zipFile, entry, relative, targetDirectory, overWrite, cancel);
                    } catch (const std::exception& e) {
                        result.problem = e.what();
                    }
                    slot->Fill(std::move(result));
                });
                ++posted;
            }
            batch.Post(std::move(jobs));
            // What is not finished yet waits for a later frame: this one only shows progress.
            if (inFlight.empty() || !inFlight.front()->Ready())
                break;
            const EntryResult result = std::move(inFlight.front()->value);
            inFlight.pop_front();
            const Platform::ZipEntry& entry = entries[done].first;
            if (!result.problem.empty() && IsDiskFull(result.writeError)) {
                // The package is whole; it stays for the next attempt, once there is room.
                Log().Error("UpdateManager.UnZip() - \"{0}\" cannot be unpacked at \"{1}\": {2}", zipFile, entry.name, result.problem);
                ShowNoSpace(int64_t(entry.size), FreeBytes(targetDirectory));
                co_return;
            }
            if (!result.problem.empty()) {
                batch.Cancel();
                fs::remove(zipFile, ec);
                Log().Error("UpdateManager.UnZip() - \"{0}\" cannot be unpacked at \"{1}\": {2}", zipFile, entry.name, result.problem);
                ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, -1));
                co_return;
            }
            ++done;
            ++stats.items;
            if (SceneLoading* loading = Loading())
                loading->UnzipProgress(int64_t(done), int64_t(count));
            const double now = WorkNow();
            unit = std::max(unit, now - last);
            last = now;
            if (now - start + unit > m_frameBudgetSeconds)
                break;
        }
        stats.longestWork = std::max(stats.longestWork, last - start);
        if (done == count)
            break;
        co_await Platform::Wait::NextFrame();
        if (Stale(generation))
            co_return;
    }
    stats.frames = Platform::Time::FrameCount() - firstFrame + 1;
    // Each reader maps the package; giving the mappings back holds the process's address space
    // for milliseconds, and any growth of the main thread's heap meanwhile waits for it: that is
    // done on a worker, while another plans the install, and installing posts its jobs once it
    // is over. Deleting the package takes the file system longer than a frame, and installing
    // does not need it to be gone. (A launcher stopped before this ends finds the package whole
    // again: the server answers its range with 416.) The jobs that used the readers are over
    // first, so that this job lets go of the last of them.
    co_await Drained(batch);
    if (Stale(generation))
        co_return;
    auto released = std::make_shared<std::atomic<bool>>(false);
    batch.Post([gone = std::move(readers), released, zipFile](int, const std::atomic<bool>&) mutable {
        gone.reset();
        released->store(true, std::memory_order_release);
        std::error_code removeError;
        fs::remove(zipFile, removeError);
        if (removeError)
            Log().Error("UpdateManager - Deleting \"{0}\" failed: {1}", zipFile, removeError.message());
    });
    m_packageReleased = released;
    co_await IncrementalUpdate(targetDirectory);
    m_packageReleased.reset();
    co_await Drained(batch);
}

// ------------------------------------------------------------------ installing

namespace {

// One file of the temporary folder and what installing it means.
struct InstallItem {
    std::string path;        // in the temporary folder
    std::string name;
    std::string ext;
    bool patch = false;
    std::string destination; // a plain file's place, or a patch's target
    std::string patched;     // a patch's result, beside it in the temporary folder
    std::string base;        // a patch's target name without the extension
    const MD5Item* item = nullptr;
};

struct InstallPlan {
    std::optional<std::string> listError;
    bool listed = false;
    std::vector<MD5Item> items;
    std::vector<InstallItem> files;
    std::vector<int64_t> after; // Predecessors of the files
};

InstallPlan PlanInstall(const std::string& tmp, const std::string& platform)
{
    InstallPlan plan;
    const std::string listPath = tmp + "/" + std::string(UpdateManager::MD5_FILE_NAME);
    if (IsFile(listPath)) {
        std::string error;
        std::optional<std::vector<MD5Item>> read = ReadMD5List(listPath, error);
        if (!read) {
            plan.listError = error;
            return plan;
        }
        plan.listed = true;
        plan.items = std::move(*read);
    }
    // The first item of a name counts, as a search from the start would find it.
    std::unordered_map<std::string, const MD5Item*> byName;
    for (const MD5Item& item : plan.items)
        byName.try_emplace(item.file, &item);
    auto find = [&byName](const std::string& file) -> const MD5Item* {
        const auto at = byName.find(file);
        return at == byName.end() ? nullptr : at->second;
    };
    // Where the files go, made before any of them is moved there.
    std::error_code ec;
    fs::create_directories(Basalt::FileUtils::CachedFilePath(platform), ec);
    ec.clear();
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        InstallItem file;
        const fs::path asPath = it->path();
        file.path = asPath.generic_string();
        file.name = asPath.filename().generic_string();
        file.ext = asPath.extension().generic_string();
        file.patch = EqualsIgnoreCase(file.ext, UpdateManager::PATCH_EXTENSION);
        if (!file.patch) {
            file.destination = Basalt::FileUtils::CachedFilePath(IsConfigFile(file.name) ? file.name : platform + "/" + file.name);
            if (file.name != UpdateManager::MD5_FILE_NAME)
                file.item = find(file.name);
        } else {
            file.base = RemoveAll(file.name, file.ext);
            file.destination = Basalt::FileUtils::CachedFilePath(platform + "/" + file.base);
            const std::string checkName = fs::path(file.destination).filename().generic_string();
            file.patched = tmp + "/" + checkName;
            file.item = find(checkName);
        }
        plan.files.push_back(std::move(file));
    }
    plan.after = Predecessors(plan.files.size(), [&plan](size_t i) {
        // A patch writes its result beside itself, under the name a plain file of the same
        // name has there too.
        const InstallItem& f = plan.files[i];
        return std::array<std::string, 3> { f.path, f.destination, f.patch ? f.patched : f.path };
    });
    return plan;
}

struct InstallResult {
    bool exists = false;                     // the file was still there when its turn came
    bool skipped = false;                    // a patch applied before: its target has its MD5
    std::optional<std::string> md5;          // a plain file's, or a patched result's
    std::optional<std::string> shippedError; // taking the shipped copy failed
    bool baseMissing = false;                // a patch without anything to patch
    std::optional<std::string> raised;       // bspath raised
    std::string patchError;                  // bspath's own error text
    std::optional<std::string> moveError;    // the move into the cache folder failed
};

// The shipped copy of a file taken out of the application package into `target`, through its
// unpacking name. A file of the package on the disk is copied as it is, not read whole.
std::optional<std::string> FetchShippedCopy(const std::string& url, const std::string& target)
{
    constexpr std::string_view fileScheme = "file://";
    if (StartsWithIgnoreCase(url, fileScheme)) {
        const std::string source = url.substr(fileScheme.size());
        if (IsFile(source)) {
            const std::string part = Platform::UnpackingName(target);
            std::error_code ec;
            fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                std::error_code removeError;
                fs::remove(part, removeError);
                return "\"" + source + "\" -> \"" + part + "\": " + ec.message();
            }
            return MoveReplacing(part, target);
        }
    }
    try {
        const Basalt::WWWLoad load = Basalt::FileUtils::LoadWWW(url);
        return WriteReplacing(target, load.text);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// Installing one file (a worker's job): the checks, the patch and the move into place; what
// follows from it (log lines, progress, dialogs, a whole-file fetch) is the main thread's.
InstallResult PrepareInstall(const InstallItem& file, const std::string& platform, const Platform::BspatchOptions& patchOptions)
{
    InstallResult result;
    result.exists = IsFile(file.path);
    if (!result.exists)
        return result;
    if (!file.patch) {
        if (file.item)
            result.md5 = Basalt::CryptoUtils::MD5File(file.path);
        // A listed file that does not match is left where it is, for the main thread's fetch.
        if (!file.item || (result.md5 && Lower(*result.md5) == Lower(file.item->MD5)))
            result.moveError = MoveReplacing(file.path, file.destination);
        return result;
    }
    if (file.item && IsFile(file.destination)) {
        const std::optional<std::string> installed = Basalt::CryptoUtils::MD5File(file.destination);
        if (installed && Lower(*installed) == Lower(file.item->MD5)) {
            result.skipped = true;
            return result;
        }
    }
    if (!IsFile(file.destination)) {
        result.shippedError = FetchShippedCopy(Basalt::FileUtils::GetFileUrl(platform + "/" + file.base), file.destination);
        if (!IsFile(file.destination)) {
            result.baseMissing = true;
            return result;
        }
    }
    Platform::BspatchOptions options = patchOptions;
    options.expectedNewSize = file.item ? file.item->size : -1;
    try {
        result.patchError = Platform::bspath(file.destination, file.patched, file.path, options);
    } catch (const std::exception& e) {
        result.raised = e.what();
        return result;
    }
    if (!result.patchError.empty())
        return result;
    if (file.item)
        result.md5 = Basalt::CryptoUtils::MD5File(file.patched);
    result.moveError = MoveReplacing(file.patched, file.destination);
    return result;
}

} // namespace

Platform::Routine UpdateManager::HashFile(std::string path, std::optional<std::string>& md5)
{
    auto digest = std::make_shared<std::optional<std::string>>();
    std::function<void()> job = [path, digest] { *digest = Basalt::CryptoUtils::MD5File(path); };
    co_await OnWorker(std::move(job));
    md5 = std::move(*digest);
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
    const std::string platform = Basalt::FileUtils::PlatformName();

    WorkBatch batch(Workers());
    // The list and the folder of a package of thousands of files take longer than a frame.
    auto planned = std::make_shared<WorkSlot<InstallPlan>>();
    batch.Post([planned, tmp, platform](int, const std::atomic<bool>& cancel) {
        if (cancel)
            return;
        InstallPlan plan;
        try {
            plan = PlanInstall(tmp, platform);
        } catch (const std::exception& e) {
            plan = {};
            plan.listError = e.what();
        }
        planned->Fill(std::move(plan));
    });
    // The install's jobs start once the package's readers are gone too (see UnZip).
    const std::shared_ptr<std::atomic<bool>> released = m_packageReleased;
    const auto ready = [&planned, released] { return planned->Ready() && (!released || released->load(std::memory_order_acquire)); };
    if (!ready())
        co_await Platform::Wait::Until(ready);
    if (Stale(generation))
        co_return;
    // Jobs refer to the plan's files: it lives as long as the last of them.
    const InstallPlan& plan = planned->value;
    if (plan.listError) {
        // Without its list the package's patched files could not be verified.
        Log().Error("UpdateManager.IncrementalUpdate() - {0}", *plan.listError);
        FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, *plan.listError), true);
        co_return;
    }
    if (plan.listed)
        Log().Info(MD5_COUNT, int64_t(plan.items.size()));

    const std::vector<InstallItem>& files = plan.files;
    const size_t count = files.size();
    const int64_t total = int64_t(count);
    const std::string resURL = m_info ? WithoutTrailingSlashes(m_info->resURL) : std::string();
    const int32_t resVer = m_info ? m_info->resVer : 0;
    const std::vector<int64_t>& after = plan.after;
    const int threads = Workers().Threads();
    const size_t window = Window(threads, m_jobsInFlight);
    Platform::BspatchOptions patchOptions;
    // bspath decodes on threads of its own; with several patches at once the workers keep the
    // cores busy already.
    patchOptions.sequentialDecode = threads > 2;

    std::deque<std::shared_ptr<WorkSlot<InstallResult>>> inFlight;
    size_t posted = 0;
    size_t index = 0; // the next file to apply
    int64_t done = 0; // files counted in the progress
    PhaseStats& stats = m_frameStats.install;
    stats = {};
    const int64_t firstFrame = Platform::Time::FrameCount();
    auto fetchWhole = [&](const std::string& name, const std::string& target, const MD5Item& item, bool& ok) {
        return FetchAndVerify(Basalt::SafeFormat("{0}/{1}/{2}", resURL, std::to_string(resVer), name), target, item.MD5, ok);
    };
    while (index < count) {
        double start = FrameWorkStart();
        double last = start;
        double unit = 0;
        for (;;) {
            std::vector<WorkJob> jobs;
            while (posted < count && posted - index < window && after[posted] < int64_t(index)) {
                auto slot = std::make_shared<WorkSlot<InstallResult>>();
                inFlight.push_back(slot);
                jobs.push_back([slot, planned, i = posted, platform, patchOptions](int, const std::atomic<bool>& cancel) {
                    if (cancel)
                        return;
                    InstallResult result;
                    try {
                        result = PrepareInstall(planned->value.files[i], platform, patchOptions);
                    } catch (const std::exception& e) {
                        result.exists = true;
                        result.raised = e.what();
                    }
                    slot->Fill(std::move(result));
                });
                ++posted;
            }
            batch.Post(std::move(jobs));
            // What is not finished yet waits for a later frame: this one only shows progress.
            if (inFlight.empty() || !inFlight.front()->Ready())
                break;
            const InstallResult result = std::move(inFlight.front()->value);
            inFlight.pop_front();
            const InstallItem& file = files[index++];
            ++stats.items;
            bool counted = true;
            bool awaited = false;
            if (result.exists) {
                if (!m_hasUpdateAssembly && (Lower(RemoveAll(file.name, file.ext)) == "assembly" || file.name == "assembly.bundle"))
                    m_hasUpdateAssembly = true;
                if (!file.patch) {
                    if (file.item && (!result.md5 || Lower(*result.md5) != Lower(file.item->MD5))) {
                        // Checked before it replaces anything: a package holding the wrong
                        // bytes must not be recorded as its version (nor spoil the installed copy).
                        Log().Error(MD5_MISMATCH, file.destination);
                        fs::remove(file.path, ec);
                        bool fetched = false;
                        co_await fetchWhole(file.name, file.destination, *file.item, fetched);
                        if (Stale(generation) || !fetched)
                            co_return;
                        awaited = true;
                    } else if (result.moveError) {
                        Log().Error("UpdateManager.IncrementalUpdate() - Installing {0} failed: {1}", file.name, *result.moveError);
                        FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, *result.moveError), false);
                        co_return;
                    }
                } else if (result.skipped) {
                    counted = false; // patched before (an earlier, interrupted run)
                } else {
                    if (result.shippedError)
                        Log().Warning(std::string(LOAD_WWW_ERROR) + *result.shippedError);
                    if (result.baseMissing) {
                        Log().Error(PATCH_BASE_MISSING, file.name);
                        FailInstall(Basalt::SafeFormat(PATCH_BASE_MISSING, file.name), true);
                        co_return;
                    }
                    if (result.raised) {
                        Log().Error(PATCH_RAISED, file.name);
                        FailInstall(Basalt::GameStrings::Format(PATCH_RAISED, file.name + ":\r\n" + *result.raised), true);
                        co_return;
                    }
                    if (!result.patchError.empty()) {
                        Log().Error(PATCH_ERROR_LINE);
                        Log().Error(result.patchError);
                        FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, result.patchError), true);
                        co_return;
                    }
                    if (result.moveError) {
                        Log().Error("UpdateManager.IncrementalUpdate() - Installing {0} failed: {1}", file.name, *result.moveError);
                        FailInstall(Basalt::GameStrings::Format(PATCH_ERROR, *result.moveError), false);
                        co_return;
                    }
                    ++stats.patched;
                    if (file.item && (!result.md5 || Lower(*result.md5) != Lower(file.item->MD5))) {
                        Log().Error(MD5_MISMATCH, file.destination);
                        fs::remove(file.destination, ec);
                        bool fetched = false;
                        co_await fetchWhole(fs::path(file.patched).filename().generic_string(), file.destination, *file.item, fetched);
                        if (Stale(generation) || !fetched)
                            co_return;
                        awaited = true;
                    }
                    Log().Info(PATCH_SUCCESS, file.name);
                }
            }
            if (counted) {
                ++done;
                if (SceneLoading* loading = Loading())
                    loading->IncrementalProgress(done, total);
            }
            if (awaited) {
                // The fetch ran over frames of its own: this frame's work starts now.
                start = FrameWorkStart();
                last = WorkNow();
                unit = 0;
                continue;
            }
            const double now = WorkNow();
            unit = std::max(unit, now - last);
            last = now;
            if (now - start + unit > m_frameBudgetSeconds)
                break;
        }
        stats.longestWork = std::max(stats.longestWork, last - start);
        if (index == count)
            break;
        co_await Platform::Wait::NextFrame();
        if (Stale(generation))
            co_return;
    }
    stats.frames = Platform::Time::FrameCount() - firstFrame + 1;
    co_await Drained(batch);
    if (Stale(generation))
        co_return;

    // What was installed reaches the disk before the version that vouches for it is recorded,
    // so not even a power cut can leave a recorded version over files that never arrived. It
    // also keeps the store's own flush short: on a file system with hundreds of MiB still in
    // flight that flush would otherwise wait for all of it. The flush, the store's write (two
    // more flushes) and deleting the temporary folder are one job on a worker, one after the
    // other: each would hold a frame, and each a frame of its own would make the paced update
    // longer. The value is set here without writing through; only the job writes it, after the
    // flush (and also when the update is left meanwhile: the files it vouches for are there).
    const std::string cache = Basalt::FileUtils::CachedFileFolder();
    const bool writeThrough = Platform::Preferences::AutoSave();
    Platform::Preferences::SetAutoSave(false);
    Model().resVersion(resVer);
    Platform::Preferences::SetAutoSave(writeThrough);
    std::optional<Platform::Preferences::Snapshot> record;
    if (writeThrough)
        record = Platform::Preferences::TakeSnapshot();
    struct Finish {
        std::optional<std::string> flushError;
        bool existed = false;
        std::error_code removeError;
    };
    auto finish = std::make_shared<Finish>();
    WorkBatch last(Workers());
    last.Post([cache, record = std::move(record), tmp, finish](int, const std::atomic<bool>&) {
        finish->flushError = FlushFileSystem(cache);
        if (record)
            Platform::Preferences::Write(*record);
        std::error_code ec;
        finish->existed = fs::exists(tmp, ec);
        if (finish->existed)
            fs::remove_all(tmp, finish->removeError);
    });
    co_await Drained(last);
    if (Stale(generation))
        co_return;
    if (finish->flushError)
        Log().Warning("UpdateManager.IncrementalUpdate() - Flushing \"{0}\" failed: {1}", cache, *finish->flushError);
    if (finish->existed && finish->removeError)
        Log().Error("UpdateManager - Deleting \"{0}\" failed: {1}", tmp, finish->removeError.message());
    m_isZipOk = true;
}

Platform::Routine UpdateManager::DownloadBundleFile(std::string url, std::string strFilePath)
{
    const std::string part = Platform::UnpackingName(strFilePath);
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
        fs::remove(part, ec);
        Log().Error(FETCH_FAILED, url);
        Log().Error("UpdateManager.DownloadBundleFile() - {0}", *failed);
        ShowRetry(Basalt::GameStrings::Format(UNZIP_RES_ERROR, MD5_CHECK));
        co_return;
    }
    m_isDownloadBundleFileOK = true;
}

} // namespace Morrow
