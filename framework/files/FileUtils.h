#pragma once
// FileUtils: where the framework's files live and how they are read on each platform.
//
// Three places hold files:
//   streaming assets   what ships inside the application package (StreamingAssetsPath); on
//                      Android it lies inside the compressed package and is read through a
//                      web-style load (LoadWWW), everywhere else as plain files.
//   persistent data    what the application writes at run time (PersistentDataPath).
//   cache folder       downloaded content, "Updates" (CachedFileFolder): a file there overrides
//                      the shipped file of the same relative name. On Android and iOS it lies
//                      below the persistent data folder; elsewhere it is the relative path
//                      "Updates" (below the current folder).
//
//     std::string path = Basalt::FileUtils::GetAssetPath("Android/ui.bundle");  // cached copy first
//     auto reader = Basalt::FileUtils::LoadText("client.config");               // null when missing
//     std::string text = Basalt::FileUtils::LoadString("Strings/zhCN/GLOBAL.txt"); // raises when unreadable
//     Basalt::FileUtils::DecompressToDirectory(zip, folder, Basalt::FileUtils::decompressProgress);
//
// Addresses. GetFileUrl gives "file://" + path for plain files (no percent-encoding: the path
// follows as it is) and the package address on Android. LoadWWW reads "file://" addresses, and
// addresses without a scheme (the Android streaming-assets folder of a desktop-hosted engine),
// straight from the file system instead of through the web layer, so such paths may contain any
// character; http: and https: go through Platform::WebRequest.
//
// Failures are logged on Log::System() and give a neutral result, except:
//   LoadWWW                 logs "LoadWWW() - \"{address}\" www load failed.({error})" and raises
//                           WWWLoadException with the same text (so does LoadString on Android,
//                           and LoadTextFromWWW).
//   LoadString              raises std::filesystem::filesystem_error when the file cannot be read.
//   GetZippedFileCount,     raise std::filesystem::filesystem_error for a missing archive.
//   DecompressToDirectory
//
// Zip archives go through the engine layer's zip library (platform/zip/ZipArchive.h), which
// refuses entry names that would leave the target folder (absolute paths, "..", drive letters,
// backslash tricks, links) and checks declared sizes against the data; such an archive is
// refused whole, before anything is written.
//
// Main thread, except that the path getters may be called from any thread. LoadWWW blocks its
// caller until the load is done; the transfer itself runs on the web layer's thread, so this is
// safe from the main thread (the frame loop stands still meanwhile).
#include "framework/core/EnumUtils.h"
#include "platform/Routine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Basalt {

// Raised by LoadWWW when an address cannot be loaded; what() is the logged line.
class WWWLoadException : public std::runtime_error {
public:
    WWWLoadException(const std::string& message, std::string url, std::string error)
        : std::runtime_error(message), m_url(std::move(url)), m_error(std::move(error))
    {
    }
    const std::string& Url() const noexcept { return m_url; }
    const std::string& Error() const noexcept { return m_error; }

private:
    std::string m_url;
    std::string m_error;
};

// A finished LoadWWW: the body, as text and as bytes.
struct WWWLoad {
    std::string url;
    std::string text;
    std::span<const uint8_t> Bytes() const
    {
        return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
    }
};

class FileUtils final {
public:
    // Writes `text` to a temporary file beside `path`, flushes it, then renames it over `path`
    // (and, with `flushFolder`, flushes the folder): at every moment `path` is the old file or
    // the whole new one. Flushing the data before the rename is what makes a crash leave a whole
    // file; the folder's flush only makes the rename itself reach the disk at once, without
    // which a crash soon after may bring the old file back. The new file keeps an existing
    // file's permissions. `beforeReplace` (tests) runs on the temporary file just before the
    // rename; an error it raises fails the write. Returns the error text, empty on success; a
    // failed write leaves no temporary file behind.
    static std::string WriteFileAtomically(const std::string& path, std::string_view text,
        const std::function<void(const std::string& temporary)>& beforeReplace = {}, bool flushFolder = true);

    FileUtils() = delete;

    // A place callers may pass as DecompressToDirectory's progress; nothing else writes it.
    static inline float decompressProgress = 0;
    // File name -> MD5, filled by game code; unused while the storage hooks below are empty.
    static inline std::map<std::string, std::string> dictConfigMD5;

    static constexpr std::array<char, 2> FOLDER_SEPARATOR_CHARS { '/', '\\' };
    static constexpr std::string_view CACHE_FOLDER_NAME = "Updates";

    // --- Paths ---------------------------------------------------------------------------------
    // In the authoring environment the current folder + "/Data", else the engine's folder.
    static std::string StreamingAssetsPath();
    // The engine's persistent data folder, created when missing ("FileUtils.PersistentDataPath -
    // Error creating {0}. Exception={1}" when that fails; the path is returned anyway).
    static std::string PersistentDataPath();
    // The member name of the OS category ("Android", "iOS", "Windows", ...); downloaded bundles
    // live in the sub-folder of the cache folder of that name.
    static std::string PlatformName();
    static bool IsPlatformName(std::string_view name);

    static std::string CachedFileFolder();
    static std::string CachedFilePath(std::string_view fileName); // folder + "/" + name

    // The cached copy when it exists; else on Android "{dataPath}!assets/{name}" (inside the
    // package); else the streaming-assets path + "/" + name, except for a web player outside the
    // authoring environment, which reads the persistent data folder.
    static std::string GetAssetPath(std::string_view fileName);
    // "file://" + the cached copy when it exists; else on Android the engine's streaming-assets
    // address + "/" + name; else "file://" + StreamingAssetsPath() + "/" + name.
    static std::string GetFileUrl(std::string_view fileName);

    // The text after the last '/', or all of it.
    static std::string GameAssetPathToName(std::string_view path);
    // Splits at the last '/' or '\': "a/b/c.txt" -> b and c.txt, "dir/" -> dir and none,
    // "/c.txt" -> none and c.txt, "c.txt" -> none and c.txt. Returns whether either was set;
    // both start as none and an empty path gives false.
    static bool GetLastFolderAndFileFromPath(std::string_view path, std::optional<std::string>& folderName,
                                             std::optional<std::string>& fileName);
    // "Strings/zhCN/a.txt" with "enUS" -> "Strings/enUS/a.txt" (a folder ending in the default
    // locale's name has that segment replaced); "Strings/x/a.txt" -> "Strings/x/enUS/a.txt";
    // "a.txt" -> "enUS/a.txt".
    static std::string MakeLocalizedPathFromSourcePath(std::string_view localeName, std::string_view path);
    template <NamedEnum Locale>
    static std::string MakeLocalizedPathFromSourcePath(Locale locale, std::string_view path)
    {
        return MakeLocalizedPathFromSourcePath(EnumUtils::GetName(locale), path);
    }
    // The default locale's name, the one shipped string files are filed under.
    static constexpr std::string_view DEFAULT_LOCALE_NAME = "zhCN";

    // Authoring-environment paths: '\' becomes '/' and everything before the first "/Assets"
    // (any case) goes, so the result starts with "Assets"; unchanged without such a part.
    static std::string MakeSourceAssetPath(std::string_view path);
    static std::string MakeSourceAssetPath(std::string_view folder, std::string_view file);
    static std::string MakeMetaPathFromSourcePath(std::string_view path); // + ".meta"
    static std::string MakeSourceAssetMetaPath(std::string_view path);

    // --- Reading -------------------------------------------------------------------------------
    // The whole file as text: on Android through LoadWWW(GetFileUrl(name)), elsewhere from
    // GetAssetPath(name). Raises when it cannot be read (see the top).
    static std::string LoadString(const std::string& fileName);
    static std::string LoadTextFromWWW(const std::string& fileName);
    // A reader over the file, or null when it does not exist (on Android: when the load failed).
    static std::unique_ptr<std::istream> LoadText(const std::string& fileName);
    // Loads an address, blocking the caller until done.
    static WWWLoad LoadWWW(const std::string& url);

    // --- Writable flags ------------------------------------------------------------------------
    // Writable adds the owner's write permission; read-only removes every write permission.
    // False for a missing file; true without writing when nothing would change; else whether
    // the permissions read back as asked. Errors: warning "FileUtils.SetFileWritableFlag -
    // Exception: {message}" and false.
    static bool SetFileWritableFlag(const std::string& path, bool setWritable);
    // Every file of the folder and its sub-folders; true when the folder exists and every file
    // took the flag.
    static bool SetFolderWritableFlag(const std::string& dirPath, bool writable);

    // --- Zip archives --------------------------------------------------------------------------
    // Writes targetFolder + "/" + (name of the folder or file without extension) + ".zip" at
    // level 9: every file below the folder, named by its path relative to it (a single file by
    // its name). Files are read in 1024-byte chunks; a file that fails to read ends its entry
    // there and is reported on the engine's error log. Returns whether the archive was written.
    static bool CompressFolderOrFile(const std::string& folderPath, const std::string& targetFolderPath);
    // Extracts every entry below targetFolder (folders created as needed, files replaced),
    // setting progress to entries done / entry count after each entry. Returns false when it
    // was suspended (SuspendDecompress, checked between entries and between chunks) or the
    // archive could not be extracted, the reason logged.
    static bool DecompressToDirectory(const std::string& zipFilePath, const std::string& targetFolderPath, float& progress);
    // Makes every running and later DecompressToDirectory stop and return false, for the rest of
    // the process. Any thread.
    static void SuspendDecompress();
    // Entries, folders included; -1 when the archive cannot be read (reason on the engine
    // console's error channel). Traces its steps as console warnings " rc GetZippedFileCount ...".
    static int GetZippedFileCount(const std::string& zipFilePath);

    // --- Web-player text loading ---------------------------------------------------------------
    static void SetWebGLConfigURL(std::string url);
    static const std::string& WebGLConfigURL();
    // Frame routine: GET (WebGL config URL, else the engine's streaming-assets path) + "/" + name
    // with a 5 s time-out. The text goes to WriteFileSync(text, userDataPath + "/Config/" + name)
    // and then to callBack; on failure "LoadTextByWebRequest() - \"{0}\" www load failed.({1})"
    // is logged and callBack gets the empty text. A cached copy (CheckFileDirectoryExist) would be
    // read with ReadFileSync instead; with the empty hooks below there never is one.
    static Platform::Routine LoadTextByWebRequest(std::string fileName, std::function<void(const std::string&)> callBack);

    // Storage hooks for platforms with a file storage of their own. This build has none: the
    // path is empty, nothing exists, writes do nothing and reads give the empty text.
    static inline const std::string userDataPath;
    static bool CheckFileDirectoryExist(const std::string& path);
    static void CreateDirectoryMkdir(const std::string& path);
    static void DeleteFile(const std::string& path);
    static void WriteFileSync(const std::string& data, const std::string& path);
    static std::string ReadFileSync(const std::string& path);

    // Tests: lifts SuspendDecompress and forgets the WebGL config URL.
    static void ResetForTests();

private:
    static std::atomic<bool> m_skipDecompress;
    static std::string s_WebGLConfigURL;
};

} // namespace Basalt
