/*
 * Turns a type name and raw bytes into an engine object, and reads, writes and queries bundle
 * manifests. CreateAsset looks the type up in one shared table, which RegisterAssetType changes,
 * and falls back to a BinaryAsset for a type without an entry. AssetBundleManifest::Parse checks
 * the whole document before it constructs a manifest, so the queries can rely on unique names and
 * on dependencies that are all listed. They look bundles up through an index that the constructor
 * builds.
 */
#include "platform/bundle/Assets.h"

#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/BodyMask.h"
#include "platform/ObjectTemplate.h"
#include "platform/bundle/detail/RenderAssetTypes.h"

#include <nlohmann/json.hpp>

#include <set>
#include <unordered_map>

namespace Platform {

namespace {

// Exactly 32 characters of 0-9 and a-f; upper case is refused. BundleBuilder::ContentHash writes
// this form.
bool IsHexDigest(std::string_view s)
{
    if (s.size() != 32)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Shared by "ObjectTemplate" and "Scene". Parse takes no name, so the name is set afterwards, and
// a null result passes through with the reason Parse gave.
std::shared_ptr<Object> MakeTemplate(const std::string& name, std::string bytes, std::string* error)
{
    std::shared_ptr<ObjectTemplate> t = ObjectTemplate::Parse(bytes, error);
    if (t)
        t->SetName(name);
    return t;
}

std::unordered_map<std::string, AssetFactory>& Factories()
{
    // Built on the first call, so a registration made during static initialisation finds the
    // built-in entries in place and can replace them. Later changes to the map are not locked.
    static std::unordered_map<std::string, AssetFactory> factories = [] {
        std::unordered_map<std::string, AssetFactory> f;
        // Any bytes make a TextAsset, so the error parameter stays unnamed and unused.
        f["TextAsset"] = [](const std::string& name, std::string bytes, std::string*) -> std::shared_ptr<Object> {
            return std::make_shared<TextAsset>(name, std::move(bytes));
        };
        f["ObjectTemplate"] = &MakeTemplate;
        f["Scene"] = &MakeTemplate;
        f[std::string(AssetBundleManifest::TYPE_NAME)] = [](const std::string& name, std::string bytes, std::string* error) -> std::shared_ptr<Object> {
            return AssetBundleManifest::Parse(name, bytes, error);
        };
        f[std::string(AnimationClip::TYPE_NAME)] = [](const std::string& name, std::string bytes, std::string* error) -> std::shared_ptr<Object> {
            return AnimationClip::Parse(name, bytes, error);
        };
        f[std::string(AnimatorController::TYPE_NAME)] = [](const std::string& name, std::string bytes, std::string* error) -> std::shared_ptr<Object> {
            return AnimatorController::Parse(name, bytes, error);
        };
        // The map is handed over because calling RegisterAssetType from here would re-enter
        // Factories() while its static is still being initialised.
        Detail::AddRenderAssetFactories(f);
        f[std::string(BodyMask::TYPE_NAME)] = [](const std::string& name, std::string bytes, std::string* error) -> std::shared_ptr<Object> {
            return BodyMask::Parse(name, bytes, error);
        };
        return f;
    }();
    return factories;
}

} // namespace

// An empty factory removes the entry, built-in ones included; CreateAsset then answers a
// BinaryAsset for that type.
void RegisterAssetType(std::string typeName, AssetFactory factory)
{
    if (factory)
        Factories()[std::move(typeName)] = std::move(factory);
    else
        Factories().erase(typeName);
}

// A null from a registered factory goes back to the caller as a failure. The BinaryAsset fallback
// covers only types without a factory, not bytes that a factory refused.
std::shared_ptr<Object> CreateAsset(const std::string& typeName, const std::string& name, std::string bytes, std::string* error)
{
    auto& factories = Factories();
    if (auto it = factories.find(typeName); it != factories.end())
        return it->second(name, std::move(bytes), error);
    return std::make_shared<BinaryAsset>(name, typeName, std::move(bytes));
}

// ---------------------------------------------------------------- manifest

AssetBundleManifest::AssetBundleManifest(std::string name, std::vector<BundleInfo> bundles)
    : Object(std::move(name)), m_bundles(std::move(bundles))
{
    // The index stores positions in m_bundles. emplace keeps the first of two equal names, though
    // Parse has already refused repeats.
    for (size_t i = 0; i < m_bundles.size(); ++i) {
        m_byName.emplace(m_bundles[i].name, i);
        if (!m_bundles[i].variant.empty())
            m_withVariant.push_back(m_bundles[i].name);
    }
}

std::unique_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string name, std::string_view json, std::string* error)
{
    auto fail = [error](std::string why) -> std::unique_ptr<AssetBundleManifest> {
        if (error)
            *error = "manifest: " + std::move(why);
        return nullptr;
    };
    // With exceptions switched off, malformed text gives a discarded value, which the next test
    // catches.
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return fail("not a JSON object");
    if (!doc.contains("format") || doc["format"] != FORMAT)
        return fail("\"format\" is not \"morrow.manifest\"");
    // The integer test comes first because get would throw on a text. It also refuses 1.0, which
    // JSON reads as a float.
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int64_t>() != FORMAT_VERSION)
        return fail("\"version\" is not 1");
    if (!doc.contains("bundles") || !doc["bundles"].is_array())
        return fail("\"bundles\" is not an array");
    std::vector<BundleInfo> bundles;
    std::set<std::string, std::less<>> names;
    for (const auto& b : doc["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
            return fail("a bundle without a \"name\" text");
        BundleInfo info;
        info.name = b["name"].get<std::string>();
        if (info.name.empty() || !names.insert(info.name).second)
            return fail("bundle name \"" + info.name + "\" is empty or repeated");
        // A missing key counts as success and leaves the field empty; only a present value that is
        // not a text fails.
        auto text = [&](const char* key, std::string& out) {
            if (!b.contains(key))
                return true;
            if (!b[key].is_string())
                return false;
            out = b[key].get<std::string>();
            return true;
        };
        if (!text("variant", info.variant) || !text("hash", info.hash))
            return fail("bundle \"" + info.name + "\": \"variant\" and \"hash\" must be texts");
        // "ui.hd" with variant "hd" passes, "ui" with variant "hd" does not. Without a variant, no
        // '.' is needed.
        if (!info.variant.empty() && info.name.find('.') == std::string::npos)
            return fail("bundle \"" + info.name + "\" has a variant but no '.' in its name");
        if (b.contains("dependencies")) {
            if (!b["dependencies"].is_array())
                return fail("bundle \"" + info.name + "\": \"dependencies\" is not an array");
            for (const auto& d : b["dependencies"]) {
                if (!d.is_string())
                    return fail("bundle \"" + info.name + "\": a dependency that is not a text");
                info.dependencies.push_back(d.get<std::string>());
            }
        }
        bundles.push_back(std::move(info));
    }
    // Runs after all names are collected, because a bundle may depend on one listed after it.
    // Cycles pass; GetAllDependencies copes with them.
    for (const auto& b : bundles)
        for (const auto& d : b.dependencies)
            if (!names.contains(d))
                return fail("bundle \"" + b.name + "\" depends on \"" + d + "\", which the manifest does not list");
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<AssetBundleManifest>(new AssetBundleManifest(std::move(name), std::move(bundles)));
}

// ordered_json keeps keys in insertion order, so equal lists give equal text. Nothing is validated
// here, and dump throws if a string is not valid UTF-8.
std::string AssetBundleManifest::ToJson(const std::vector<BundleInfo>& bundles)
{
    nlohmann::ordered_json doc;
    doc["format"] = FORMAT;
    doc["version"] = FORMAT_VERSION;
    doc["bundles"] = nlohmann::ordered_json::array();
    for (const auto& b : bundles) {
        nlohmann::ordered_json j;
        j["name"] = b.name;
        j["variant"] = b.variant;
        j["hash"] = b.hash;
        j["dependencies"] = b.dependencies;
        doc["bundles"].push_back(std::move(j));
    }
    return doc.dump(2);
}

// The map's transparent comparison accepts a string_view without building a string. The pointer
// leads into m_bundles and must not outlive the manifest.
const AssetBundleManifest::BundleInfo* AssetBundleManifest::Find(std::string_view bundle) const
{
    auto it = m_byName.find(bundle);
    return it == m_byName.end() ? nullptr : &m_bundles[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const
{
    std::vector<std::string> out;
    out.reserve(m_bundles.size());
    for (const auto& b : m_bundles)
        out.push_back(b.name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const
{
    const BundleInfo* b = Find(bundle);
    return b ? b->dependencies : std::vector<std::string> {};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const
{
    const BundleInfo* root = Find(bundle);
    if (!root)
        return {};
    std::vector<std::string> out;
    // Starting with the root keeps it out of the result when a cycle leads back to it. The views
    // point at strings held in m_bundles, which stay put during the walk.
    std::set<std::string_view> seen { root->name };
    // Explicit stack of (bundle, next dependency index): depth-first without recursion, so a
    // long chain cannot exhaust the call stack.
    std::vector<std::pair<const BundleInfo*, size_t>> stack { { root, 0 } };
    while (!stack.empty()) {
        auto& [b, next] = stack.back();
        if (next >= b->dependencies.size()) {
            stack.pop_back();
            continue;
        }
        // The position advances before the push below, because emplace_back may reallocate the
        // stack and leave b and next dangling. d refers into the manifest, so it stays valid.
        const std::string& d = b->dependencies[next++];
        if (!seen.insert(d).second)
            continue;
        // If a lists b and c, and b lists c and a, the walk adds b, then c below b, and skips a
        // and the second c as seen: the answer is b, c.
        out.push_back(d);
        if (const BundleInfo* child = Find(d))
            stack.emplace_back(child, 0);
    }
    return out;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view bundle) const
{
    const BundleInfo* b = Find(bundle);
    return b ? b->hash : std::string();
}

// Tests only the form of the listed hash, since Parse accepts any text there; it is not compared
// with a bundle's contents.
bool AssetBundleManifest::HasValidHash(std::string_view bundle) const
{
    const BundleInfo* b = Find(bundle);
    return b && IsHexDigest(b->hash);
}

} // namespace Platform
