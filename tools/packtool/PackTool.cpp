/*
 * Builds the zip packages of a set of numbered version folders: one full package per version, one
 * incremental package from each older version to each newer one, the single files and, on request,
 * a JSON reply. Build creates one Builder, whose Run goes through fixed stages: check, scan, hash,
 * plan, patch, copy, list, pack, reply and prune. The stages share vectors of versions, patch jobs
 * and package plans, and the later vectors hold pointers and paths derived from the earlier ones.
 * Slow stages spread their work over RunParallel, each job changing only its own element. The
 * first failure reported by a stage ends the build.
 */
#include "tools/packtool/PackTool.h"

#include "framework/files/CryptoUtils.h"
#include "platform/patch/PatchTools.h"
#include "platform/zip/ZipArchive.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace Morrow::PackTool {

namespace fs = std::filesystem;

namespace {

// Every zip entry (and every served single file, the packages' source) carries this time, so
// that the packages depend on file contents only: 2001-01-01 00:00:00 UTC.
constexpr time_t FIXED_ENTRY_TIME = 978307200;

// Prefix of everything this tool writes under a temporary name; such names are refused in
// the content and swept from the output folder.
constexpr const char* TEMP_PREFIX = ".packtool-";

// RefusalReason keeps content files off this name, so a package has exactly one such entry and
// WriteMd5Lists can find it by name.
constexpr const char* MD5_LIST_NAME = "MD5.json";
constexpr size_t ZIP_READ_CHUNK = size_t{1} << 20;

// Travels as an optional: an empty MaybeFailure means success, so a caller can write "if (auto f =
// Step()) return f;" and carry on otherwise.
struct Failure {
    PackResult code;
    std::string error;
};
using MaybeFailure = std::optional<Failure>;

// Changes ASCII letters only, whatever the locale. The bytes of multi-byte UTF-8 characters lie
// outside 'A'..'Z' and pass through unchanged.
std::string ToLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// An empty text gives false. ParseVersion relies on this when it reads name[0], and so does the
// package name check, which must not accept a bare ".zip".
bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<digits>.zip", optionally followed by a suffix (the temporary files of an interrupted run).
bool LooksLikePackageName(const std::string& name, bool allowSuffix)
{
    size_t dot = name.find(".zip");
    if (dot == std::string::npos || !AllDigits(std::string_view(name).substr(0, dot)))
        return false;
    // With a suffix allowed, "12.zip.tmp" matches because a dot follows ".zip", while "12.zipx"
    // does not. A name that ends right after ".zip" is settled by the first test, so name[dot + 4]
    // is read only when that character exists.
    return name.size() == dot + 4 || (allowSuffix && name[dot + 4] == '.');
}

// A version number: an integer >= 1 that fits the reply's 32-bit field, written without
// leading zeros (so that "01" cannot quietly become "1.zip").
std::optional<int> ParseVersion(const std::string& name)
{
    // This refuses plain "0" as well as "01". Zero therefore stays free to mark a full package in
    // PackageInfo::fromVersion.
    if (!AllDigits(name) || name[0] == '0')
        return std::nullopt;
    int value = 0;
    // from_chars reports overflow instead of wrapping: "2147483647" is accepted and "2147483648"
    // comes back with an error in ec.
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return value;
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: 0x41 none, 0xC3 one, 0xE2 two,
        // 0xF0 three. The value 99 marks a byte that cannot start a character, such as a stray
        // 0x80.
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 99;
        // Lead bytes 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8 forbids. The
        // last test catches a character cut off by the end of the text, before the loop below
        // would read past it.
        if (extra == 99 || (extra == 1 && c < 0xC2) || text.size() - i <= extra)
            return false;
        // Each continuation byte must have the form 10xxxxxx, which the mask 0xC0 isolates.
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Why a version may not hold a file of this name (see the header), or none.
std::optional<std::string> RefusalReason(const std::string& name)
{
    // The patch and digest list tests ignore case, so "Hero.PATCH" and "md5.JSON" are refused too.
    // The patch test also matches in the middle of a name, as in "a.patch.txt".
    const std::string lower = ToLower(name);
    if (lower.find(".patch") != std::string::npos)
        return "the launcher would take it for a patch";
    if (lower == ToLower(MD5_LIST_NAME))
        return "the name is reserved for the packages' own list of digests";
    // For example, "1.zip" inside version 3 would be served as 3/1.zip, exactly where the
    // incremental package from version 1 goes.
    if (LooksLikePackageName(name, false))
        return "it would collide with an incremental package in the server layout";
    if (name.rfind(TEMP_PREFIX, 0) == 0)
        return "the prefix is reserved for this tool's temporary files";
    if (!IsValidUtf8(name))
        return "the name is not valid UTF-8";
    // A name that normalising would alter is refused rather than renamed, so the served file, the
    // zip entry and the digest list all use one spelling.
    auto normalised = Platform::NormaliseEntryName(name);
    if (!normalised || *normalised != name)
        return "the name cannot be a zip entry as it stands";
    return std::nullopt;
}

// Changed files the launcher must receive whole (see the header for why).
bool ShipsWhole(const std::string& name)
{
    if (name == "bundle.json" || name == "BundleType.json" || name == "assembly.bundle")
        return true;
    // Only the last extension is cut off, and case is ignored: "Assembly.dll" ships whole, while
    // "assembly.extra.dll" has the stem "assembly.extra" and may be patched. The names above must
    // match exactly.
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return ToLower(stem) == "assembly";
}

// Used for progress lines. Bytes and KiB are whole numbers rounded down, so 1536 gives "1 KiB";
// from 1 MiB on there is one decimal, so 1572864 gives "1.5 MiB".
std::string HumanSize(uint64_t bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof(text), "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < (uint64_t{1} << 20))
        std::snprintf(text, sizeof(text), "%llu KiB", static_cast<unsigned long long>(bytes / 1024));
    else if (bytes < (uint64_t{1} << 30))
        std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    else
        std::snprintf(text, sizeof(text), "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    return text;
}

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// Sets both access and modification time. It must run after the last write to a file, because a
// later write would bring back the current time.
bool StampFixedTime(const std::string& path, std::string& error)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = FIXED_ENTRY_TIME;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        error = "cannot set the time of " + Quote(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Moves a finished file into its place. A folder standing where the file goes is a leftover
// of an older layout and is removed first.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder does not count as a folder
    // here: the rename replaces the link and leaves its target alone.
    if (fs::is_directory(fs::symlink_status(to, ec)))
        fs::remove_all(to, ec);
    // Rename replaces an existing file in one step, so a reader finds either the old file or the
    // new one. It works only within one filesystem, which is why temporary files are created near
    // their destination.
    fs::rename(from, to, ec);
    if (ec) {
        error = "cannot move " + Quote(from) + " to " + Quote(to) + ": " + ec.message();
        // The message is composed before this call, since remove overwrites ec. After a failed
        // move the temporary file is not left behind.
        fs::remove(from, ec);
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& content, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Tested after close, because buffered data may reach the disk only then. A failed open also
    // leaves the stream in a failed state, so this one test covers opening, writing and closing.
    if (!out) {
        error = "cannot write " + Quote(path);
        return false;
    }
    return true;
}

// Whether one path lies inside the other (or they are the same), compared component-wise
// after resolving what exists of them.
bool Overlaps(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    fs::path ca = fs::weakly_canonical(a, ec);
    if (ec)
        ca = fs::absolute(a).lexically_normal();
    fs::path cb = fs::weakly_canonical(b, ec);
    if (ec)
        cb = fs::absolute(b).lexically_normal();
    // A trailing slash yields an empty last component. Untrimmed, "/a/b/" would differ from
    // "/a/b/c" at that component and the overlap would be missed.
    auto trim = [](fs::path p) { return p.has_filename() ? p : p.parent_path(); };
    ca = trim(ca);
    cb = trim(cb);
    // The walk ends with the shorter path, so "/a/b" overlaps "/a/b/c" in either order. Comparing
    // components rather than characters keeps "/a/b" and "/a/bc" apart.
    auto ia = ca.begin(), ib = cb.begin();
    for (; ia != ca.end() && ib != cb.end(); ++ia, ++ib)
        if (*ia != *ib)
            return false;
    return true;
}

// ---- The worker pool -------------------------------------------------------------------------

using LineSink = std::function<void(std::string)>;
using ParallelJob = std::function<MaybeFailure(size_t index, const LineSink& say)>;

// Runs job(0) .. job(count - 1) on up to `threads` workers while the calling thread hands the
// workers' lines to `progress` (so callers never see their callback on another thread). After
// a failure no new job starts; of several failures the one of the lowest index is returned,
// which keeps the reported error independent of scheduling where it can be.
MaybeFailure RunParallel(size_t count, unsigned threads, const ParallelJob& job,
                         const std::function<void(const std::string&)>& progress)
{
    if (count == 0)
        return std::nullopt;
    // The mutex guards lines, failure, failedIndex and running. The condition variable wakes the
    // calling thread for a new line or a finished worker.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> lines;
    MaybeFailure failure;
    // Starts above every real index, so the first failure is taken whichever job it comes from.
    size_t failedIndex = SIZE_MAX;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    // Counts workers that have not finished. There is at least one and never more than there are
    // jobs: 8 threads for 3 jobs give 3 workers.
    size_t running = std::min<size_t>(threads == 0 ? 1 : threads, count);

    // A worker only queues its line and goes on; it does not wait for the progress callback.
    const LineSink say = [&](std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
        wake.notify_all();
    };
    auto worker = [&] {
        while (!stop.load()) {
            // Indices are handed out once each and in ascending order. If job 5 fails, jobs 0 to 4
            // have already been taken and still run to their end, so one of them can replace the
            // error with its own.
            size_t index = next.fetch_add(1);
            if (index >= count)
                break;
            MaybeFailure result;
            // An exception that left a thread's function would terminate the whole process, so it
            // is turned into an ordinary failure here.
            try {
                result = job(index, say);
            } catch (const std::exception& e) {
                result = Failure{PackResult::WriteError, std::string("unexpected error: ") + e.what()};
            }
            if (result) {
                std::lock_guard<std::mutex> lock(mutex);
                if (index < failedIndex) {
                    failure = std::move(result);
                    failedIndex = index;
                }
                stop.store(true);
            }
        }
        // A worker signs off only after its last line is queued. Once running is 0, no further
        // line can arrive.
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        wake.notify_all();
    };

    std::vector<std::thread> pool;
    // Copied before any thread starts, since early workers may already be lowering running while
    // the loop below is still creating the others.
    const size_t workers = running;
    pool.reserve(workers);
    for (size_t i = 0; i < workers; ++i)
        pool.emplace_back(worker);
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !lines.empty() || running == 0; });
            while (!lines.empty()) {
                std::string line = std::move(lines.front());
                lines.pop_front();
                // The callback runs without the lock, so a slow one does not block workers that
                // want to queue a line or record a failure.
                lock.unlock();
                if (progress)
                    progress(line);
                lock.lock();
            }
            // The inner loop left with the queue empty and the lock held, so a zero here means
            // that no line is lost. If workers remain, the outer loop waits again.
            if (running == 0)
                break;
        }
    }
    // After the joins no other thread can touch failure, so it is returned without the lock.
    for (auto& t : pool)
        t.join();
    return failure;
}

// ---- What is built ----------------------------------------------------------------------------

struct ContentFile {
    // The bare file name inside the version folder. It also serves as the zip entry name and as
    // the name in the served folder.
    std::string name;
    std::string source; // the input file
    uint64_t size = 0;
    // Empty until HashFiles fills it in. Plan compares digests and must therefore run later.
    std::string md5;
};

struct Version {
    int number = 0;
    std::string folder;
    std::vector<ContentFile> files; // sorted by name

    // Binary search, so files must be sorted by name with the same comparison, as ScanVersion
    // leaves them. Returns null for an unknown name; otherwise the pointer stays valid only while
    // the vector is unchanged.
    const ContentFile* Find(const std::string& name) const
    {
        auto it = std::lower_bound(files.begin(), files.end(), name,
                                   [](const ContentFile& f, const std::string& n) { return f.name < n; });
        return it != files.end() && it->name == name ? &*it : nullptr;
    }
};

// One distinct patch, which several packages may share. from and to point into the versions' file
// lists; the version numbers serve messages only and name the first pair of versions that needed
// the patch.
struct PatchJob {
    const ContentFile* from = nullptr;
    const ContentFile* to = nullptr;
    int fromVersion = 0;
    int toVersion = 0;
    std::string patchPath;
    uint64_t patchBytes = 0;
};

// name is what the zip shows, source the file on disk that supplies the bytes. Plan fills in
// sources that do not exist yet; later stages create them before WritePackages reads them.
struct Entry {
    std::string name;
    std::string source;
};

struct PackagePlan {
    // fromVersion 0 stands for a full package. bytes is known only after WritePackage has closed
    // the zip.
    PackageInfo info;
    std::vector<Entry> entries;
    struct Digest {
        std::string file; // the installed name (a patch's result, not the patch)
        std::string md5;
        uint64_t size = 0;
    };
    std::vector<Digest> md5List; // every file the package installs
    std::vector<size_t> patchJobs;                              // indices, parallel to patch entries
};

// Removes the work folder however the build ends.
struct WorkFolder {
    // Stays empty until PrepareOutput sets it, so a build that fails earlier removes nothing.
    std::string path;
    ~WorkFolder()
    {
        if (!path.empty()) {
            // The error is dropped on purpose: this may run while an exception unwinds the stack,
            // when a second one would end the process.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

// Serves a single build. LoadVersions adds to m_versions without clearing it, so a second Run on
// the same object would report its versions as duplicates.
class Builder {
public:
    explicit Builder(const BuildOptions& options) : m_options(options) {}

    MaybeFailure Run(BuildResult& result)
    {
        // The stages up to HashFiles only read. A bad option, a refused name or an unreadable
        // input is reported before the output folder is touched.
        if (auto f = CheckOptions())
            return f;
        if (auto f = LoadVersions())
            return f;
        if (auto f = HashFiles())
            return f;
        if (auto f = PrepareOutput())
            return f;
        // Needs the digests from HashFiles to tell changed files from unchanged ones, and the work
        // folder's path from PrepareOutput to name the temporary files.
        Plan();
        if (auto f = MakePatches())
            return f;
        // Must come before WritePackages, since the packages take their unpatched content from
        // these copies and not from the version folders.
        if (auto f = CopySingleFiles())
            return f;
        if (auto f = WriteMd5Lists())
            return f;
        if (auto f = WritePackages())
            return f;
        // CheckOptions has refused an empty list and LoadVersions has sorted it, so the last
        // version exists and is the newest.
        result.newestVersion = m_versions.back().number;
        result.resDesc = ResDesc();
        result.patchesMade = static_cast<unsigned>(m_patches.size());
        // Written only after the packages are in place, so the reply does not announce a version
        // that cannot be fetched yet.
        if (!m_options.replyFile.empty())
            if (auto f = WriteReply(result.resDesc))
                return f;
        // Runs last, so that stale packages disappear only once their replacements, and the reply
        // if one was asked for, are complete.
        Prune();
        for (const auto& p : m_packages)
            result.packages.push_back(p.info);
        return std::nullopt;
    }

private:
    // For the calling thread only. Jobs inside RunParallel use their say argument instead, which
    // brings the line back to this thread.
    void Report(const std::string& line) const
    {
        if (m_options.progress)
            m_options.progress(line);
    }

    std::string OutPath(const std::string& relative) const { return m_out + "/" + relative; }

    MaybeFailure CheckOptions()
    {
        if (m_options.versionFolders.empty())
            return Failure{PackResult::UsageError, "no version folders given"};
        if (m_options.outFolder.empty())
            return Failure{PackResult::UsageError, "no output folder given"};
        if (m_options.zipLevel < 0 || m_options.zipLevel > 9)
            return Failure{PackResult::UsageError, "zip level " + std::to_string(m_options.zipLevel) + " is outside 0..9"};
        if (m_options.zstdLevel < 1 || m_options.zstdLevel > 19)
            return Failure{PackResult::UsageError,
                           "zstd level " + std::to_string(m_options.zstdLevel) + " is outside 1..19"};
        if (m_options.threads < 0)
            return Failure{PackResult::UsageError, "a negative thread count"};
        // Trailing slashes are cut before the test for emptiness, so an address made only of
        // slashes counts as missing when a reply file is wanted.
        m_resURL = m_options.resURL;
        while (!m_resURL.empty() && m_resURL.back() == '/')
            m_resURL.pop_back();
        if (!m_options.replyFile.empty() && m_resURL.empty())
            return Failure{PackResult::UsageError, "a reply file needs the resource address (--res-url)"};
        // Gives the folder one spelling: "out/./a/" becomes "out/a". OutPath adds its own slash,
        // and Prune recognises the work folder by comparing paths as text.
        m_out = fs::path(m_options.outFolder).lexically_normal().generic_string();
        while (m_out.size() > 1 && m_out.back() == '/')
            m_out.pop_back();
        // A thread count of 0 asks for one worker per hardware thread. hardware_concurrency may
        // return 0 when it cannot tell, hence the minimum of 1.
        m_threads = m_options.threads > 0 ? static_cast<unsigned>(m_options.threads)
                                          : std::max(1u, std::thread::hardware_concurrency());
        return std::nullopt;
    }

    MaybeFailure LoadVersions()
    {
        for (const std::string& given : m_options.versionFolders) {
            // Without this, "content/12/" would have an empty last component and no version number
            // could be read from it. The message still quotes the folder as it was given.
            std::string folder = given;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            std::error_code ec;
            // Follows symbolic links, so a link to a folder is accepted; the version number comes
            // from the link's own name.
            auto status = fs::status(folder, ec);
            if (!fs::exists(status))
                return Failure{PackResult::VersionFolderMissing, "version folder " + Quote(given) + " does not exist"};
            if (!fs::is_directory(status))
                return Failure{PackResult::VersionFolderMissing, "version folder " + Quote(given) + " is not a folder"};
            const std::string name = fs::path(folder).filename().generic_string();
            auto number = ParseVersion(name);
            if (!number)
                return Failure{PackResult::BadVersionName,
                               "version folder " + Quote(given) + ": its name " + Quote(name) +
                                   " is not a version number (an integer >= 1 without leading zeros)"};
            // Compares numbers, not paths: "a/3" and "b/3" are different folders but would both
            // produce 3.zip.
            for (const auto& v : m_versions)
                if (v.number == *number)
                    return Failure{PackResult::DuplicateVersion, "version " + name + " is given twice: " +
                                                                     Quote(v.folder) + " and " + Quote(given)};
            // Checked in both directions. Output inside a version folder would be taken for
            // content, and a version folder inside the output could be overwritten or pruned.
            if (Overlaps(folder, m_out))
                return Failure{PackResult::UsageError, "the output folder " + Quote(m_options.outFolder) +
                                                           " overlaps the version folder " + Quote(given)};
            // A reply written there would join the version's content and be picked up by the next
            // build, or replace a content file of the same name.
            if (!m_options.replyFile.empty() && Overlaps(folder, m_options.replyFile))
                return Failure{PackResult::UsageError,
                               "the reply file " + Quote(m_options.replyFile) + " lies in the version folder " + Quote(given)};
            Version version;
            version.number = *number;
            version.folder = folder;
            if (auto f = ScanVersion(version))
                return f;
            m_versions.push_back(std::move(version));
        }
        // Plan pairs each version with the ones before it, and Run, ResDesc and WriteReply take
        // the last as the newest. Both depend on ascending order, whatever order the folders were
        // given in.
        std::sort(m_versions.begin(), m_versions.end(),
                  [](const Version& a, const Version& b) { return a.number < b.number; });
        return std::nullopt;
    }

    // Takes the folder as it is or not at all: a subfolder, a special file or a refused name fails
    // the build instead of being skipped, so no content goes missing unnoticed.
    MaybeFailure ScanVersion(Version& version)
    {
        std::error_code ec;
        fs::directory_iterator it(version.folder, ec), end;
        if (ec)
            return Failure{PackResult::ReadError, "cannot list " + Quote(version.folder) + ": " + ec.message()};
        for (; it != end; it.increment(ec)) {
            const std::string name = it->path().filename().generic_string();
            const std::string where = "version " + std::to_string(version.number) + " holds ";
            std::error_code sec;
            // Follows links, so a link to a regular file counts as that file, while a dangling
            // link is reported as not a regular file.
            auto status = fs::status(it->path(), sec);
            if (fs::is_directory(status))
                return Failure{PackResult::UnsupportedContent,
                               where + "the folder " + Quote(name) + "; packages carry top-level files only"};
            if (!fs::is_regular_file(status))
                return Failure{PackResult::UnsupportedContent, where + Quote(name) + ", which is not a regular file"};
            if (auto why = RefusalReason(name))
                return Failure{PackResult::UnsupportedContent, where + "the file " + Quote(name) + ": " + *why};
            ContentFile file;
            file.name = name;
            file.source = it->path().generic_string();
            file.size = fs::file_size(it->path(), sec);
            if (sec)
                return Failure{PackResult::ReadError, "cannot read the size of " + Quote(file.source) + ": " + sec.message()};
            version.files.push_back(std::move(file));
        }
        // A failed increment turns the iterator into the end iterator, which leaves the loop like
        // a normal finish. Without this test, a partly listed folder would pass for a complete
        // version.
        if (ec)
            return Failure{PackResult::ReadError, "cannot list " + Quote(version.folder) + ": " + ec.message()};
        // Directory order is arbitrary. Sorting makes the digest lists repeatable and is what
        // Find's binary search requires.
        std::sort(version.files.begin(), version.files.end(),
                  [](const ContentFile& a, const ContentFile& b) { return a.name < b.name; });
        return std::nullopt;
    }

    MaybeFailure HashFiles()
    {
        // Flattens the files of all versions into one index range for RunParallel. The pointers
        // hold because no version or file list changes size here, and each job writes only its own
        // file's digest, so no lock is needed.
        std::vector<ContentFile*> all;
        for (auto& v : m_versions)
            for (auto& f : v.files)
                all.push_back(&f);
        return RunParallel(
            all.size(), m_threads,
            [&](size_t i, const LineSink&) -> MaybeFailure {
                auto md5 = Basalt::CryptoUtils::MD5File(all[i]->source);
                if (!md5)
                    return Failure{PackResult::ReadError, "cannot read " + Quote(all[i]->source)};
                all[i]->md5 = *md5;
                return std::nullopt;
            },
            m_options.progress);
    }

    MaybeFailure PrepareOutput()
    {
        std::error_code ec;
        fs::create_directories(m_out, ec);
        if (ec || !fs::is_directory(m_out))
            return Failure{PackResult::WriteError, "cannot create the output folder " + Quote(m_out) +
                                                       (ec ? ": " + ec.message() : std::string())};
        // Lies inside the output folder so that finished files can be renamed into place on the
        // same filesystem. The process id separates runs, and the prefix lets a later Prune sweep
        // what an interrupted run left.
        m_work.path = OutPath(std::string(TEMP_PREFIX) + "work-" + std::to_string(::getpid()));
        fs::remove_all(m_work.path, ec);
        fs::create_directory(m_work.path, ec);
        if (ec)
            return Failure{PackResult::WriteError, "cannot create " + Quote(m_work.path) + ": " + ec.message()};
        for (const auto& v : m_versions) {
            const std::string folder = OutPath(std::to_string(v.number));
            // Looks at the entry itself: a file or a symbolic link where the version's folder
            // belongs is removed, so that nothing is written through a link to somewhere else. A
            // real folder is kept, and creating it again is not an error.
            auto status = fs::symlink_status(folder, ec);
            if (fs::exists(status) && !fs::is_directory(status))
                fs::remove(folder, ec);
            fs::create_directory(folder, ec);
            if (ec)
                return Failure{PackResult::WriteError, "cannot create " + Quote(folder) + ": " + ec.message()};
        }
        return std::nullopt;
    }

    // Decides every package's entries and the distinct patches they need.
    void Plan()
    {
        // Identifies a patch by the digests and sizes of both sides, not by version. If a file is
        // the same in versions 1 and 2 and changes in 3, packages 3/1.zip and 3/2.zip share one
        // patch.
        std::map<std::tuple<std::string, uint64_t, std::string, uint64_t>, size_t> patchIndex;
        for (size_t vi = 0; vi < m_versions.size(); ++vi) {
            const Version& v = m_versions[vi];
            const std::string vName = std::to_string(v.number);

            PackagePlan full;
            full.info.path = vName + ".zip";
            full.info.version = v.number;
            for (const auto& f : v.files) {
                // The path in the output folder, which CopySingleFiles fills later; nothing is
                // read while planning.
                full.entries.push_back({f.name, SingleFile(v, f)});
                full.md5List.push_back({f.name, f.md5, f.size});
            }
            // Counts content files only; the digest list added below is not included.
            full.info.files = static_cast<int>(v.files.size());
            full.entries.push_back({MD5_LIST_NAME, m_work.path + "/md5-" + vName + ".json"});
            std::sort(full.entries.begin(), full.entries.end(),
                      [](const Entry& a, const Entry& b) { return a.name < b.name; });
            m_packages.push_back(std::move(full));

            // Pairs this version with every older one. Three versions give 3 full packages and 1 +
            // 2 = 3 incremental ones: 2/1.zip, 3/1.zip and 3/2.zip.
            for (size_t oi = 0; oi < vi; ++oi) {
                const Version& o = m_versions[oi];
                PackagePlan inc;
                inc.info.path = vName + "/" + std::to_string(o.number) + ".zip";
                inc.info.version = v.number;
                inc.info.fromVersion = o.number;
                // Walks the newer version's files, so a file that only the older version has leads
                // to no entry.
                for (const auto& f : v.files) {
                    const ContentFile* old = o.Find(f.name);
                    if (old && old->size == f.size && old->md5 == f.md5)
                        continue;
                    inc.md5List.push_back({f.name, f.md5, f.size});
                    // New files have nothing to patch against, and ShipsWhole names the changed
                    // ones that must not be patched. Both go in complete and are counted apart, as
                    // added or whole.
                    if (!old || ShipsWhole(f.name)) {
                        inc.entries.push_back({f.name, SingleFile(v, f)});
                        ++(old ? inc.info.whole : inc.info.added);
                        continue;
                    }
                    auto key = std::make_tuple(old->md5, old->size, f.md5, f.size);
                    // The value offered is the index the next job will get. If the key already
                    // exists, emplace leaves the stored index alone and no second job is made.
                    auto [it, inserted] = patchIndex.emplace(key, m_patches.size());
                    if (inserted) {
                        PatchJob job;
                        // These pointers reach into m_versions and are used by MakePatches later,
                        // so the versions must not be moved or resized from here on.
                        job.from = old;
                        job.to = &f;
                        job.fromVersion = o.number;
                        job.toVersion = v.number;
                        job.patchPath = m_work.path + "/patch-" + std::to_string(m_patches.size());
                        m_patches.push_back(std::move(job));
                    }
                    inc.entries.push_back({f.name + ".patch", m_patches[it->second].patchPath});
                    ++inc.info.patches;
                }
                inc.info.files = inc.info.patches + inc.info.added + inc.info.whole;
                const std::string md5Path =
                    m_work.path + "/md5-" + vName + "-" + std::to_string(o.number) + ".json";
                inc.entries.push_back({MD5_LIST_NAME, md5Path});
                // Sorted again because the suffix can change the order: "a" comes before "a.b",
                // but "a.patch" comes after it.
                std::sort(inc.entries.begin(), inc.entries.end(),
                          [](const Entry& a, const Entry& b) { return a.name < b.name; });
                m_packages.push_back(std::move(inc));
            }
        }
    }

    // Plan uses this as the source of an entry and CopySingleFiles as its destination, so both
    // must get the path from here.
    std::string SingleFile(const Version& v, const ContentFile& f) const
    {
        return OutPath(std::to_string(v.number) + "/" + f.name);
    }

    MaybeFailure MakePatches()
    {
        if (m_patches.empty())
            return std::nullopt;
        Report("making " + std::to_string(m_patches.size()) + " patch" + (m_patches.size() == 1 ? "" : "es") + " on " +
            std::to_string(std::min<size_t>(m_threads, m_patches.size())) + " thread" +
            (m_threads == 1 || m_patches.size() == 1 ? "" : "s"));
        // The biggest first, so that one large file does not start last and run alone.
        std::vector<size_t> order(m_patches.size());
        // Sorts indices instead of the jobs themselves. Patches of files with sizes 5, 90 and 20
        // run in the order 1, 2, 0, and equal sizes keep their planned order.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return m_patches[a].to->size > m_patches[b].to->size; });
        return RunParallel(
            order.size(), m_threads,
            [&](size_t i, const LineSink& say) { return MakePatch(m_patches[order[i]], say); },
            m_options.progress);
    }

    MaybeFailure MakePatch(PatchJob& job, const LineSink& say) const
    {
        const std::string what = Quote(job.to->name) + " from version " + std::to_string(job.fromVersion) +
                                 " to " + std::to_string(job.toVersion);
        // Both tools return an error text, and an empty one is treated as success. The check below
        // applies the result with the same call for either format.
        std::string error = m_options.patchFormat == PatchFormat::Zstd
                                ? Platform::zstd_patch(job.from->source, job.to->source, job.patchPath,
                                                       m_options.zstdLevel)
                                : Platform::bsdiff(job.from->source, job.to->source, job.patchPath);
        if (!error.empty())
            return Failure{PackResult::PatchFailed, "cannot make the patch of " + what + ": " + error};
        // Apply it the way the launcher will: a patch that does not give the file back would
        // only cost every client a failed check and a whole-file download.
        const std::string check = job.patchPath + ".check";
        error = Platform::bspath(job.from->source, check, job.patchPath);
        if (!error.empty())
            return Failure{PackResult::PatchFailed, "the patch of " + what + " does not apply: " + error};
        // Compared with the digest taken by HashFiles, so a target file that changed since then
        // fails here as well.
        auto md5 = Basalt::CryptoUtils::MD5File(check);
        std::error_code ec;
        fs::remove(check, ec);
        if (!md5 || *md5 != job.to->md5)
            return Failure{PackResult::PatchFailed, "the patch of " + what + " does not give the file back"};
        // The patch becomes a zip entry, so it needs the fixed time just like the copied files.
        if (!StampFixedTime(job.patchPath, error))
            return Failure{PackResult::WriteError, error};
        job.patchBytes = fs::file_size(job.patchPath, ec);
        say("patch " + what + ": " + HumanSize(job.patchBytes) + " (file " + HumanSize(job.to->size) + ")");
        return std::nullopt;
    }

    // The served single files; the packages are made from them (they carry the fixed time).
    MaybeFailure CopySingleFiles()
    {
        std::vector<std::pair<const Version*, const ContentFile*>> all;
        for (const auto& v : m_versions)
            for (const auto& f : v.files)
                all.emplace_back(&v, &f);
        return RunParallel(
            all.size(), m_threads,
            [&](size_t i, const LineSink&) -> MaybeFailure {
                const auto& [v, f] = all[i];
                // Named by index, since several versions usually hold files of the same name and
                // are copied at the same time.
                const std::string temp = m_work.path + "/copy-" + std::to_string(i);
                std::error_code ec;
                fs::copy_file(f->source, temp, fs::copy_options::overwrite_existing, ec);
                if (ec)
                    return Failure{PackResult::WriteError,
                                   "cannot copy " + Quote(f->source) + " to the output folder: " + ec.message()};
                std::string error;
                // The time is set while the file is still in the work folder, so what appears
                // under the served name is already complete and stamped.
                if (!StampFixedTime(temp, error) || !MoveIntoPlace(temp, SingleFile(*v, *f), error))
                    return Failure{PackResult::WriteError, error};
                return std::nullopt;
            },
            m_options.progress);
    }

    MaybeFailure WriteMd5Lists()
    {
        for (const auto& p : m_packages) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            // The digests are those of the installed files, so in an incremental package a patched
            // file is listed under its own name, without ".patch". ordered_json keeps the keys in
            // the order written here.
            for (const auto& d : p.md5List)
                list.push_back({{"file", d.file}, {"MD5", d.md5}, {"size", d.size}});
            // Plan gives every package this entry, so the search succeeds and the result is used
            // without a test. A new kind of package must add the entry too.
            const auto md5Entry = std::find_if(p.entries.begin(), p.entries.end(),
                                               [](const Entry& e) { return e.name == MD5_LIST_NAME; });
            std::string error;
            if (!WriteWholeFile(md5Entry->source, list.dump(2) + "\n", error) ||
                !StampFixedTime(md5Entry->source, error))
                return Failure{PackResult::WriteError, error};
        }
        return std::nullopt;
    }

    MaybeFailure WritePackages()
    {
        return RunParallel(
            m_packages.size(), m_threads,
            [&](size_t i, const LineSink& say) { return WritePackage(m_packages[i], i, say); },
            m_options.progress);
    }

    MaybeFailure WritePackage(PackagePlan& p, size_t index, const LineSink& say) const
    {
        // Numbered by package, because final names repeat: 2/1.zip and 3/1.zip are both called
        // 1.zip.
        const std::string temp = m_work.path + "/package-" + std::to_string(index) + ".zip";
        auto zipFailure = [&](const Platform::ZipWriter& w) {
            return Failure{PackResult::ZipFailed, "cannot write " + Quote(OutPath(p.info.path)) + ": " + w.ErrorText()};
        };
        Platform::ZipWriter writer;
        if (writer.Create(temp, m_options.zipLevel) != Platform::ZipResult::Ok)
            return zipFailure(writer);
        for (const auto& e : p.entries)
            if (writer.AddFile(e.name, e.source, ZIP_READ_CHUNK) != Platform::ZipResult::Ok)
                return zipFailure(writer);
        if (writer.Close() != Platform::ZipResult::Ok)
            return zipFailure(writer);
        // Read errors are kept apart from the writer's result codes. The zip is dropped if there
        // are any, since its content could differ from the digest list inside it.
        if (!writer.ReadErrors().empty()) {
            std::error_code ec;
            fs::remove(temp, ec);
            return Failure{PackResult::ReadError, "cannot write " + Quote(OutPath(p.info.path)) +
                                                      ": a file changed or vanished while it was packed: " +
                                                      writer.ReadErrors().front()};
        }
        std::error_code ec;
        // Stored in the plan because ResDesc needs the size after all packages are written. It is
        // measured before the move, while the temporary name is still valid.
        p.info.bytes = fs::file_size(temp, ec);
        std::string error;
        if (ec || !MoveIntoPlace(temp, OutPath(p.info.path), error))
            return Failure{PackResult::WriteError, ec ? "cannot read the size of " + Quote(temp) : error};
        if (p.info.fromVersion == 0)
            say("full " + p.info.path + ": " + std::to_string(p.info.files) + " files, " + HumanSize(p.info.bytes));
        else
            say("incremental " + p.info.path + ": " + std::to_string(p.info.patches) + " patches, " +
                std::to_string(p.info.added) + " new, " + std::to_string(p.info.whole) + " whole, " +
                HumanSize(p.info.bytes));
        return std::nullopt;
    }

    // Describes the download for the newest version: the full size and, if there are older
    // versions, the largest incremental one. A full package of 300 MiB with incrementals of 12 and
    // 40 MiB gives "300M|40M"; a single version gives just "300M".
    std::string ResDesc() const
    {
        const int newest = m_versions.back().number;
        uint64_t fullBytes = 0, incrementalBytes = 0;
        bool haveIncremental = false;
        for (const auto& p : m_packages) {
            if (p.info.version != newest)
                continue;
            if (p.info.fromVersion == 0) {
                fullBytes = p.info.bytes;
            } else {
                incrementalBytes = std::max(incrementalBytes, p.info.bytes);
                haveIncremental = true;
            }
        }
        return haveIncremental ? ShortSize(fullBytes) + "|" + ShortSize(incrementalBytes) : ShortSize(fullBytes);
    }

    MaybeFailure WriteReply(const std::string& resDesc) const
    {
        const fs::path reply(m_options.replyFile);
        std::error_code ec;
        if (reply.has_parent_path())
            fs::create_directories(reply.parent_path(), ec);
        // Placed beside the reply and not in the work folder, because the reply may live on
        // another filesystem, where a rename from the output folder would fail.
        const std::string temp =
            (reply.parent_path() / (std::string(TEMP_PREFIX) + "reply-" + std::to_string(::getpid()))).generic_string();
        std::string error;
        if (!WriteWholeFile(temp, ReplyJson(m_resURL, m_versions.back().number, resDesc), error) ||
            !MoveIntoPlace(temp, reply.generic_string(), error)) {
            // MoveIntoPlace cleans up after its own failure; this covers a write that failed
            // halfway.
            fs::remove(temp, ec);
            return Failure{PackResult::WriteError, "cannot write the reply file: " + error};
        }
        Report("reply " + reply.generic_string() + ": resVer " + std::to_string(m_versions.back().number) + ", resDesc " +
            resDesc);
        return std::nullopt;
    }

    // Deletes what is shaped like the layout but is not part of this one.
    void Prune() const
    {
        // Keyed by the decimal folder name, so names in the output folder can be looked up as they
        // are.
        std::map<std::string, const Version*> folders;
        for (const auto& v : m_versions)
            folders[std::to_string(v.number)] = &v;
        std::error_code ec;
        for (fs::directory_iterator it(m_out, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().generic_string();
            // The work folder of this run is left to WorkFolder's destructor.
            if (it->path().generic_string() == m_work.path)
                continue;
            const bool ours = name.rfind(TEMP_PREFIX, 0) == 0;
            const bool layoutShaped = AllDigits(name) || LooksLikePackageName(name, true);
            // Anything else, such as "readme.txt", belongs to someone else and is left alone.
            if (!ours && !layoutShaped)
                continue;
            std::error_code rec;
            // Only a real folder of a version in this build is kept and cleaned inside. The folder
            // of a version no longer given falls through to the removal below.
            if (AllDigits(name) && folders.count(name) && fs::is_directory(fs::symlink_status(it->path(), rec))) {
                PruneVersionFolder(it->path(), *folders[name]);
                continue;
            }
            // With versions 1 and 3, "3.zip" stays, while "2.zip" and the leftover "3.zip.tmp" are
            // removed.
            if (LooksLikePackageName(name, false) && folders.count(name.substr(0, name.size() - 4)))
                continue;
            fs::remove_all(it->path(), rec);
        }
    }

    // Stricter than Prune: a version's folder belongs wholly to this tool, so every name that is
    // neither a content file nor a wanted incremental package is deleted.
    void PruneVersionFolder(const fs::path& folder, const Version& v) const
    {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().generic_string();
            bool keep = v.Find(name) != nullptr && !fs::is_directory(fs::symlink_status(it->path(), ec));
            // In folder 3 of versions 1, 2 and 3 this keeps "1.zip" and "2.zip"; "4.zip" goes. No
            // content file can have such a name, as RefusalReason turns it away.
            for (const auto& o : m_versions)
                if (o.number < v.number && name == std::to_string(o.number) + ".zip")
                    keep = true;
            if (!keep) {
                std::error_code rec;
                fs::remove_all(it->path(), rec);
            }
        }
    }

    // A reference, not a copy: the options must outlive the builder, as they do in Build.
    const BuildOptions& m_options;
    std::string m_out;
    std::string m_resURL;
    unsigned m_threads = 1;
    // Sorted by number once loaded, and not resized afterwards, because the patch jobs point at
    // the files inside.
    std::vector<Version> m_versions;
    std::vector<PatchJob> m_patches;
    std::vector<PackagePlan> m_packages;
    WorkFolder m_work;
};

} // namespace

// The switch has no default, so compilers that check enum switches can warn when a new result
// lacks a name. A value outside the enum gives "Unknown".
const char* PackResultName(PackResult result)
{
    switch (result) {
    case PackResult::Ok: return "Ok";
    case PackResult::UsageError: return "UsageError";
    case PackResult::VersionFolderMissing: return "VersionFolderMissing";
    case PackResult::BadVersionName: return "BadVersionName";
    case PackResult::DuplicateVersion: return "DuplicateVersion";
    case PackResult::UnsupportedContent: return "UnsupportedContent";
    case PackResult::ReadError: return "ReadError";
    case PackResult::PatchFailed: return "PatchFailed";
    case PackResult::ZipFailed: return "ZipFailed";
    case PackResult::WriteError: return "WriteError";
    }
    return "Unknown";
}

// The compact form used in resDesc: whole units, rounded down. 1536 gives "1K" and 1048575 gives
// "1023K"; the unit changes only at the full power of 1024.
std::string ShortSize(uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + "B";
    if (bytes < (uint64_t{1} << 20))
        return std::to_string(bytes / 1024) + "K";
    if (bytes < (uint64_t{1} << 30))
        return std::to_string(bytes >> 20) + "M";
    return std::to_string(bytes >> 30) + "G";
}

// Pure formatting: the caller passes an address already stripped of trailing slashes. ordered_json
// writes the keys in the order they are set here.
std::string ReplyJson(const std::string& resURL, int resVer, const std::string& resDesc)
{
    nlohmann::ordered_json reply;
    reply["retcode"] = 0;
    reply["desc"] = "";
    reply["ip"] = "";
    reply["update"] = "";
    reply["updateURL"] = "";
    reply["resURL"] = resURL;
    reply["resDesc"] = resDesc;
    reply["resVer"] = resVer;
    reply["isFource"] = 0;
    reply["isTest"] = 0;
    return reply.dump(2) + "\n";
}

BuildResult Build(const BuildOptions& options)
{
    BuildResult result;
    MaybeFailure failure;
    // The builder lives only inside this block, so its work folder has been removed by the time
    // the result is returned, whether Run succeeds, fails or throws.
    try {
        Builder builder(options);
        failure = builder.Run(result);
    } catch (const std::exception& e) {
        failure = Failure{PackResult::WriteError, std::string("unexpected error: ") + e.what()};
    }
    if (failure) {
        // Starts again from an empty result, so a failed build does not hand out a package list or
        // version number that Run had already filled in.
        result = BuildResult{};
        result.code = failure->code;
        result.error = std::move(failure->error);
    }
    return result;
}

} // namespace Morrow::PackTool
