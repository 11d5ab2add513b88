#pragma once
// UpdateManager: the launcher's version check and resource update, from the first frame to the
// hand-over to the game module.
//
//     Morrow::RegisterLauncherTypes();        // registers it too (RegisterUpdateTypes):
//                                             // Main then adds the component and calls StartCheck
//     Morrow::UpdateManager::Instance->StartCheck();   // or again later, from the game code
//
// It runs on the entry object (Main adds it) and needs, on the main thread: the application
// manager (the post queue's requests run there), the loading screen with its confirm box
// (SceneLoading.h; without one no dialog can show and the flow waits for nothing), and Main for
// the hand-over. Every step that waits is a frame routine of this component.
//
// The version check (StartCheck)
// ------------------------------
//   1. Unless isSmallPackage: a stored "STR_VERSION" other than the application's version (also
//      none, on a first run) deletes the cache folder (FileUtils::CachedFileFolder) and stores
//      the version. "ResVersion" is left alone.
//   2. m_hasUpdateAssembly = false; the game-string category "UPDATE" is loaded (once).
//   3. The loading screen shows (range 0..1) with the tips line "UPDATE_GET_VERSION", also
//      written to the Launcher log; the operating system and the installation identifier too.
//   4. POST PlatformModel::CenterURL + "server/checkVersion" through NetWorkUtils, fields in
//      order: mac (deviceUniqueIdentifier), source (Platform), ver (version), resVer
//      (resVersion), osType (the device's operating system) and, only for Platform 3, channel
//      and media: the native properties "QD_CHANNEL_ID" and "QD_MEDIA_ID" of
//      com.morrow.library.PelicanAPI.getPropertiesValue, left out when the bridge gives none.
// A new StartCheck supersedes a check or update still running: its reply, dialogs and routines
// are dropped (a transfer in flight is aborted), so one run ends in at most one UpdateComplete.
//
// One launcher at a time. Before step 1 the check takes an exclusive lock (flock) on
// LOCK_FILE_NAME in the persistent data folder and holds it until UpdateComplete (or until the
// component goes): two launchers on one installation would otherwise install over each other
// and record a version over files that do not match. A launcher that cannot take it touches
// nothing, shows "UPDATE_IN_USE" (its button, "UPDATE_BTN_RETRY", simply asks again) and tries
// again every LOCK_RETRY_SECONDS of real time; once it has the lock it reads the preferences
// store again (the other launcher may have installed a version meanwhile) and goes on.
//
// The reply (onGetVersionInfo), first match wins:
//   "ERROR" (the post failed)       retry dialog: "UPDATE_NOT_NETWORK" without reachability,
//                                   else "UPDATE_GET_VERSION_ERROR"
//   not a reply (retCheckVersion)   the error is logged, UpdateComplete: the game starts with
//                                   what it has ("UpdateComplete" is logged)
//   retcode 5206                    retry dialog with the maintenance notice of `desc` in the
//                                   current language (its reward is not shown)
//   another non-zero retcode        retry dialog "UPDATE_GET_VERSION_ERROR1" with the code
//   updateURL not "" (none too)     ip is stored; the application-update dialog
//   otherwise                       CheckResVersion
// Every reply but "ERROR" is logged before it is parsed; a reply with retcode 0 clears the tips.
// A language record that does not parse (RetCheckVersion.h) is shown as its raw text, with a
// warning on the Launcher log, so a plain-text notice still reaches the player.
//
// Dialogs (LoadingConfirmBox):
//   retry                single button labelled "UPDATE_BTN_RETRY", empty reward: OnRestarClick
//   application update   text and reward of the language record in `update`; isFource 1: single
//                        button "UPDATE_BTN_UPDATE" → OnUpdateClick; else confirm → OnUpdateClick,
//                        cancel → OnCancelClick (labels as the box has them)
//   download question    "UPDATE_DOWNLOAD_ASSET" with a size of resDesc ("full|incremental": the
//                        incremental one when resVersion is not 0 and there is one), empty
//                        reward: confirm → DownLoadRes, cancel → QuitApplication
// Buttons: OnRestarClick → StartCheck. OnUpdateClick → opens updateURL when it is neither none
// nor empty and stays (a store that cannot be opened does not quit), else QuitApplication.
// OnCancelClick → CheckResVersion.
//
// CheckResVersion: resVersion ≥ resVer → UpdateComplete. Otherwise DownLoadRes at once, except
// on a carrier data network (NetWorkUtils::isDataNetwork), where the download question asks first.
//
// The resource update
// -------------------
// Package (old = resVersion, from the reply resURL and resVer; a trailing '/' of resURL is dropped):
//   old 0 (nothing usable)  resURL/resVer.zip        kept as CachedFilePath(resVer.zip)
//   otherwise               resURL/resVer/old.zip    kept as CachedFilePath(old-resVer.zip)
// resURL is outside input: anything but an http: or https: address (a file: address would
// install whatever lies on the local disk), or one with a fragment (which would drop the
// package's name), is refused with the retry dialog "UPDATE_RES_ERROR" and nothing is fetched.
// Partial packages of other versions ("<n>.zip", "<n>-<m>.zip" at the cache root) are removed.
//
// Space. Before the request: the package's size from resDesc, for the download and once more
// for unpacking, must fit the free space of the cache folder's file system; when the response
// arrives, the same with its real length; before unpacking, the sum of the entries' sizes. Too
// little shows the retry dialog "UPDATE_NO_SPACE" (bytes needed, bytes free) and nothing more is
// written. A body without a length may not run past resDesc's size (its upper end: "30K" is
// below 31 KiB) nor MAX_PACKAGE_BYTES; running past it, or a disk that fills while the package
// or an unpacked file is written, ends with the same dialog, keeps the package (or the part
// downloaded) and installs nothing.
//
// DownloadFile(url, file): GET (HTTP/1.0 for "https" addresses, certificates always verified,
// the post queue's trust file and time limits, redirects followed). A file already there with bytes in it is
// resumed: the request asks for "bytes=<its length>-" (a 64-bit offset) and the body is
// appended; with "If-Range" and the validator (strong ETag, else Last-Modified) that the
// response which began the file gave (kept beside it as "<file>.validator"), so a package that
// changed on the server under the same name comes whole (200) and the file starts again. The web layer's transfer thread writes the body to the file and adds each block to
// m_currentLength (atomic); m_fileLength = the announced length + the resumed part. Each frame
// the loading screen shows percent (integer), TransByteLen of both, and the speed sampled once
// per second of real time as TransByteLen(bytes per second) + "/S" (0 before the first sample).
// How a transfer ends:
//   complete                       → unpack
//   416 to the range               the file is complete already → unpack
//   a 200 ignoring the range       the file is rewritten from byte 0, never appended to, and the
//                                  count starts again at 0
//   416 whose Content-Range names  the file is not this package: deleted, the same dialog
//     another size than the file's
//   a real error answer            (a status of 400 or above other than 416; no connection:
//                                  unresolved, refused, TLS) the file is deleted, the error
//                                  logged, resVersion = 0, retry dialog "UPDATE_RES_ERROR"
//                                  with the file's path
//   anything else short of whole   (fewer bytes than announced, Content-Length or the 206's
//                                  Content-Range total; a reset, closed or stalled connection,
//                                  also before the first body byte; a resumed 206 that brought
//                                  nothing) the partial file is KEPT for a resume (also after a
//                                  restart), resVersion unchanged, the same dialog
// A 416 is decided on its status alone, however its own error body ended.
// Unpacking then starts in a fresh TempFolder() (the cache folder's "tmp").
//
// UnZip(zipFile, folder, password, overWrite): progress "entries done of count", as many entries
// a frame as the frame budget allows (below). Entry names go through the zip layer's rule
// (Platform::NormaliseEntryName): a package with any name that would leave the folder, or a link
// entry, is refused whole before anything is written. Each file is inflated on a worker to its
// unpacking name "<name>:part" (Platform::UnpackingName, a name no entry can have, so an entry
// "<name>.part" is a file like any other) and renamed when complete. A package that cannot be
// read (count -1, a refused name, damaged data, a password: packages are never encrypted) is
// deleted and the retry dialog "UNZIP_RES_ERROR" with -1 shows; resVersion is left alone. After
// the last entry the package is deleted and IncrementalUpdate runs.
//
// IncrementalUpdate(folder): for every file directly in the folder, in directory order, as many
// files a frame as the budget allows, progress "files done of count". "MD5.json" may list every
// file of the package (packtool writes one into every package, full ones too), an item
// optionally with its "size":
// every listed file is verified before it counts as installed, so a package that holds the
// wrong files is never recorded as its version; a package without the list installs unchecked.
//   - "assembly.bundle", or a name whose stem is "assembly" in any case (Assembly.bundle,
//     assembly.dat), sets m_hasUpdateAssembly; "assembly.bundle.patch" does not.
//   - A plain file is moved into place, replacing the old one in one step: "bundle.json",
//     "BundleType.json" and "MD5.json" to the cache folder's root, everything else to the
//     platform sub-folder (FileUtils::PlatformName()). A listed one is checked first: a mismatch
//     ("检查MD5,文件：{0} 不通过") leaves the installed copy alone and fetches the whole file
//     as a patched result's mismatch does (below).
//   - "<name>.patch" (any case) patches the installed <name> of the platform sub-folder:
//       skipped (not counted, no frame) when <name> already has its MD5 of "MD5.json";
//       a <name> never downloaded is first taken from the application package (LoadWWW of
//       FileUtils::GetFileUrl); none there: "找不到增量更新文件:{0}", resVersion = 0, retry;
//       Platform::bspath writes the result beside the patch (bounded by the listed size, when
//       there is one: a patch may not make another); an error: "IncrementalUpdate
//       Error：{0}" (or "增量更新文件:{0} 失败!" for a raised error), resVersion = 0, retry;
//       the result replaces <name> in one step and is checked against "MD5.json";
//       a mismatch ("检查MD5,文件：{0} 不通过") fetches the whole file from
//       resURL/resVer/<name> (DownloadBundleFile) and checks that too; a failed fetch or a
//       fetched file that still does not match ends with "UNZIP_RES_ERROR" / "MD5 Check!",
//       resVersion unchanged, m_isZipOk false.
//   - When every file is in place and every listed MD5 verified: the cache folder's file system
//     is flushed to the disk, resVersion = resVer (stored), m_isZipOk = true, the temporary
//     folder is removed, then UpdateComplete.
//
// Crash safety. A launcher killed at any moment and started again converges on the new
// version, and a half-installed mix is never recorded as it:
//   - resVersion changes only after the last file is in place, verified and on the disk (and
//     the preferences store is replaced atomically), so until then the next start asks for the
//     same package again;
//   - a partial package is resumed; a complete one is answered 416 and unpacked again;
//     unpacked files appear only when complete (":part" + rename);
//   - every install step replaces its destination with one rename, so each installed file is
//     always either its old or its new content, never half written (and never missing, but for
//     a patched result that failed its check: that one is deleted before the whole file is
//     fetched, so a rerun patches the shipped copy and the check sends it to the fetch again);
//   - a rerun over a partly installed cache (the package is deleted once unpacked, so it is
//     fetched and unpacked again) moves the plain files again, which only rewrites them with
//     the same bytes, and skips every patch whose target already has its listed MD5 — which
//     is exactly the set already patched; the others are patched from their old content.
//
// Frame time. The loading screen must stay responsive, and a phone at 60 fps has 16.7 ms a
// frame; but an update of thousands of files must not take a frame each either. So unpacking and
// installing advance by as much as fits m_frameBudgetSeconds of main-thread time per frame
// (FRAME_WORK_BUDGET_SECONDS by default, on the wall clock), and the heavy part of every entry
// and file runs on m_workerThreads worker threads (0: one per core but the main thread's; never
// more than the cores), several files at once: reading the package's directory, inflating an
// entry, hashing, taking a file out of the application package, bspath, the move into place.
// The workers run m_workerNiceness steps below the main thread's priority, so that on a busy
// machine the loading screen is the thread that gets a core. The main thread keeps a window of
// at most MAX_JOBS_IN_FLIGHT of them posted (a frame's worth of the workers' output), posted
// together, and never waits for a worker inside a frame (a job may be a file system's flush
// away from done): it applies the finished ones, and a frame whose next result is not finished
// only shows progress. The order in which files that share a path must go is worked out with
// each phase's plan, on a worker too. It applies results strictly in the order above: every log
// line, dialog and progress text of a file comes as it did when one file took a frame, and
// progress may advance by several files in one frame.
// Since a worker moves its file into place once its checks pass, after a failure at one file
// some later files of the package may be installed already, as after a launcher killed in the
// middle: the version is not recorded, and the next attempt converges (Crash safety). Two files
// that touch the same path (an entry given twice, a file and its own patch) never run at once:
// the later one starts when the earlier is applied. Memory stays bounded by the window, not by
// the package: entries stream through a fixed buffer per worker, patches through bspath's own
// bounded buffers. Deleting the package and the temporary folder, and the flush to disk before
// the version is recorded, run on a worker as well. Destroying the component in the middle, or
// a new StartCheck, aborts the transfer, cancels the jobs not started and waits for the running
// ones to finish. m_frameStats counts, per phase, the frames, the items applied and the longest
// main-thread work of a frame (on m_workClock).
//
// Log lines on GameLog::Launcher besides those quoted above: "allMD5Items.Count:{0}",
// "LoadWWW Error：{0}", "IncrementalUpdate Success：{0}", "文件下载失败:{0}" (the address),
// "IncrementalUpdate Error：" followed by the patch tool's text, and one line per failure
// naming the operation.
//
// Threads: the main thread, the web layer's transfer thread (writes the package and
// m_currentLength, m_fileLength), and the update's workers (UpdateManagerWork.h), which touch
// only the files of their job and report through their result slots.
#include "launcher/RetCheckVersion.h"
#include "platform/Component.h"
#include "platform/Delegate.h"
#include "platform/GameObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class IClock;
class WebRequest;
struct WebResponseInfo;
}

namespace Morrow {

class UpdateWorkers;
class WorkBatch;

// One element of "MD5.json": a bare file name and the hexadecimal MD5 of its expected content.
struct MD5Item {
    std::string file;
    std::string MD5;
    int64_t size = -1; // the file's size when the list gives it ("size"), else -1

    // The items of an "MD5.json" file as IncrementalUpdate reads it, in file order; none (and
    // why in `error`) when the file cannot be read or is not a JSON array of
    // {"file": text, "MD5": text} objects. "size" is taken when it is an unsigned integer (capped
    // at 16 × MAX_PACKAGE_BYTES); other members are ignored.
    static std::optional<std::vector<MD5Item>> ReadList(const std::string& path, std::string& error);
};

class UpdateManager : public Platform::Component {
public:
    static constexpr std::string_view MD5_FILE_NAME = "MD5.json";
    static constexpr std::string_view BUNDLE_CONF_FILE_NAME = "bundle.json";
    static constexpr std::string_view BUNDLE_TYPE_CONF_FILE_NAME = "BundleType.json";
    static constexpr std::string_view STR_VERSION = "STR_VERSION";

    static constexpr std::string_view STRING_CATEGORY = "UPDATE";
    static constexpr std::string_view CHECK_VERSION_PATH = "server/checkVersion";
    static constexpr std::string_view PATCH_EXTENSION = ".patch";
    static constexpr std::string_view TEMP_FOLDER_NAME = "tmp";
    static constexpr std::string_view LOCK_FILE_NAME = "update.lock";
    static constexpr std::string_view VALIDATOR_SUFFIX = ".validator";
    static constexpr std::string_view PELICAN_API_CLASS = "com.morrow.library.PelicanAPI";
    static constexpr std::string_view CHANNEL_PROPERTY = "QD_CHANNEL_ID";
    static constexpr std::string_view MEDIA_PROPERTY = "QD_MEDIA_ID";
    static constexpr int32_t PELICAN_PLATFORM = 3;

    static constexpr double BUNDLE_FILE_TIMEOUT_SECONDS = 5;
    static constexpr double SPEED_SAMPLE_SECONDS = 1;
    static constexpr double LOCK_RETRY_SECONDS = 0.25;
    // Packages stay below 2 GiB (the protocol's offsets were 32-bit).
    static constexpr int64_t MAX_PACKAGE_BYTES = (int64_t(2) << 30) - 1;
    // Main-thread work unpacking or installing does in one frame before it goes on in the next.
    static constexpr double FRAME_WORK_BUDGET_SECONDS = 0.008;
    // Worker jobs posted and not yet applied, at most (per worker, and in all).
    static constexpr int JOBS_IN_FLIGHT_PER_WORKER = 64;
    static constexpr int MAX_JOBS_IN_FLIGHT = 1024;
    // How far below the main thread's priority the workers run (nice steps; see UpdateWorkers).
    static constexpr int WORKER_NICENESS = 10;
    // What a worker inflates an entry through.
    static constexpr size_t WORKER_BUFFER_BYTES = size_t(256) << 10;

    // Game strings (category "UPDATE").
    static constexpr std::string_view UPDATE_GET_VERSION = "UPDATE_GET_VERSION";
    static constexpr std::string_view UPDATE_NOT_NETWORK = "UPDATE_NOT_NETWORK";
    static constexpr std::string_view UPDATE_GET_VERSION_ERROR = "UPDATE_GET_VERSION_ERROR";
    static constexpr std::string_view UPDATE_GET_VERSION_ERROR1 = "UPDATE_GET_VERSION_ERROR1";
    static constexpr std::string_view UPDATE_BTN_RETRY = "UPDATE_BTN_RETRY";
    static constexpr std::string_view UPDATE_BTN_UPDATE = "UPDATE_BTN_UPDATE";
    static constexpr std::string_view UPDATE_DOWNLOAD_ASSET = "UPDATE_DOWNLOAD_ASSET";
    static constexpr std::string_view UPDATE_RES_ERROR = "UPDATE_RES_ERROR";
    static constexpr std::string_view UNZIP_RES_ERROR = "UNZIP_RES_ERROR";
    static constexpr std::string_view UPDATE_NO_SPACE = "UPDATE_NO_SPACE";
    static constexpr std::string_view UPDATE_IN_USE = "UPDATE_IN_USE";
    // Texts of the install step; the patch failures are game strings of that name too.
    static constexpr std::string_view MD5_CHECK = "MD5 Check!";
    static constexpr std::string_view PATCH_BASE_MISSING = "找不到增量更新文件:{0}";
    static constexpr std::string_view PATCH_RAISED = "增量更新文件:{0} 失败!";
    static constexpr std::string_view PATCH_ERROR = "IncrementalUpdate Error：{0}";
    static constexpr std::string_view PATCH_ERROR_LINE = "IncrementalUpdate Error：";
    static constexpr std::string_view PATCH_SUCCESS = "IncrementalUpdate Success：{0}";
    static constexpr std::string_view MD5_MISMATCH = "检查MD5,文件：{0} 不通过";
    static constexpr std::string_view LOAD_WWW_ERROR = "LoadWWW Error：";
    static constexpr std::string_view FETCH_FAILED = "文件下载失败:{0}";
    static constexpr std::string_view MD5_COUNT = "allMD5Items.Count:{0}";

    // The live update manager, or none.
    static inline Platform::Ref<UpdateManager> Instance;
    // The reply's `ip` when an application update was offered (for the game code).
    static inline std::string ip;

    // The last reply, or none before the first.
    std::optional<retCheckVersion> m_info;
    // The update just applied brought a new code bundle.
    bool m_hasUpdateAssembly = false;
    // Bytes in the local package file, written by the transfer thread.
    std::atomic<int64_t> m_currentLength { 0 };
    // The package's whole size once the response is known (0 before, -1 when not announced).
    std::atomic<int64_t> m_fileLength { 0 };
    // The whole install succeeded.
    bool m_isZipOk = false;
    // The last whole-file fetch succeeded.
    bool m_isDownloadBundleFileOK = false;

    // Settings of unpacking and installing (see "Frame time" above).
    double m_frameBudgetSeconds = FRAME_WORK_BUDGET_SECONDS;
    // Read when the workers start: at the first unpacking of this component, or earlier when
    // its version check stores a preference.
    int m_workerThreads = 0;
    int m_workerNiceness = WORKER_NICENESS;
    // Jobs posted ahead of the file applied; 0: JOBS_IN_FLIGHT_PER_WORKER a worker. Never more
    // than MAX_JOBS_IN_FLIGHT. 1 with a budget of 0 unpacks and installs one file a frame.
    int m_jobsInFlight = 0;
    // The clock main-thread work is measured on; none: the machine's steady clock.
    Platform::IClock* m_workClock = nullptr;

    // What unpacking and installing took, frame by frame, in the last update.
    struct PhaseStats {
        int64_t frames = 0;          // frames in which the phase ran
        int64_t items = 0;           // entries unpacked / files installed (skipped patches too)
        int64_t patched = 0;         // patches applied (install only)
        double longestWork = 0;      // the longest main-thread work of one frame, in seconds
    };
    struct FrameStats {
        PhaseStats unzip;
        PhaseStats install;
    };
    FrameStats m_frameStats;

    // Waits until the update's workers have nothing queued or running, at most `seconds`
    // (for tests that step frames by hand); true when they have none.
    bool WaitForWorkers(double seconds) const;

    // --- The version check ----------------------------------------------------------------------
    void StartCheck();
    void onGetVersionInfo(const std::string& data, const Platform::UserData& cbData);
    void CheckResVersion();
    // Main::OnUpdated(m_hasUpdateAssembly); an error line when there is no Main.
    void UpdateComplete();
    void QuitApplication();
    void OnRestarClick();
    void OnUpdateClick();
    void OnCancelClick();

    // --- The resource update (frame routines; each waits for the next one it starts) -----------
    void DownLoadRes();
    Platform::Routine DownloadFile(std::string url, std::string strCacheFile);
    Platform::Routine UnZip(std::string zipFile, std::string targetDirectory, std::string password, bool overWrite);
    Platform::Routine IncrementalUpdate(std::string tmpPath);
    Platform::Routine DownloadBundleFile(std::string url, std::string strFilePath);

    // "1023B", "1K" (1024 to 1,048,575, whole units), "1M", "1G".
    static std::string TransByteLen(int64_t len);
    // The cache folder + "/tmp".
    static std::string TempFolder();

    void OnCreate() override;
    void OnDestroy() override;

    UpdateManager();
    ~UpdateManager() override;

private:
    struct Transfer;

    bool Stale(uint64_t generation) const { return generation != m_generation; }
    void ShowRetry(const std::string& text);
    void ShowUpdateDialog();
    void ShowDownloadQuestion();
    // A failure of the install step: resVersion 0 when asked, then the retry dialog.
    void FailInstall(const std::string& dialogText, bool resetResVersion);
    // Aborts the package transfer in flight and waits for its end (it writes our fields).
    void StopTransfer();
    void OnTransferData(Transfer& transfer, size_t bytes);
    std::string OnTransferResponse(Transfer& transfer, const Platform::WebResponseInfo& response);
    // The version check proper, once this launcher holds the installation's lock.
    void StartCheckLocked();
    // Takes the lock when free (true also when held already); never waits.
    bool TakeLock();
    // Runs `change` on the preferences without writing through, and writes the store's new
    // content on a worker: the flushes of the disk stay out of the frame.
    void SaveOnWorker(const std::function<void()>& change);
    void ReleaseLock();
    Platform::Routine WaitForLock(uint64_t generation);
    void ShowNoSpace(int64_t needed, int64_t free);
    // The file's MD5 into `md5` (none when unreadable), on a worker.
    Platform::Routine HashFile(std::string path, std::optional<std::string>& md5);
    // Runs a job on a worker and waits for it over frames.
    Platform::Routine OnWorker(std::function<void()> job);
    // Until every job of the batch has finished, checked once a frame.
    static Platform::Routine Drained(const WorkBatch& batch);
    // The workers, started on first use.
    UpdateWorkers& Workers();
    double WorkNow() const;
    // When the update's main-thread work began in this frame: every step of a frame shares one
    // budget.
    double FrameWorkStart();
    // Deletes a file or a folder with its contents, when it exists, on a worker thread.
    Platform::Routine RemovePath(std::string path, bool& ok);
    // The whole-file fetch and a check of what arrived against `md5`.
    Platform::Routine FetchAndVerify(std::string url, std::string target, std::string md5, bool& ok);

    uint64_t m_generation = 0;
    std::shared_ptr<Platform::WebRequest> m_request;
    int m_lockFd = -1;
    std::unique_ptr<UpdateWorkers> m_workers;
    // Set by UnZip while a worker gives back the package's mappings (see there).
    std::shared_ptr<std::atomic<bool>> m_packageReleased;
    // Preference writes of the version check, on the workers (SaveOnWorker).
    std::unique_ptr<WorkBatch> m_saves;
    int64_t m_workFrame = -1;
    double m_workStart = 0;
};

// Registers "Morrow.UpdateManager" with the type registry: the component (so Main's default
// seams add it and call "StartCheck" on it), the button actions and CheckResVersion,
// UpdateComplete, QuitApplication, DownLoadRes as methods, and the static properties "Instance"
// (a Platform::Object*, null when none) and "ip" (text). Calling it again changes nothing.
// It runs by itself when the program starts in every executable that carries UpdateTypes.cpp:
// the game hosts, which carry the launcher whole. Others call it (and link the patch tools).
void RegisterUpdateTypes();

} // namespace Morrow
