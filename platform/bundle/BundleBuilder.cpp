/*
 * Packs assets into bundle files, each a zip with an index entry and numbered asset entries, and
 * can add a manifest bundle describing the set. BuildFromDescription reads a JSON file,
 * ParseDescription turns it into a BundleBuildDesc with the asset bytes loaded, and Build checks
 * names and dependencies before it calls WriteBundle for each bundle. The manifest comes last
 * because it records the content hash that each WriteBundle call returns. Failures travel back as
 * a BundleResult with a text, and the first one ends the build.
 */
#include "platform/bundle/BundleBuilder.h"

#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/BodyMask.h"
#include "platform/ObjectTemplate.h"
#include "platform/bundle/BundleIndex.h"
#include "platform/bundle/detail/RenderAssetTypes.h"
#include "platform/zip/ZipArchive.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace Platform {

namespace fs = std::filesystem;

namespace {

// Stores the text if the caller wants one and hands the code back, so a failing path is a single
// return statement.
BundleResult Fail(BundleResult code, std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return code;
}

// Entry names come from the position, not the asset's name, so asset names need not be usable as
// zip paths. Index 7 gives "assets/000007"; from 1000000 on the number just grows longer and stays
// unique.
std::string EntryName(size_t i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "assets/%06zu", i);
    return buf;
}

// What is wrong with an asset's bytes for its type, or empty.
std::string CheckAssetBytes(const BundleAssetSource& a)
{
    // Types without a branch below, "TextAsset" for instance, are accepted with whatever bytes
    // they have. The parsed objects are dropped; only success and the reason count.
    std::string why;
    // These branches call the same parsers as the built-in factories in Assets.cpp. They call them
    // directly, so replacing a factory with RegisterAssetType does not change what the builder
    // accepts here.
    if (a.type == "ObjectTemplate" || a.type == "Scene") {
        if (!ObjectTemplate::Parse(a.bytes, &why))
            return "not a valid object template: " + why;
    } else if (a.type == AssetBundleManifest::TYPE_NAME) {
        if (!AssetBundleManifest::Parse(a.name, a.bytes, &why))
            return why;
    } else if (a.type == AnimationClip::TYPE_NAME) {
        if (!AnimationClip::Parse(a.name, a.bytes, &why))
            return why;
    } else if (a.type == AnimatorController::TYPE_NAME) {
        if (!AnimatorController::Parse(a.name, a.bytes, &why))
            return why;
    } else if (a.type == BodyMask::TYPE_NAME) {
        if (!BodyMask::Parse(a.name, a.bytes, &why))
            return why;
    } else if (Detail::IsRenderAssetType(a.type)) {
        // Goes through the factory table, unlike the branches above, so a replaced factory decides
        // here. If the type had no factory, CreateAsset would answer a BinaryAsset and the check
        // would pass.
        if (!CreateAsset(a.type, a.name, a.bytes, &why))
            return why;
    } else if (a.type == "AnimatorEventAsset") {
        // The framework reads the two texts (framework/animation/AnimatorEventAsset.h); the
        // container only makes sure they are there.
        const nlohmann::json doc = nlohmann::json::parse(a.bytes, nullptr, false);
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("stateJson") || !doc["stateJson"].is_string()
            || !doc.contains("variableJson") || !doc["variableJson"].is_string())
            return "animator event asset \"" + a.name + "\": an object with the texts \"stateJson\" and \"variableJson\" expected";
    }
    return {};
}

// Without a '.' in the variant, the last '.' of a full name marks where the variant starts:
// "ui.hd" is "ui" plus "hd".
bool IsPlainVariant(std::string_view v)
{
    return IsValidBundleName(v) && v.find('.') == std::string_view::npos;
}

bool ReadFile(const fs::path& path, std::string& out)
{
    // Binary mode keeps line endings untouched, since the bytes are stored and hashed as they are.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}

} // namespace

// MD5 over each asset's name, type, size and bytes, in list order, as lowercase hex. Reordering
// the assets changes the hash. The bundle's name, variant, dependencies and compression level do
// not enter it, so they can change while the hash stays the same.
std::string BundleBuilder::ContentHash(const std::vector<BundleAssetSource>& assets)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    // A zero byte ends the name and the type, so name "ab" with type "c" hashes differently from
    // name "a" with type "bc".
    const char nul = 0;
    for (const auto& a : assets) {
        EVP_DigestUpdate(ctx.get(), a.name.data(), a.name.size());
        EVP_DigestUpdate(ctx.get(), &nul, 1);
        EVP_DigestUpdate(ctx.get(), a.type.data(), a.type.size());
        EVP_DigestUpdate(ctx.get(), &nul, 1);
        unsigned char size[8];
        // The size is written low byte first whatever the machine's byte order, so every platform
        // gets the same hash: 300 becomes 2c 01 and six zero bytes. Placed ahead of the bytes, it
        // marks where one asset ends and the next begins.
        for (int i = 0; i < 8; ++i)
            size[i] = static_cast<unsigned char>((static_cast<uint64_t>(a.bytes.size()) >> (8 * i)) & 0xff);
        EVP_DigestUpdate(ctx.get(), size, 8);
        EVP_DigestUpdate(ctx.get(), a.bytes.data(), a.bytes.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    static const char* const HEX = "0123456789abcdef";
    std::string out;
    // Two digits per byte, high half first: 0x3f gives "3f". The 16 bytes of an MD5 digest make
    // the 32 digits that HasValidHash expects.
    for (unsigned int i = 0; i < length; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

BundleResult BundleBuilder::WriteBundle(const std::string& path, const std::string& bundleName,
                                        const std::vector<BundleAssetSource>& assets, int compressionLevel,
                                        std::string* hash, std::string* error)
{
    if (compressionLevel < 0 || compressionLevel > 9)
        return Fail(BundleResult::InvalidArgument, error, "compression level " + std::to_string(compressionLevel) + " is not 0..9");
    BundleIndex index;
    index.bundleName = bundleName;
    // Each asset adds one record, so index.assets[i] describes assets[i]; the writing loop below
    // depends on that.
    for (size_t i = 0; i < assets.size(); ++i) {
        const BundleAssetSource& a = assets[i];
        if (std::string why = CheckAssetBytes(a); !why.empty())
            return Fail(BundleResult::InvalidAsset, error, "bundle \"" + bundleName + "\", asset \"" + a.name + "\": " + why);
        index.assets.push_back({ a.name, a.type, EntryName(i), a.bytes.size() });
    }
    std::string indexBytes, why;
    // Asset checks and the index both come before the writer is created, so a refusal up to this
    // point leaves no new file at the path.
    if (WriteBundleIndex(index, indexBytes, &why) != BundleResult::Ok)
        return Fail(BundleResult::InvalidArgument, error, "bundle \"" + bundleName + "\": " + why);

    ZipWriter writer;
    // Appends the writer's own error text, read at the moment of the call.
    auto zipFail = [&](const std::string& what) {
        return Fail(BundleResult::WriteError, error, "bundle \"" + bundleName + "\": " + what + ": " + writer.ErrorText());
    };
    if (writer.Create(path, compressionLevel) != ZipResult::Ok)
        return zipFail("cannot create '" + path + "'");
    if (writer.AddBytes(std::string(BundleIndex::INDEX_ENTRY_NAME), indexBytes) != ZipResult::Ok)
        return zipFail("cannot add the index");
    // Empty assets come from an empty file: the zip writer does not release the one-byte buffer
    // it allocates for empty bytes.
    const std::string emptyFile = path + ".empty";
    // Removes the helper file on every way out, early returns included. On success this happens
    // after Close. The error_code overload keeps a file that was never created from raising an
    // exception.
    struct RemoveEmpty {
        const std::string& file;
        ~RemoveEmpty()
        {
            std::error_code ec;
            fs::remove(file, ec);
        }
    } removeEmpty { emptyFile };
    bool haveEmptyFile = false;
    for (size_t i = 0; i < assets.size(); ++i) {
        ZipResult added = ZipResult::Ok;
        if (assets[i].bytes.empty()) {
            // One empty file serves every empty asset of the bundle and is made only when the
            // first one turns up.
            if (!haveEmptyFile) {
                std::ofstream(emptyFile, std::ios::binary | std::ios::trunc);
                haveEmptyFile = true;
            }
            added = writer.AddFile(index.assets[i].entry, emptyFile);
        } else {
            added = writer.AddBytes(index.assets[i].entry, assets[i].bytes);
        }
        if (added != ZipResult::Ok)
            return zipFail("cannot add asset \"" + assets[i].name + "\"");
    }
    if (writer.Close() != ZipResult::Ok)
        return zipFail("cannot write '" + path + "'");
    // Set only once the archive is closed, so a failed write leaves the caller's hash untouched.
    // It is computed from the assets, not from the bytes of the zip.
    if (hash)
        *hash = ContentHash(assets);
    return BundleResult::Ok;
}

BundleResult BundleBuilder::Build(const BundleBuildDesc& desc, const std::string& outputFolder, BundleBuildReport* report)
{
    BundleBuildReport local;
    // Without a report from the caller, a local one takes its place, so the code below needs no
    // null checks.
    BundleBuildReport& out = report ? *report : local;
    out = {};
    std::string* error = &out.error;

    std::string platform = desc.platform;
    // The folder's last component names the platform: "out/Android" gives "Android".
    if (platform.empty())
        platform = fs::path(outputFolder).lexically_normal().filename().generic_string();
    // A trailing slash makes filename() empty, so "out/Android/" needs the step to its parent
    // path, "out/Android", to give the same name.
    if (platform.empty() && !outputFolder.empty())
        platform = fs::path(outputFolder).lexically_normal().parent_path().filename().generic_string();
    const std::string manifestName = platform + ".bundle";
    if (desc.writeManifest && !IsValidBundleName(platform))
        return Fail(BundleResult::InvalidArgument, error, "platform folder name \"" + platform + "\" is not a plain file name");

    // All names and dependencies are checked before the output folder is created, so a faulty
    // description writes nothing.
    std::set<std::string> names;
    for (const auto& b : desc.bundles) {
        const std::string full = b.FullName();
        if (!IsValidBundleName(b.name) || !IsValidBundleName(full))
            return Fail(BundleResult::InvalidArgument, error, "bundle name \"" + full + "\" is not a plain file name");
        if (!b.variant.empty() && !IsPlainVariant(b.variant))
            return Fail(BundleResult::InvalidArgument, error, "bundle \"" + full + "\": variant \"" + b.variant + "\" must be a plain text without '.'");
        // The manifest is written after the bundles to the same folder and would replace a bundle
        // of this name. Without a manifest the name is free.
        if (desc.writeManifest && full == manifestName)
            return Fail(BundleResult::InvalidArgument, error, "bundle \"" + full + "\" has the manifest's name");
        if (!names.insert(full).second)
            return Fail(BundleResult::InvalidArgument, error, "bundle \"" + full + "\" is described twice");
    }
    // A second pass, since a bundle may depend on one described later. Only a direct dependency on
    // itself is refused; longer cycles pass, as they do in the manifest.
    for (const auto& b : desc.bundles) {
        std::set<std::string> deps;
        for (const auto& d : b.dependencies) {
            if (d == b.FullName())
                return Fail(BundleResult::InvalidArgument, error, "bundle \"" + d + "\" depends on itself");
            if (!names.contains(d))
                return Fail(BundleResult::InvalidArgument, error, "bundle \"" + b.FullName() + "\" depends on \"" + d + "\", which the build does not hold");
            if (!deps.insert(d).second)
                return Fail(BundleResult::InvalidArgument, error, "bundle \"" + b.FullName() + "\" lists \"" + d + "\" twice");
        }
    }

    std::error_code ec;
    fs::create_directories(outputFolder, ec);
    // The error code is tested rather than the return value, which is also false when the folder
    // already exists.
    if (ec)
        return Fail(BundleResult::WriteError, error, "cannot create '" + outputFolder + "': " + ec.message());

    for (const auto& b : desc.bundles) {
        const std::string full = b.FullName();
        const std::string path = (fs::path(outputFolder) / full).generic_string();
        // The hash starts empty and WriteBundle fills it in.
        AssetBundleManifest::BundleInfo info { full, b.variant, {}, b.dependencies };
        // Asset bytes are checked inside WriteBundle, so a bad asset in a later bundle stops the
        // build with earlier bundles already on disk. The report's files name those.
        if (BundleResult r = WriteBundle(path, full, b.assets, desc.compressionLevel, &info.hash, error); r != BundleResult::Ok)
            return r;
        out.files.push_back(path);
        out.bundles.push_back(std::move(info));
    }
    if (desc.writeManifest) {
        const std::string path = (fs::path(outputFolder) / manifestName).generic_string();
        std::vector<BundleAssetSource> manifest { { std::string(AssetBundleManifest::ASSET_NAME), std::string(AssetBundleManifest::TYPE_NAME),
                                                    AssetBundleManifest::ToJson(out.bundles) } };
        // The manifest passes through CheckAssetBytes like any other asset, so a document that
        // AssetBundleManifest::Parse refuses fails the build. No hash is requested, because the
        // manifest does not list its own bundle.
        if (BundleResult r = WriteBundle(path, manifestName, manifest, desc.compressionLevel, nullptr, error); r != BundleResult::Ok)
            return r;
        out.files.push_back(path);
        out.manifestName = manifestName;
    }
    return BundleResult::Ok;
}

BundleResult BundleBuilder::ParseDescription(std::string_view json, const std::string& sourceFolder, BundleBuildDesc& out,
                                             std::string* error)
{
    // Cleared first and assigned only at the end, so a failure leaves an empty description instead
    // of a half-filled one.
    out = {};
    auto bad = [error](std::string why) { return Fail(BundleResult::InvalidArgument, error, "description: " + std::move(why)); };
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return bad("not a JSON object");
    // The version may be left out here, unlike in the manifest, but a present one must be the
    // integer 1.
    if (doc.contains("version") && (!doc["version"].is_number_integer() || doc["version"].get<int64_t>() != 1))
        return bad("\"version\" must be 1");
    // An absent key succeeds and leaves the value as it was. Required keys therefore get a
    // separate contains test, as "name" and "file" do below.
    auto text = [](const nlohmann::json& j, const char* key, std::string& value) {
        if (!j.contains(key))
            return true;
        if (!j[key].is_string())
            return false;
        value = j[key].get<std::string>();
        return true;
    };
    BundleBuildDesc desc;
    if (!text(doc, "platform", desc.platform))
        return bad("\"platform\" must be a text");
    if (doc.contains("compression")) {
        if (!doc["compression"].is_number_integer())
            return bad("\"compression\" must be an integer 0..9");
        desc.compressionLevel = static_cast<int>(doc["compression"].get<int64_t>());
    }
    if (!doc.contains("bundles") || !doc["bundles"].is_array())
        return bad("\"bundles\" must be an array");
    for (const auto& jb : doc["bundles"]) {
        BundleSource b;
        if (!jb.is_object() || !jb.contains("name") || !text(jb, "name", b.name))
            return bad("every bundle needs a \"name\" text");
        if (!text(jb, "variant", b.variant))
            return bad("bundle \"" + b.name + "\": \"variant\" must be a text");
        if (jb.contains("dependencies")) {
            if (!jb["dependencies"].is_array())
                return bad("bundle \"" + b.name + "\": \"dependencies\" must be an array of texts");
            for (const auto& d : jb["dependencies"]) {
                if (!d.is_string())
                    return bad("bundle \"" + b.name + "\": \"dependencies\" must be an array of texts");
                b.dependencies.push_back(d.get<std::string>());
            }
        }
        if (jb.contains("assets") && !jb["assets"].is_array())
            return bad("bundle \"" + b.name + "\": \"assets\" must be an array");
        // A missing "assets" key is read as an empty array and gives a bundle without assets. The
        // test above has already refused other kinds of value.
        for (const auto& ja : jb.value("assets", nlohmann::json::array())) {
            BundleAssetSource a;
            std::string file;
            if (!ja.is_object() || !ja.contains("file") || !text(ja, "file", file))
                return bad("bundle \"" + b.name + "\": every asset needs a \"file\" text");
            if (!text(ja, "name", a.name) || !text(ja, "type", a.type))
                return bad("bundle \"" + b.name + "\", file \"" + file + "\": \"name\" and \"type\" must be texts");
            // Must come before the path is joined: the / operator drops sourceFolder when its
            // right side is absolute. From here on only the normalised form is used to reach the
            // file.
            std::optional<std::string> relative = NormaliseEntryName(file);
            if (!relative || IsFolderEntryName(file))
                return bad("bundle \"" + b.name + "\": file \"" + file + "\" is not a relative path inside the source folder");
            // An absent or empty name falls back to the file name without folders and last
            // extension: "icons/play.png" gives "play". Files with the same stem in different
            // folders get the same name unless the description names them.
            if (a.name.empty())
                a.name = fs::path(*relative).stem().generic_string();
            const fs::path source = fs::path(sourceFolder) / *relative;
            std::error_code ec;
            // A folder or other non-regular file also counts as not found; ReadError is left for a
            // file that exists but cannot be read.
            if (!fs::is_regular_file(source, ec))
                return Fail(BundleResult::NotFound, error, "description: bundle \"" + b.name + "\": file '" + source.generic_string() + "' does not exist");
            if (!ReadFile(source, a.bytes))
                return Fail(BundleResult::ReadError, error, "description: cannot read '" + source.generic_string() + "'");
            b.assets.push_back(std::move(a));
        }
        desc.bundles.push_back(std::move(b));
    }
    out = std::move(desc);
    return BundleResult::Ok;
}

// A description without "platform" leaves that field for Build to derive from the output folder.
// Build clears the report again, which loses nothing because it runs only after parsing succeeded.
BundleResult BundleBuilder::BuildFromDescription(const std::string& descriptionPath, const std::string& sourceFolder,
                                                 const std::string& outputFolder, BundleBuildReport* report)
{
    BundleBuildReport local;
    BundleBuildReport& out = report ? *report : local;
    out = {};
    std::string json;
    std::error_code ec;
    if (!fs::is_regular_file(descriptionPath, ec))
        return Fail(BundleResult::NotFound, &out.error, "description file '" + descriptionPath + "' does not exist");
    if (!ReadFile(descriptionPath, json))
        return Fail(BundleResult::ReadError, &out.error, "cannot read '" + descriptionPath + "'");
    BundleBuildDesc desc;
    if (BundleResult r = ParseDescription(json, sourceFolder, desc, &out.error); r != BundleResult::Ok)
        return r;
    return Build(desc, outputFolder, &out);
}

} // namespace Platform
