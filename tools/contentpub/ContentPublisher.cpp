/*
 * Copies a folder of built content into a per-platform, per-client-version output folder and
 * writes the manifest naming the copies. ParsePublishArguments fills a PublishOptions from the
 * command line and Publish does the work, calling VersionFileText when a version is given. Publish
 * runs its checks and hashes the files before it creates anything, then writes the copies, the
 * manifest and the version file in that order. Failures come back as a PublishResult with a status
 * and a reason.
 */
#include "tools/contentpub/ContentPublisher.h"

#include "framework/files/UpdateManifest.h"
#include "framework/files/detail/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace Morrow::Tools {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

PublishResult Failure(PublishStatus status, std::string error)
{
    PublishResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

// Matches exact lower-case words, so "True" is refused. On refusal the value stays untouched.
bool ParseBool(const std::string& text, bool& value)
{
    if (text == "true" || text == "1" || text == "on" || text == "yes") {
        value = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "off" || text == "no") {
        value = false;
        return true;
    }
    return false;
}

} // namespace

// An empty return means failure: a successful text holds at least the braces and a newline.
// Members keep the order in which they are set, because Json is ordered_json.
std::string VersionFileText(const PublishOptions& o, std::string* error)
{
    Json j;
    j["version"] = o.version;
    if (!o.testVersion.empty())
        j["testVersion"] = o.testVersion;
    if (!o.appUrl.empty())
        j["appurl"] = o.appUrl;
    // These two are optional<bool>, so an explicit false is written as false while an option not
    // given leaves its member out.
    if (o.required)
        j["required"] = *o.required;
    if (o.jumpBrowser)
        j["jumpBrowser"] = *o.jumpBrowser;
    if (!o.whiteList.empty())
        j["whiteList"] = o.whiteList;
    // Both maps land at the top level beside the fixed members. A name present in both ends up
    // with the perBundle object, since that map comes second.
    for (const auto* members : { &o.perVersion, &o.perBundle }) {
        for (const auto& [name, text] : *members) {
            // With exceptions switched off, malformed text yields a discarded value, which is no
            // object either, so one test catches both bad syntax and valid JSON such as 5 or [].
            Json inner = Json::parse(text, nullptr, false);
            if (!inner.is_object()) {
                if (error != nullptr)
                    *error = "the member \"" + name + "\" is not a JSON object: " + text;
                return {};
            }
            j[name] = std::move(inner);
        }
    }
    return j.dump(2) + "\n";
}

PublishResult Publish(const PublishOptions& o)
{
    if (o.contentFolder.empty() || o.outFolder.empty() || o.platform.empty() || o.clientVersion.empty()
        || o.contentVersion < 0)
        return Failure(PublishStatus::BadOptions, "the content and output folders, the platform, the client version and a content version >= 0 are needed");
    std::error_code ec;
    if (!fs::is_directory(o.contentFolder, ec))
        return Failure(PublishStatus::NoContent, "the content folder \"" + o.contentFolder + "\" does not exist");
    // Built before any writing, so that a bad JSON member stops the run with the output untouched.
    // Without a version the text stays empty, no version.txt is written, and the other
    // version-file options have no effect.
    std::string versionText;
    if (!o.version.empty()) {
        std::string error;
        versionText = VersionFileText(o, &error);
        if (versionText.empty())
            return Failure(PublishStatus::BadJson, error);
    }

    // Every name first, so that a refused one stops the run before anything is written.
    const std::string root = fs::absolute(o.contentFolder).lexically_normal().generic_string();
    std::vector<std::string> files;
    // A listing error turns the iterator into the end iterator and leaves its reason in ec, so the
    // loop simply stops; the check after it tells an error from a finished walk.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string path = it->path().generic_string();
        // The name is relative to the root with forward slashes on every platform, for example
        // "ui/icons.bundle".
        const std::string name = fs::relative(it->path(), root).generic_string();
        if (!Basalt::UpdateManifest::IsSafeFileName(name))
            return Failure(PublishStatus::UnsafeName, "the client would refuse the file name \"" + name + "\"");
        files.push_back(path);
    }
    if (ec)
        return Failure(PublishStatus::ReadFailed, "cannot list \"" + o.contentFolder + "\": " + ec.message());
    // Directory order is unspecified; sorting feeds the manifest the same sequence for the same
    // set of paths.
    std::sort(files.begin(), files.end());

    Basalt::UpdateManifest manifest;
    manifest.SetVersion(o.contentVersion);
    manifest.SetRequired(o.manifestRequired);
    // Remaps enter through the manifest's own text form: "--remap ui+icon=shared" becomes the line
    // "remap;ui+icon;shared".
    if (!o.remaps.empty()) {
        std::string remapText;
        for (const auto& [from, to] : o.remaps)
            remapText += "remap;" + from + ";" + to + "\n";
        manifest.Parse(remapText);
    }
    for (const std::string& path : files) {
        if (!manifest.AddFile(path, root))
            return Failure(PublishStatus::ReadFailed, "cannot read \"" + path + "\"");
    }

    const fs::path target = fs::path(o.outFolder) / o.platform / o.clientVersion;
    fs::create_directories(target, ec);
    if (ec)
        return Failure(PublishStatus::WriteFailed, "cannot create \"" + target.string() + "\": " + ec.message());
    PublishResult result;
    for (const Basalt::UpdateItem& item : manifest.Items()) {
        // The first seven characters of the MD5 go into the published name, so the copy and its
        // manifest entry must come from the same item. A rerun with unchanged content overwrites
        // its own copies.
        const fs::path to = target / Basalt::UpdateManifest::TaggedName(item.fileName, item.md5.substr(0, 7));
        // Needed for names with subfolders. The copy resets ec, so a folder that could not be made
        // shows up as a failed copy.
        fs::create_directories(to.parent_path(), ec);
        fs::copy_file(fs::path(root) / item.fileName, to, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return Failure(PublishStatus::WriteFailed, "cannot write \"" + to.string() + "\": " + ec.message());
        ++result.files;
        result.bytes += item.size;
    }
    // The manifest after the files it names, so that a server never lists a file it lacks.
    const fs::path manifestPath = target / Basalt::UpdateManifest::TaggedName("update.txt", std::to_string(o.contentVersion));
    std::string error;
    if (!Basalt::Detail::WriteFileAtomically(manifestPath.string(), manifest.ToString(), &error))
        return Failure(PublishStatus::WriteFailed, error);
    // Written last and directly in the output folder, so runs for different platforms or client
    // versions share one version.txt. A failure here leaves the copies and manifest in place.
    if (!versionText.empty()
        && !Basalt::Detail::WriteFileAtomically((fs::path(o.outFolder) / "version.txt").string(), versionText, &error))
        return Failure(PublishStatus::WriteFailed, error);
    result.manifestPath = manifestPath.string();
    return result;
}

// Stops at the first bad argument, keeping whatever earlier ones already stored in the options.
// Required options are not checked here; Publish refuses missing ones.
bool ParsePublishArguments(const std::vector<std::string>& args, PublishOptions& o, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own index, so the loop continues after the value. The next argument
        // is taken as it is, even if it starts with "--".
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        const auto pair = [&](std::map<std::string, std::string>& out) {
            std::string text;
            if (!value(text))
                return false;
            // Splits at the first '=', so the value may hold more of them: 1.2={"a":"x=y"} gives
            // the name 1.2 and the whole JSON. A repeated name replaces the earlier value.
            const size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = a + " needs NAME=VALUE";
                return false;
            }
            out[text.substr(0, eq)] = text.substr(eq + 1);
            return true;
        };
        const auto flag = [&](std::optional<bool>& out) {
            std::string text;
            bool b = false;
            if (!value(text))
                return false;
            if (!ParseBool(text, b)) {
                error = a + " needs true or false";
                return false;
            }
            out = b;
            return true;
        };
        std::string text;
        bool ok = true;
        if (a == "--content")
            ok = value(o.contentFolder);
        else if (a == "--out")
            ok = value(o.outFolder);
        else if (a == "--platform")
            ok = value(o.platform);
        else if (a == "--client-version")
            ok = value(o.clientVersion);
        else if (a == "--content-version") {
            ok = value(text);
            try {
                size_t used = 0;
                o.contentVersion = std::stoi(text, &used);
                // Refuses trailing characters: "12abc" converts to 12 with used = 2, but the size
                // is 5. Empty or out-of-range text throws instead, which also covers a missing
                // value. "-3" passes here and is refused by Publish.
                ok = ok && used == text.size();
            } catch (...) {
                ok = false;
            }
            if (!ok)
                error = "--content-version needs an integer";
            if (!ok)
                return false;
        } else if (a == "--optional")
            o.manifestRequired = false;
        else if (a == "--remap")
            ok = pair(o.remaps);
        else if (a == "--version")
            ok = value(o.version);
        else if (a == "--test-version")
            ok = value(o.testVersion);
        else if (a == "--appurl")
            ok = value(o.appUrl);
        else if (a == "--required")
            ok = flag(o.required);
        else if (a == "--jump-browser")
            ok = flag(o.jumpBrowser);
        else if (a == "--white-list") {
            ok = value(text);
            if (ok)
                o.whiteList.push_back(text);
        } else if (a == "--for-version")
            ok = pair(o.perVersion);
        else if (a == "--for-bundle")
            ok = pair(o.perBundle);
        else {
            error = "unknown option " + a;
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

const char* PublishUsage()
{
    return "usage: contentpub --content DIR --out DIR --platform NAME --client-version V --content-version N\n"
           "         [--optional] [--remap BUNDLE+ASSET=BUNDLE]...\n"
           "         [--version V [--test-version V] [--appurl URL] [--required true|false]\n"
           "          [--jump-browser true|false] [--white-list ID]... [--for-version APPVER=JSON]...\n"
           "          [--for-bundle ID=JSON]...]\n";
}

} // namespace Morrow::Tools
