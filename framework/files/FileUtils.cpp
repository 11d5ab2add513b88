/*
 * Turns framework file names into real locations and reads, writes, packs and unpacks the files
 * there. GetAssetPath and GetFileUrl look in the cache folder first and fall back to a location
 * that depends on the platform; the loaders build on them and differ mainly in how failure reaches
 * the caller: an exception, null or empty text. Two pieces of static state are shared: an atomic
 * stop flag that is polled during extraction, and a base address that LoadTextByWebRequest reads
 * when its body runs, so it has to be set before then. Whole-file writing stands apart and works
 * directly on POSIX descriptors.
 */
#include "framework/files/FileUtils.h"

#include "framework/app/PlatformSettings.h"
#include "framework/core/SafeFormat.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/web/WebRequest.h"
#include "platform/zip/ZipArchive.h"

#include <algorithm>
#include <functional>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <cstring>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Basalt {

// Atomic because SuspendDecompress may set it from another thread while ExtractAll polls it
// through a pointer.
std::atomic<bool> FileUtils::m_skipDecompress { false };
std::string FileUtils::s_WebGLConfigURL;

namespace {

constexpr std::string_view LOAD_WWW_FAILED = "LoadWWW() - \"{0}\" www load failed.({1})";
constexpr std::string_view LOAD_BY_WEB_REQUEST_FAILED = "LoadTextByWebRequest() - \"{0}\" www load failed.({1})";
constexpr std::string_view FILE_SCHEME = "file://";
// Applies to LoadTextByWebRequest only; LoadWWW sets no time-out on its request.
constexpr double WEB_REQUEST_TIMEOUT_SECONDS = 5;
constexpr size_t COMPRESS_CHUNK_BYTES = 1024;
constexpr int COMPRESSION_LEVEL = 9;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string ToForwardSlashes(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Never throws for a bad path: a folder, a missing file and a path whose status cannot be read all
// count as absent.
bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The file behind an address that is read from disk rather than through the web layer:
// "file://" addresses, and addresses without any scheme.
std::optional<std::string> LocalPathOf(std::string_view url)
{
    if (url.starts_with(FILE_SCHEME))
        return std::string(url.substr(FILE_SCHEME.size()));
    if (url.find("://") == std::string_view::npos)
        return std::string(url);
    return std::nullopt;
}

// Call it straight after the failing operation, before another library call can change errno.
std::error_code LastErrno() { return std::error_code(errno, std::generic_category()); }

// Reads a whole regular file; on failure returns the reason.
std::optional<std::error_code> ReadWholeFile(const std::string& path, std::string& text)
{
    // The caller's text is assigned only on the last step, so a failed read leaves it as it was.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        // An error from the status query itself is passed on as it is. Without one, the path
        // either does not exist or exists as something other than a regular file, and the second
        // query tells the two apart.
        if (ec)
            return ec;
        return std::make_error_code(fs::exists(path, ec) ? std::errc::is_a_directory : std::errc::no_such_file_or_directory);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return LastErrno();
    std::ostringstream content;
    // The state of content is not tested on purpose: inserting from an empty file sets its failbit
    // although nothing went wrong. An empty file therefore gives empty text and success.
    content << in.rdbuf();
    if (in.bad())
        return std::make_error_code(std::errc::io_error);
    text = std::move(content).str();
    return std::nullopt;
}

// Log line and exception text come from the same template and arguments, so they match word for
// word. Since this never returns, callers need no else branch after their failure test.
[[noreturn]] void ThrowLoadFailed(const std::string& url, const std::string& error)
{
    Log::System().Error(LOAD_WWW_FAILED, url, error);
    throw WWWLoadException(SafeFormat(LOAD_WWW_FAILED, url, error), url, error);
}

// Not the opposite of HasAnyWrite: mode 0464 is not writable here, yet it has a write bit for the
// group. SetFileWritableFlag uses this test when adding the flag and the other when removing it.
bool IsWritable(fs::perms p) { return (p & fs::perms::owner_write) != fs::perms::none; }
bool HasAnyWrite(fs::perms p) { return (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) != fs::perms::none; }

void ConsoleTrace(std::string_view text) { Platform::Console::LogWarning(SafeFormat(" rc GetZippedFileCount {0}", text)); }

} // namespace

// --- Paths ---------------------------------------------------------------------------------------

std::string FileUtils::StreamingAssetsPath()
{
    // The editor result follows the process's current folder, so changing that folder moves the
    // assets too.
    if (Platform::Application::IsEditor()) {
        std::error_code ec;
        return ToForwardSlashes(fs::current_path(ec).string()) + "/Data";
    }
    return Platform::Application::StreamingAssetsPath();
}

std::string FileUtils::PersistentDataPath()
{
    const std::string path = Platform::Application::PersistentDataPath();
    std::error_code ec;
    // An error from this check is not reported, since a folder that is merely missing is normal on
    // a first run. create_directories sets ec afresh, so only a failed creation is logged.
    if (!fs::is_directory(path, ec)) {
        fs::create_directories(path, ec);
        if (ec)
            Log::System().Error("FileUtils.PersistentDataPath - Error creating {0}. Exception={1}", path, ec.message());
    }
    return path;
}

std::string FileUtils::PlatformName() { return EnumUtils::GetName(PlatformSettings::OS()); }

bool FileUtils::IsPlatformName(std::string_view name)
{
    // Only a target for the parse; the value is dropped and just the success of the lookup counts.
    OSCategory os {};
    return EnumUtils::TryGetEnum(name, os);
}

std::string FileUtils::CachedFileFolder()
{
    // Going through PersistentDataPath may create the persistent folder, but the cache folder
    // itself is not created here.
    if (Platform::Application::IsMobilePlatform())
        return SafeFormat("{0}/{1}", PersistentDataPath(), CACHE_FOLDER_NAME);
    return std::string(CACHE_FOLDER_NAME);
}

std::string FileUtils::CachedFilePath(std::string_view fileName) { return SafeFormat("{0}/{1}", CachedFileFolder(), fileName); }

std::string FileUtils::GetAssetPath(std::string_view fileName)
{
    // The disk is checked on each call, so a file that arrives in the cache is picked up by the
    // next lookup without any reset.
    std::string cached = CachedFilePath(fileName);
    if (FileExists(cached))
        return cached;
    // This names a place inside the package, not a plain file, which is why LoadString and
    // LoadText go through GetFileUrl on Android instead.
    if (Platform::Application::Platform() == Platform::RuntimePlatform::Android)
        return SafeFormat("{0}!assets/{1}", Platform::Application::DataPath(), fileName);
    if (!Platform::Application::IsWebPlayer() || Platform::Application::IsEditor())
        return SafeFormat("{0}/{1}", StreamingAssetsPath(), fileName);
    return SafeFormat("{0}/{1}", PersistentDataPath(), fileName);
}

std::string FileUtils::GetFileUrl(std::string_view fileName)
{
    const std::string cached = CachedFilePath(fileName);
    if (FileExists(cached))
        return std::string(FILE_SCHEME) + cached;
    if (Platform::Application::Platform() == Platform::RuntimePlatform::Android)
        return SafeFormat("{0}/{1}", Platform::Application::StreamingAssetsPath(), fileName);
    return SafeFormat("file://{0}/{1}", StreamingAssetsPath(), fileName);
}

std::string FileUtils::GameAssetPathToName(std::string_view path)
{
    // Only '/' separates here, unlike in GetLastFolderAndFileFromPath: "a\b.txt" comes back whole,
    // and "dir/" gives empty text.
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool FileUtils::GetLastFolderAndFileFromPath(std::string_view path, std::optional<std::string>& folderName,
                                             std::optional<std::string>& fileName)
{
    folderName.reset();
    fileName.reset();
    if (path.empty())
        return false;
    const size_t last = path.find_last_of("/\\");
    if (last == std::string_view::npos) {
        fileName = std::string(path);
        return true;
    }
    // With the only separator at index 0, last - 1 would wrap round to the largest size_t and
    // search the whole text, so "/c.txt" must skip this block. For "a/b/c.txt", last is 3, before
    // is 1 and folderStart is 2, which gives "b". A doubled separator, as in "a//c.txt", sets the
    // folder to empty text rather than none.
    if (last > 0) {
        const size_t before = path.find_last_of("/\\", last - 1);
        const size_t folderStart = before == std::string_view::npos ? 0 : before + 1;
        folderName = std::string(path.substr(folderStart, last - folderStart));
    }
    if (last + 1 < path.size())
        fileName = std::string(path.substr(last + 1));
    // A lone separator reaches this point with neither part set and gives false.
    return folderName.has_value() || fileName.has_value();
}

std::string FileUtils::MakeLocalizedPathFromSourcePath(std::string_view localeName, std::string_view path)
{
    const size_t last = path.find_last_of("/\\");
    std::string folder = last == std::string_view::npos ? std::string() : ToForwardSlashes(path.substr(0, last));
    const std::string_view file = last == std::string_view::npos ? path : path.substr(last + 1);

    // For "Strings/zhCN/a.txt" the folder is "Strings/zhCN", segmentStart is 7 and the last
    // segment is "zhCN", so the folder shrinks to "Strings" before the new locale is added. The
    // whole segment must match, including case. lastSegment points into folder and must not be
    // read after the resize.
    const size_t segmentStart = folder.rfind('/');
    const std::string_view lastSegment = segmentStart == std::string::npos ? std::string_view(folder)
                                                                           : std::string_view(folder).substr(segmentStart + 1);
    if (lastSegment == DEFAULT_LOCALE_NAME)
        folder.resize(segmentStart == std::string::npos ? 0 : segmentStart);
    // A path without a folder stays relative instead of becoming "/locale/file".
    if (folder.empty())
        return SafeFormat("{0}/{1}", localeName, file);
    return SafeFormat("{0}/{1}/{2}", folder, localeName, file);
}

std::string FileUtils::MakeSourceAssetPath(std::string_view path)
{
    const std::string normalised = ToForwardSlashes(path);
    constexpr std::string_view ASSETS = "/assets";
    // Adding on the left side of the test keeps a path shorter than "/assets" from underflowing.
    // "C:\Proj\Assets\a.png" matches at index 7 and returns from index 8, "Assets/a.png"; case is
    // folded for the comparison only, so the result keeps its own spelling.
    for (size_t i = 0; i + ASSETS.size() <= normalised.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < ASSETS.size() && match; ++k) {
            const char c = normalised[i + k];
            match = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == ASSETS[k];
        }
        if (match)
            return normalised.substr(i + 1);
    }
    return normalised;
}

std::string FileUtils::MakeSourceAssetPath(std::string_view folder, std::string_view file)
{
    std::string joined(folder);
    // An empty folder gets no separator, which would turn a relative file into an absolute path. A
    // trailing backslash counts as a separator and is normalised later.
    if (!joined.empty() && !IsSeparator(joined.back()))
        joined += '/';
    joined += file;
    return MakeSourceAssetPath(joined);
}

std::string FileUtils::MakeMetaPathFromSourcePath(std::string_view path) { return std::string(path) + ".meta"; }

std::string FileUtils::MakeSourceAssetMetaPath(std::string_view path) { return MakeMetaPathFromSourcePath(MakeSourceAssetPath(path)); }

// --- Reading -------------------------------------------------------------------------------------

std::string FileUtils::LoadString(const std::string& fileName)
{
    // The two branches raise different exceptions, but both derive from std::runtime_error, so one
    // handler can cover every platform.
    if (Platform::Application::Platform() == Platform::RuntimePlatform::Android)
        return LoadWWW(GetFileUrl(fileName)).text;
    const std::string path = GetAssetPath(fileName);
    std::string text;
    if (auto error = ReadWholeFile(path, text))
        throw fs::filesystem_error("FileUtils.LoadString", path, *error);
    return text;
}

std::string FileUtils::LoadTextFromWWW(const std::string& fileName) { return LoadWWW(GetFileUrl(fileName)).text; }

std::unique_ptr<std::istream> FileUtils::LoadText(const std::string& fileName)
{
    if (Platform::Application::Platform() == Platform::RuntimePlatform::Android) {
        // Only load failures become null; other exceptions still reach the caller. On this branch
        // the whole text is in memory before the reader is returned.
        try {
            return std::make_unique<std::istringstream>(LoadWWW(GetFileUrl(fileName)).text);
        } catch (const WWWLoadException&) {
            return nullptr; // already logged by LoadWWW
        }
    }
    const std::string path = GetAssetPath(fileName);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return nullptr;
    // The file stays open for as long as the caller keeps the reader, and its content is read as
    // the caller consumes it.
    auto reader = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!reader->is_open())
        return nullptr;
    return reader;
}

WWWLoad FileUtils::LoadWWW(const std::string& url)
{
    // Local addresses are read right here without creating a web request. Both routes fail through
    // ThrowLoadFailed, so callers see the same exception type either way, carrying the address as
    // they passed it.
    if (const std::optional<std::string> path = LocalPathOf(url)) {
        WWWLoad load { url, {} };
        if (auto error = ReadWholeFile(*path, load.text))
            ThrowLoadFailed(url, error->message());
        return load;
    }
    Platform::WebRequestDesc desc;
    desc.url = url;
    const std::shared_ptr<Platform::WebRequest> request = Platform::WebRequest::Send(std::move(desc));
    // The transfer runs on the web layer's thread; this thread only waits for its outcome.
    request->Wait();
    if (!request->IsOk())
        ThrowLoadFailed(url, request->Error());
    return WWWLoad { url, request->Text() };
}

// --- Writable flags ------------------------------------------------------------------------------

bool FileUtils::SetFileWritableFlag(const std::string& path, bool setWritable)
{
    // The throwing overloads are used inside so that one handler covers the status queries and the
    // change itself.
    try {
        if (!fs::is_regular_file(path))
            return false;
        const fs::perms current = fs::status(path).permissions();
        if (setWritable ? IsWritable(current) : !HasAnyWrite(current))
            return true;
        // Turning the flag off and on again does not restore group or other write bits: 0664
        // becomes 0444, then 0644.
        if (setWritable)
            fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        else
            fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        // The mode is read back because a file system may accept the change without keeping it.
        const fs::perms after = fs::status(path).permissions();
        return setWritable ? IsWritable(after) : !HasAnyWrite(after);
    } catch (const std::exception& e) {
        Log::System().Warning("FileUtils.SetFileWritableFlag - Exception: {0}", e.what());
        return false;
    }
}

bool FileUtils::SetFolderWritableFlag(const std::string& dirPath, bool writable)
{
    std::error_code ec;
    if (!fs::is_directory(dirPath, ec))
        return false;
    // A file that refuses the flag does not stop the walk; the remaining files are still changed.
    // A folder without files gives true.
    bool all = true;
    fs::recursive_directory_iterator it(dirPath, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop: a problem with one entry must not look like a
        // failure of the walk.
        std::error_code fileEc;
        if (it->is_regular_file(fileEc) && !SetFileWritableFlag(it->path().string(), writable))
            all = false;
    }
    if (ec) {
        Log::System().Warning("FileUtils.SetFolderWritableFlag - Exception: {0}", ec.message());
        return false;
    }
    return all;
}

// --- Zip archives --------------------------------------------------------------------------------

bool FileUtils::CompressFolderOrFile(const std::string& folderPath, const std::string& targetFolderPath)
{
    std::string source = ToForwardSlashes(folderPath);
    // With a trailing slash the path would have an empty last part, and the archive would be
    // called just ".zip". "Data/ui/" becomes "Data/ui" and gives "ui.zip"; a lone "/" is kept.
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    std::error_code ec;
    const bool isFolder = fs::is_directory(source, ec);
    if (!isFolder && !fs::is_regular_file(source, ec)) {
        Log::System().Error("FileUtils.CompressFolderOrFile - \"{0}\" does not exist.", folderPath);
        return false;
    }
    fs::create_directories(targetFolderPath, ec);
    const std::string archive = SafeFormat("{0}/{1}.zip", targetFolderPath, fs::path(source).stem().string());

    // Entries in name order, so the same folder always gives the same archive.
    std::vector<std::pair<std::string, std::string>> entries; // entry name, file
    if (isFolder) {
        std::error_code archiveEc;
        // weakly_canonical also accepts an archive that does not exist yet, and resolving both
        // sides lets different spellings of one path compare equal. The listing is finished before
        // the writer creates anything, so only an earlier archive can turn up in it.
        const fs::path archivePath = fs::weakly_canonical(archive, archiveEc);
        fs::recursive_directory_iterator it(source, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (!it->is_regular_file(fileEc))
                continue;
            if (!archiveEc && fs::weakly_canonical(it->path(), fileEc) == archivePath)
                continue; // a previous archive of this folder, written into it
            // generic_string puts '/' into entry names on every platform: "Data/ui/a/b.png" below
            // "Data/ui" is stored as "a/b.png".
            entries.emplace_back(fs::relative(it->path(), source).generic_string(), it->path().string());
        }
        if (ec) {
            Log::System().Error("FileUtils.CompressFolderOrFile - Failed to list \"{0}\": {1}", folderPath, ec.message());
            return false;
        }
        std::sort(entries.begin(), entries.end());
    } else {
        entries.emplace_back(fs::path(source).filename().string(), source);
    }

    Platform::ZipWriter writer;
    Platform::ZipResult result = writer.Create(archive, COMPRESSION_LEVEL);
    // The result carries through the whole sequence: the first failure ends the loop, skips Close
    // and is the one logged below.
    for (size_t i = 0; result == Platform::ZipResult::Ok && i < entries.size(); ++i)
        result = writer.AddFile(entries[i].first, entries[i].second, COMPRESS_CHUNK_BYTES);
    if (result == Platform::ZipResult::Ok)
        result = writer.Close();
    // Printed whatever the result, because a source file that fails to read does not by itself
    // make the archive fail.
    for (const std::string& readError : writer.ReadErrors())
        Platform::Console::LogError(readError);
    if (result != Platform::ZipResult::Ok) {
        Log::System().Error("FileUtils.CompressFolderOrFile - Failed to write \"{0}\".({1}: {2})", archive,
                            Platform::ZipResultName(result), writer.ErrorText());
        return false;
    }
    return true;
}

bool FileUtils::DecompressToDirectory(const std::string& zipFilePath, const std::string& targetFolderPath, float& progress)
{
    // Tested before the archive is touched, so a suspended call neither raises for a missing file
    // nor changes progress.
    if (m_skipDecompress.load())
        return false;
    // Walks the archive once just to learn whether it can be read; the number itself is not used
    // further. A missing archive raises from here, before progress is reset.
    const int count = GetZippedFileCount(zipFilePath);
    if (count < 0) {
        Log::System().Error("FileUtils.DecompressToDirectory - \"{0}\" could not be read.", zipFilePath);
        return false;
    }
    progress = 0;

    Platform::ZipReader reader;
    Platform::ZipResult result = reader.Open(zipFilePath);
    if (result == Platform::ZipResult::Ok) {
        const Platform::ZipProgress onEntry = [&progress](uint64_t done, uint64_t total) {
            // An archive without entries would divide zero by zero, so it counts as finished.
            // Otherwise 3 of 12 entries gives 0.25.
            progress = total == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
        };
        result = reader.ExtractAll(targetFolderPath, onEntry, &m_skipDecompress);
    }
    switch (result) {
    case Platform::ZipResult::Ok:
        // Ends at exactly 1 even if no entry was there to report progress.
        progress = 1;
        return true;
    // Not logged, since stopping was asked for; progress keeps the last value it reached.
    case Platform::ZipResult::Suspended:
        return false;
    case Platform::ZipResult::UnsafeEntryName:
        Log::System().Error("FileUtils.DecompressToDirectory - \"{0}\" was refused: an entry would leave \"{1}\".({2})",
                            zipFilePath, targetFolderPath, reader.ErrorText());
        return false;
    default:
        Log::System().Error("FileUtils.DecompressToDirectory - Failed to extract \"{0}\" into \"{1}\".({2}: {3})",
                            zipFilePath, targetFolderPath, Platform::ZipResultName(result), reader.ErrorText());
        return false;
    }
}

void FileUtils::SuspendDecompress() { m_skipDecompress.store(true); }

int FileUtils::GetZippedFileCount(const std::string& zipFilePath)
{
    ConsoleTrace(SafeFormat("- counting entries of \"{0}\"", zipFilePath));
    std::error_code ec;
    // A missing archive raises, while one that exists but cannot be read gives -1. exists clears
    // ec for a file that is simply absent, so the reason has to be supplied by hand.
    if (!fs::exists(zipFilePath, ec))
        throw fs::filesystem_error("FileUtils.GetZippedFileCount", zipFilePath,
                                   ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));

    Platform::ZipReader reader;
    if (const Platform::ZipResult opened = reader.Open(zipFilePath); opened != Platform::ZipResult::Ok) {
        Platform::Console::LogError(SafeFormat("{0}: {1}", Platform::ZipResultName(opened), reader.ErrorText()));
        ConsoleTrace("- failed, -1");
        return -1;
    }
    int64_t count = 0;
    Platform::ZipEntry entry;
    while (reader.Next(entry))
        ++count;
    // Next returns false both at the end and on an error; comparing with the declared count tells
    // them apart. Stopping after 7 of 10 entries gives -1, not 7.
    if (count != reader.EntryCount()) {
        Platform::Console::LogError(reader.ErrorText());
        ConsoleTrace("- failed, -1");
        return -1;
    }
    ConsoleTrace(SafeFormat("- {0} entries", count));
    return static_cast<int>(count);
}

// --- Web-player text loading ---------------------------------------------------------------------

void FileUtils::SetWebGLConfigURL(std::string url) { s_WebGLConfigURL = std::move(url); }

const std::string& FileUtils::WebGLConfigURL() { return s_WebGLConfigURL; }

// Both parameters are taken by value so that the routine's frame owns them; references could
// dangle once it resumes after co_await.
Platform::Routine FileUtils::LoadTextByWebRequest(std::string fileName, std::function<void(const std::string&)> callBack)
{
    const std::string storagePath = userDataPath + "/Config/" + fileName;
    if (CheckFileDirectoryExist(storagePath)) {
        if (callBack)
            callBack(ReadFileSync(storagePath));
        co_return;
    }

    std::string base = s_WebGLConfigURL.empty() ? Platform::Application::StreamingAssetsPath() : s_WebGLConfigURL;
    // The empty test also protects back(). "cfg" and "cfg/" both lead to "cfg/a.json", while an
    // empty base gives "/a.json", which is then read from disk.
    if (base.empty() || base.back() != '/')
        base += '/';
    const std::string url = base + fileName;

    std::string text;
    std::string error;
    bool ok = false;
    if (const std::optional<std::string> path = LocalPathOf(url)) {
        // A local file is read without suspending the routine.
        const std::optional<std::error_code> readError = ReadWholeFile(*path, text);
        ok = !readError;
        if (readError)
            error = readError->message();
    } else {
        Platform::WebRequestDesc desc;
        desc.url = url;
        desc.timeoutSeconds = WEB_REQUEST_TIMEOUT_SECONDS;
        const std::shared_ptr<Platform::WebRequest> request = Platform::WebRequest::Send(std::move(desc));
        // Gives control back until the request finishes, where LoadWWW would block its thread in
        // Wait.
        co_await request;
        ok = request->IsOk();
        if (ok)
            text = request->Text();
        else
            error = request->Error();
    }

    if (ok) {
        WriteFileSync(text, storagePath);
    } else {
        Log::System().Error(LOAD_BY_WEB_REQUEST_FAILED, url, error);
        text.clear();
    }
    // An empty callBack is allowed. A failed load and an empty file look the same to the callback,
    // and only the log tells them apart.
    if (callBack)
        callBack(text);
}

// Returning false sends LoadTextByWebRequest to its loading branch each time.
bool FileUtils::CheckFileDirectoryExist(const std::string&) { return false; }
void FileUtils::CreateDirectoryMkdir(const std::string&) {}
void FileUtils::DeleteFile(const std::string&) {}
void FileUtils::WriteFileSync(const std::string&, const std::string&) {}
std::string FileUtils::ReadFileSync(const std::string&) { return {}; }

// Restores the private static state only; decompressProgress and dictConfigMD5 keep their values.
void FileUtils::ResetForTests()
{
    m_skipDecompress.store(false);
    s_WebGLConfigURL.clear();
}

// ---- Writing whole files -------------------------------------------------------------------

namespace {

// Reads errno, so it has to be called directly after the failing system call.
std::string ErrnoText(const std::string& what, const std::string& path)
{
    return what + " \"" + path + "\": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // write may take fewer bytes than offered: if 4 of 10 are accepted, the view moves on and
        // the next round offers the other 6. EINTR means nothing was written, so the same bytes
        // are offered again. Empty data succeeds without a call.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

std::string FileUtils::WriteFileAtomically(const std::string& target, std::string_view text,
    const std::function<void(const std::string& temporary)>& beforeReplace, bool flushFolder)
{
    const fs::path targetPath(target);
    // Refuses an empty path and one ending in a separator, such as "dir/", before anything is
    // created.
    if (targetPath.filename().empty())
        return "\"" + target + "\" is not a file path";
    // A bare "a.txt" has no parent, so the current folder is named explicitly. The temporary file
    // must lie beside the target because rename cannot cross file systems.
    const fs::path folder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");

    // Process id and counter together keep parallel writers of one target on separate files:
    // process 812 starts with ".a.txt.tmp-812-0".
    static std::atomic<unsigned> s_counter { 0 };
    const std::string temporary = (folder
        / ("." + targetPath.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-"
            + std::to_string(s_counter.fetch_add(1))))
                                      .string();

    // The new file keeps the old one's permissions, made writable for its owner.
    mode_t mode = 0644;
    struct stat old { };
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // The mask drops the file type and keeps the permission, set-id and sticky bits. An old mode
    // of 0444 becomes 0644; a target that does not exist yet gets 0644.
    if (replacing)
        mode = (old.st_mode & 07777) | S_IWUSR;

    // O_EXCL makes a leftover file of the same name an error instead of writing into it. The file
    // stays private at 0600 until fchmod sets the final mode, which, unlike a mode given to open,
    // is not reduced by the umask.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return ErrnoText("cannot create", temporary);
    std::string error;
    // Each step runs only if the one before it succeeded. The mode is set before fsync, so the
    // flush covers it too.
    if (!WriteAll(fd, text))
        error = ErrnoText("cannot write", temporary);
    else if (::fchmod(fd, mode) != 0)
        error = ErrnoText("cannot set the permissions of", temporary);
    else if (::fsync(fd) != 0)
        error = ErrnoText("cannot flush", temporary);
    // Always closes the descriptor, but a close error counts only when no earlier step has failed,
    // so the first cause is the one returned.
    if (::close(fd) != 0 && error.empty())
        error = ErrnoText("cannot close", temporary);

    if (error.empty()) {
        try {
            if (beforeReplace)
                beforeReplace(temporary);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // The target is untouched until this call, so each earlier failure leaves the old file in
    // place.
    if (error.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = ErrnoText("cannot replace", target);
    // The message is already built here, so unlink may change errno without spoiling it.
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return error;
    }
    if (!flushFolder)
        return {};
    // The rename itself is durable only once the folder is flushed.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures from here on are not reported: the target already holds the new text, so the write
    // counts as done.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace Basalt
