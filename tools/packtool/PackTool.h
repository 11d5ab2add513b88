#pragma once
// PackTool — builds the resource packages a content server hands to the launcher.
//
// Input: the content trees of one or more resource versions, one folder per version, named
// after its version number (an integer >= 1, no leading zeros). A version folder holds files
// only, at its top level: bundles, string tables, "assembly.bundle", "bundle.json", ...
//
// Output, below one folder (served as the reply's resURL):
//   <v>.zip         full package of version v: every file of v at the package's top level,
//                   and "MD5.json" (below)
//   <v>/<old>.zip   incremental package from every older given version old to v
//   <v>/<name>      every file of version v, whole: what the launcher fetches when a patched
//                   result fails its MD5 check
//   and, when asked, the reply file of the development version server (see ReplyJson below).
//
// An incremental package old -> v holds, at its top level:
//   - "<name>.patch" for every file that changed: a binary patch from old's file to v's, in the
//     bsdiff 4 format or as a zstd frame (PatchFormat); the launcher tells them by their magic;
//   - "<name>" for every file new in v, and for a changed file that must arrive whole (below);
//   - "MD5.json" (in full packages too): a JSON array of {"file": name, "MD5": lowercase hex,
//     "size": bytes} for every file the package installs (a patch's result under its own name),
//     sorted by name, so that the launcher can verify every installed file before it records
//     the version, and bound what a patch may write. Launchers that only check patched results
//     look items up by a patched file's name and ignore the others and the extra member. The
//     array is present (maybe empty) in every package.
//   Unchanged files are left out; removed files are left out too (the launcher never deletes).
// Changed files that ship whole although a patch would be smaller, because of how the launcher
// installs a package:
//   - "bundle.json" and "BundleType.json" are installed at the cache root, but the launcher
//     looks for a patch's base file in the platform sub-folder, so a patch would miss them;
//   - the code bundle ("assembly.bundle", and any name whose stem is "assembly" in any case):
//     the launcher notices new code only when the bundle arrives as a plain file.
// Names a version may not hold (UnsupportedContent): a name containing ".patch" in any case
// (the launcher would take the file for a patch, or strip that part from a patch's name),
// "MD5.json" in any case (the package's own list), "<digits>.zip" (it would collide with an
// incremental package below <v>/), names starting with ".packtool-" (this tool's temporary
// files) and names the zip layer would change (a '\', a ':', dots only). A sub-folder is refused
// as well: the launcher unpacks but never installs sub-folders.
//
// Use:
//   Morrow::PackTool::BuildOptions options;
//   options.versionFolders = {"content/1", "content/2", "content/3"};
//   options.outFolder = "www/res";
//   options.resURL = "http://127.0.0.1:8080/res";      // needed only with replyFile
//   options.replyFile = "www/checkVersion.json";
//   options.progress = [](const std::string& line) { std::puts(line.c_str()); };
//   Morrow::PackTool::BuildResult result = Morrow::PackTool::Build(options);
//   if (result.code != Morrow::PackTool::PackResult::Ok) report result.error;
// The executable is the same call behind a command line (RunCommandLine):
//   packtool build --versions content/1 content/2 content/3 --out www/res
//                  [--res-url URL] [--reply FILE] [--patch-format bsdiff|zstd]
//                  [--threads N] [--level 0..9] [--zstd-level 1..19]
//
// Guarantees:
//   - every output file is written under a temporary name in the output folder (the reply
//     file beside itself) and renamed into place, so a server never hands out half a file;
//   - the same file contents give the same bytes: files and entries in byte order of their
//     names, and every zip entry stamped with one fixed time (the served single files carry
//     that time too: the packages are made from them, which keeps input times out of the zips;
//     the zip layer writes that time in local time, so compare builds made in one time zone);
//   - after a successful build the folder holds exactly the layout above: files and folders
//     shaped like it but not part of it (versions no longer given, removed files, leftovers of
//     an interrupted run) are deleted; anything else in the folder is left alone;
//   - every patch is applied once with bspath and its result checked against the new file's
//     MD5 before it is packed (PatchFailed otherwise): a bad patch would cost every client a
//     failed check and a whole-file download;
//   - the output folder may not overlap a version folder (it would overwrite its own input).
//
// Cost: one patch per distinct (old content, new content) pair — a file that changed only
// once is diffed once however many incremental packages carry it. Patches, copies and
// packages are made on a pool of `threads` std::threads; a running bsdiff holds about four
// times the old file's size plus twice the new one's in memory, and refuses old files of
// 2 GiB and more.
//
// What it will not do: sign or encrypt packages, delete files on the client, or upload.
// Failures are a PackResult code plus a text; nothing throws.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace Morrow::PackTool {

enum class PackResult : int {
    Ok = 0,
    UsageError = 1,           // missing or malformed options, overlapping input and output
    VersionFolderMissing = 2, // a version folder does not exist or is not a folder
    BadVersionName = 3,       // a version folder's name is not an integer >= 1 without leading zeros
    DuplicateVersion = 4,     // two version folders carry the same number
    UnsupportedContent = 5,   // a version holds a sub-folder or a name it may not hold (above)
    ReadError = 6,            // an input file could not be read or hashed
    PatchFailed = 7,          // making a patch failed
    ZipFailed = 8,            // writing a package failed
    WriteError = 9,           // creating a folder, copying a file or writing the reply failed
};

// "Ok", "UsageError", ... for messages.
const char* PackResultName(PackResult result);

enum class PatchFormat { Bsdiff, Zstd };

struct BuildOptions {
    std::vector<std::string> versionFolders; // in any order; numbers come from the folder names
    std::string outFolder;                   // created when missing
    std::string resURL;                      // base address for the reply; trailing '/' dropped
    std::string replyFile;                   // empty: no reply file
    PatchFormat patchFormat = PatchFormat::Bsdiff;
    int zstdLevel = 19;                      // 1..19, for PatchFormat::Zstd
    int zipLevel = 6;                        // 0 stores, 1..9 deflates
    int threads = 0;                         // 0: one per hardware thread
    // Progress lines ("full 3.zip: 12 files, 1.2 MiB"), always called on the calling thread.
    std::function<void(const std::string& line)> progress;
};

// One package written.
struct PackageInfo {
    std::string path;     // relative to the output folder: "3.zip", "3/1.zip"
    int version = 0;      // the version it installs
    int fromVersion = 0;  // the version it starts from; 0 for a full package
    int files = 0;        // entries that install a file (patches + new + whole; MD5.json not counted)
    int patches = 0;      // ".patch" entries
    int added = 0;        // files new in `version`
    int whole = 0;        // changed files shipped whole
    uint64_t bytes = 0;   // size of the package file
};

struct BuildResult {
    PackResult code = PackResult::Ok;
    std::string error;                 // empty when code is Ok
    int newestVersion = 0;
    std::vector<PackageInfo> packages; // per version ascending: the full package, then the
                                       // incremental ones by ascending fromVersion
    std::string resDesc;               // as written to the reply (also without a reply file)
    unsigned patchesMade = 0;          // distinct patches computed
};

// Builds the whole layout. See the top of this header.
BuildResult Build(const BuildOptions& options);

// The reply of the development version server for a build: a JSON object with, in this order,
// retcode 0, desc "", ip "", update "", updateURL "" (no application update), resURL, resDesc,
// resVer (the newest version), isFource 0, isTest 0. resDesc is the size of the newest full
// package and the size of the largest incremental package to it, as ShortSize texts joined by
// '|' (the launcher shows the second when it already has resources installed; the largest is
// the most a user can be asked to fetch). With a single version it is the full size alone.
std::string ReplyJson(const std::string& resURL, int resVer, const std::string& resDesc);

// A size the way the launcher writes it: below 1024 "<n>B", then whole "K", "M", "G" units
// of 1024 (1536 -> "1K").
std::string ShortSize(uint64_t bytes);

// Parses the arguments of "packtool build" (without the program and command names).
// Returns Ok or UsageError with the reason in `error`. `progress` is left untouched.
PackResult ParseBuildArguments(const std::vector<std::string>& args, BuildOptions& options, std::string& error);

// The executable: args without the program name ("build", "--versions", ...). Progress goes
// to `out`, errors and usage to `err`. Returns the process exit code: 0, or the PackResult code.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace Morrow::PackTool
