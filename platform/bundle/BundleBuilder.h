#pragma once
// BundleBuilder — writes bundle files and the manifest bundle of a platform folder.
//
// The same code serves the bundletool command, tests (fixtures are built at test time, never
// committed) and any tool that packs content:
//
//     Platform::BundleBuildDesc desc;
//     desc.platform = "Android";                                  // the manifest is "Android.bundle"
//     Platform::BundleSource common;
//     common.name = "common.bundle";
//     common.assets.push_back({ "Strings", "TextAsset", "hello" });
//     Platform::BundleSource ui;
//     ui.name = "ui";
//     ui.variant = "hd";                                          // the bundle "ui.hd"
//     ui.dependencies = { "common.bundle" };
//     ui.assets.push_back({ "Panel", "ObjectTemplate", panelJson });
//     desc.bundles = { common, ui };
//     Platform::BundleBuildReport report;
//     if (Platform::BundleBuilder::Build(desc, streaming + "/Android", &report) != Platform::BundleResult::Ok)
//         fail(report.error);
//
// Every bundle becomes the file <output folder>/<bundle name>, where a bundle with a variant is
// named "<name>.<variant>" ("ui.hd"). Unless writeManifest is false, the manifest bundle
// "<platform>.bundle" is written beside them, holding the asset "AssetBundleManifest" (Assets.h)
// with every bundle's variant, direct dependencies and content hash.
//
// Content hash: MD5 (32 lowercase hex digits) over the bundle's assets in order, each as its
// name, a NUL, its type name, a NUL, its size as 8 little-endian bytes and its bytes. It changes
// exactly when what a reader can observe changes, and not with the archive's time stamps.
//
// Checked before anything is written (InvalidArgument, report.error says what): bundle names
// are plain file names, unique, and not the manifest's; variants are plain texts without '.';
// dependencies name bundles of the same build and never the bundle itself (cycles between
// bundles are allowed); asset names are unique within a bundle; type names are valid; assets of
// type "ObjectTemplate" and "Scene" are valid template documents, "AssetBundleManifest"
// assets valid manifests, "AnimationClip", "AnimatorController" and "BodyMask" assets valid
// clips, controllers and masks, "Texture", "Cubemap", "Sprite", "LightProbes", "Material" and "AudioClip" assets
// valid documents of their kind (Assets.h), and "AnimatorEventAsset" assets JSON objects with
// the texts "stateJson" and "variableJson". Files are written to a temporary name and renamed, so an interrupted
// build never leaves a half-written bundle under its real name.
//
// The description file of bundletool (ParseDescription), JSON:
//     {
//       "version": 1,
//       "platform": "Android",          optional; default: the output folder's own name
//       "compression": 6,               optional, 0 (store) .. 9; default 6
//       "bundles": [
//         { "name": "ui", "variant": "hd",                 "variant" optional
//           "dependencies": ["common.bundle"],             optional
//           "assets": [
//             { "file": "ui/hd/panel.json", "name": "Panel", "type": "ObjectTemplate" },
//             { "file": "ui/strings.txt" }                 name: the file name without extension;
//           ] }                                            type: "TextAsset"
//       ]
//     }
// "file" is relative to the source folder and may not leave it.
#include "platform/bundle/Assets.h"
#include "platform/bundle/BundleResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct BundleAssetSource {
    std::string name;
    std::string type = "TextAsset";
    std::string bytes;
};

struct BundleSource {
    std::string name;                      // "panel.bundle", or the base name of a variant bundle
    std::string variant;                   // "" for none
    std::vector<std::string> dependencies; // full names of other bundles of the build
    std::vector<BundleAssetSource> assets;

    // name, or name + "." + variant.
    std::string FullName() const { return variant.empty() ? name : name + "." + variant; }
};

struct BundleBuildDesc {
    std::string platform;     // manifest name without ".bundle"; empty: the output folder's name
    int compressionLevel = 6; // 0 stores, 1..9 deflate
    bool writeManifest = true;
    std::vector<BundleSource> bundles;
};

struct BundleBuildReport {
    std::vector<std::string> files;                        // every file written, manifest last
    std::string manifestName;                              // "<platform>.bundle", empty without one
    std::vector<AssetBundleManifest::BundleInfo> bundles;  // what the manifest lists
    std::string error;                                     // why a build failed
};

class BundleBuilder {
public:
    BundleBuilder() = delete;

    // Builds every bundle of desc (and the manifest) into outputFolder, created when missing.
    static BundleResult Build(const BundleBuildDesc& desc, const std::string& outputFolder, BundleBuildReport* report = nullptr);

    // One bundle file at path, named bundleName in its index. *hash gets its content hash.
    static BundleResult WriteBundle(const std::string& path, const std::string& bundleName,
                                    const std::vector<BundleAssetSource>& assets, int compressionLevel = 6,
                                    std::string* hash = nullptr, std::string* error = nullptr);

    // A description document (see the top), reading each asset's file below sourceFolder.
    static BundleResult ParseDescription(std::string_view json, const std::string& sourceFolder, BundleBuildDesc& out,
                                         std::string* error = nullptr);
    // ParseDescription of the file, then Build; what `bundletool build` runs.
    static BundleResult BuildFromDescription(const std::string& descriptionPath, const std::string& sourceFolder,
                                             const std::string& outputFolder, BundleBuildReport* report = nullptr);

    static std::string ContentHash(const std::vector<BundleAssetSource>& assets);
};

} // namespace Platform
