#pragma once
// ContentPublisher — lays out one content version of the framework's content servers.
//
// From a content folder (files in any sub-folders), a platform name, a client version and a
// content version it writes, below one output folder (what every base address serves):
//   <platform>/<client version>/update_<content version>.txt   the content manifest: version,
//                               required flag, remap lines, and one item per file made as
//                               UpdateManifest::AddFile makes it (name below the content folder,
//                               size, MD5)
//   <platform>/<client version>/<name with "_" + first 7 MD5 digits before its last '.'>
//                               every file, under the tagged name the client asks for
//                               (UpdateManifest::TaggedName)
//   version.txt                 the version file (VersionChecker.h) from the options, when a
//                               version is given
// Files of earlier content versions stay where they are (their tags differ), so clients of
// every version keep finding their files. A content folder holding a name the client would
// refuse (UpdateManifest::IsSafeFileName: no '.', a ':', a backslash, ...) is refused whole,
// before anything is written.
//
//     Morrow::Tools::PublishOptions options;
//     options.contentFolder = "content"; options.outFolder = "www";
//     options.platform = "Android"; options.clientVersion = "1.2.3"; options.contentVersion = 40;
//     options.version = "1.2.3.40";
//     Morrow::Tools::PublishResult result = Morrow::Tools::Publish(options);
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Morrow::Tools {

struct PublishOptions {
    std::string contentFolder;
    std::string outFolder;
    std::string platform = "Android";
    std::string clientVersion;
    std::int32_t contentVersion = 0;
    bool manifestRequired = true;            // the manifest's flag;required
    std::map<std::string, std::string> remaps; // "bundle+asset" -> bundle

    // version.txt; written only when `version` is not empty.
    std::string version;
    std::string testVersion;
    std::string appUrl;
    std::optional<bool> required;
    std::optional<bool> jumpBrowser;
    std::vector<std::string> whiteList;
    // Members named like an application version or a bundle identifier: JSON object texts.
    std::map<std::string, std::string> perVersion;
    std::map<std::string, std::string> perBundle;
};

enum class PublishStatus : std::int32_t {
    Ok = 0,
    BadOptions = 1,     // a folder, the platform or the client version missing; a negative version
    NoContent = 2,      // the content folder does not exist
    UnsafeName = 3,     // a content file's name would be refused by the client
    ReadFailed = 4,     // a content file could not be read
    WriteFailed = 5,    // the output could not be written
    BadJson = 6,        // a per-version or per-bundle member is not a JSON object text
};

struct PublishResult {
    PublishStatus status = PublishStatus::Ok;
    std::string error;
    std::string manifestPath; // the written manifest
    std::int32_t files = 0;
    std::int64_t bytes = 0;
};

PublishResult Publish(const PublishOptions& options);
// The version.txt text the options give.
std::string VersionFileText(const PublishOptions& options, std::string* error = nullptr);

// Command line: contentpub --content DIR --out DIR --platform NAME --client-version V
//   --content-version N [--optional] [--remap FROM=TO]... [--version V [--test-version V]
//   [--appurl URL] [--required true|false] [--jump-browser true|false] [--white-list ID]...
//   [--for-version APPVER=JSON]... [--for-bundle ID=JSON]...]
// False with the reason for an unknown option or a missing value.
bool ParsePublishArguments(const std::vector<std::string>& args, PublishOptions& options, std::string& error);
const char* PublishUsage();

} // namespace Morrow::Tools
