#pragma once
// Assets — the objects a bundle hands out, and how a type name becomes an object.
//
// Every asset is an engine object (it derives from Platform::Object), so identity, names and
// weak references work as for scene objects: keep a Ref<T> to an asset beyond the current call,
// and it reads absent once the asset was destroyed (its bundle unloaded with
// unloadAllLoadedObjects, or AssetBundle::UnloadAsset).
//
// Types a bundle index may name, and the object each one becomes:
//   "TextAsset"            TextAsset: the bytes, also readable as UTF-8 text
//   "ObjectTemplate"       ObjectTemplate (platform/ObjectTemplate.h): a template of scene objects
//   "Scene"                ObjectTemplate as well, listed by GetAllScenePaths and loaded as a
//                          whole scene by SceneLoader (platform/bundle/SceneLoader.h)
//   "AssetBundleManifest"  AssetBundleManifest: dependencies, variants and hashes of a set of bundles
//   "AnimationClip"        AnimationClip (platform/AnimationClip.h): name, length, looping, events
//   "BodyMask"             BodyMask (platform/BodyMask.h): the transform paths a layer may move
//   "AnimatorController"   AnimatorController (platform/AnimatorController.h): parameters and layers
//   "Texture", "Cubemap"   Texture, Cubemap (platform/Texture.h): size and pixel format
//   "Sprite"               Sprite (platform/Sprite.h): a rectangle of a named texture, pivot
//   "LightProbes"          LightProbes (platform/LightProbes.h): probe positions and harmonics
//   "Material"             Material (platform/Material.h): shader, colour, render queue, parameters
//   "AudioClip"            AudioClip (platform/AudioClip.h): the bytes of a WAV file
//   anything else          BinaryAsset: the type name and the bytes, until a factory for that type
//                          is registered (videos, fonts, shaders...)
// RegisterAssetType adds or replaces the factory of a type name. Factories run on the main
// thread, once per asset and bundle: loading the same asset of an open bundle again answers
// the same object.
#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Bytes of a file, also readable as text. The bytes are not checked to be UTF-8.
class TextAsset final : public Object {
public:
    TextAsset(std::string name, std::string bytes) : Object(std::move(name)), m_bytes(std::move(bytes)) {}
    const std::string& Text() const { return m_bytes; }
    std::span<const uint8_t> Bytes() const
    {
        return { reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size() };
    }
    size_t Size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// An asset of a type that has no object of its own yet: the type name and the bytes.
class BinaryAsset final : public Object {
public:
    BinaryAsset(std::string name, std::string typeName, std::string bytes)
        : Object(std::move(name)), m_typeName(std::move(typeName)), m_bytes(std::move(bytes)) {}
    const std::string& TypeName() const { return m_typeName; }
    std::span<const uint8_t> Bytes() const
    {
        return { reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size() };
    }
    const std::string& Data() const { return m_bytes; }

private:
    std::string m_typeName;
    std::string m_bytes;
};

// The manifest of a set of bundles, stored as the asset "AssetBundleManifest" of the manifest
// bundle (named after the platform folder: "Android.bundle").
//
// Its bytes are a JSON document:
//     { "format": "morrow.manifest", "version": 1,
//       "bundles": [ { "name": "ui.hd", "variant": "hd", "hash": "<32 lowercase hex digits>",
//                      "dependencies": ["common.bundle"] }, ... ] }
// "dependencies" lists a bundle's direct dependencies; GetAllDependencies answers the closure.
// "variant" is empty for a bundle without one; a variant bundle's name is its base name, '.' and
// the variant. "hash" is the bundle's content hash (see BundleBuilder.h).
class AssetBundleManifest final : public Object {
public:
    static constexpr std::string_view ASSET_NAME = "AssetBundleManifest";
    static constexpr std::string_view TYPE_NAME = "AssetBundleManifest";
    static constexpr std::string_view FORMAT = "morrow.manifest";
    static constexpr int FORMAT_VERSION = 1;

    struct BundleInfo {
        std::string name;
        std::string variant;
        std::string hash;
        std::vector<std::string> dependencies; // direct, as listed
    };

    // A manifest from its document; null with a reason in *error for a malformed one (not JSON,
    // a missing or misshapen key, a repeated bundle, a dependency on a bundle it does not list).
    static std::unique_ptr<AssetBundleManifest> Parse(std::string name, std::string_view json, std::string* error = nullptr);
    // The document of a list of bundles (what BundleBuilder stores).
    static std::string ToJson(const std::vector<BundleInfo>& bundles);

    // Every bundle, in listed order.
    std::vector<std::string> GetAllAssetBundles() const;
    // The bundles that carry a variant, in listed order.
    const std::vector<std::string>& GetAllAssetBundlesWithVariant() const { return m_withVariant; }
    // Direct dependencies, as listed; empty for an unknown bundle.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // The whole closure of dependencies: depth-first in listed order, each name once, never the
    // bundle itself (dependency cycles are allowed and end there); empty for an unknown bundle.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    // The content hash, or empty for an unknown bundle.
    std::string GetAssetBundleHash(std::string_view bundle) const;
    // Known to the manifest with a valid (32 hex digit) content hash.
    bool HasValidHash(std::string_view bundle) const;

    const std::vector<BundleInfo>& Bundles() const { return m_bundles; }

private:
    AssetBundleManifest(std::string name, std::vector<BundleInfo> bundles);
    const BundleInfo* Find(std::string_view bundle) const;
    std::vector<BundleInfo> m_bundles;
    std::map<std::string, size_t, std::less<>> m_byName;
    std::vector<std::string> m_withVariant;
};

// Makes the object of one asset from its bytes; null (and *error) when the bytes do not fit the type.
using AssetFactory = std::function<std::shared_ptr<Object>(const std::string& name, std::string bytes, std::string* error)>;

// Adds or replaces the factory of a type name. Main thread.
void RegisterAssetType(std::string typeName, AssetFactory factory);
// The object of an asset: the registered factory of its type, else a BinaryAsset.
std::shared_ptr<Object> CreateAsset(const std::string& typeName, const std::string& name, std::string bytes, std::string* error);

} // namespace Platform
