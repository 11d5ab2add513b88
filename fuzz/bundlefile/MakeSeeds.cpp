// Writes real bundles as fuzz seeds: assets of every type, a variant bundle with a dependency,
// a stored (uncompressed) bundle and the manifest bundle, so the fuzzer starts past the zip and
// index checks.
#include "platform/bundle/BundleBuilder.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Runs two separate builds into the folder named by the only argument, creating it if needed. The
// first makes a compressed pair, one bundle depending on the other, together with the manifest;
// the second makes a single stored bundle. Either failure prints the builder's reason and returns
// 1, while a wrong argument count returns 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    const std::string panel = R"({ "objects": [ { "id": 1, "name": "PanelRoot" }, { "id": 2, "name": "Button", "parent": 1 } ] })";
    const std::string scene = R"({ "objects": [ { "id": 1, "name": "ArenaRoot" } ] })";

    Platform::BundleSource common;
    common.name = "common.bundle";
    common.assets = { { "Strings", "TextAsset", "hello" }, { "ui/icons/Icon.png", "TextAsset", std::string("\x89PNG\r\n\x1a\n", 8) } };
    Platform::BundleSource ui;
    ui.name = "ui";
    ui.variant = "hd";
    ui.dependencies = { "common.bundle" };
    // The explicit length of 4 keeps the zero byte in the Click data; built from the literal
    // alone, the string would end after two bytes.
    ui.assets = { { "Panel", "ObjectTemplate", panel }, { "Arena", "Scene", scene },
                  { "Click", "VideoClip", std::string("\x01\x02\x00\x03", 4) } };
    Platform::BundleBuildDesc desc;
    desc.platform = "Android";
    desc.bundles = { common, ui };
    Platform::BundleBuildReport report;
    if (Platform::BundleBuilder::Build(desc, out, &report) != Platform::BundleResult::Ok) {
        std::fprintf(stderr, "%s\n", report.error.c_str());
        return 1;
    }

    Platform::BundleBuildDesc stored;
    stored.platform = "Stored";
    stored.compressionLevel = 0;
    // Both builds share the output folder, so only the first one writes a manifest there.
    stored.writeManifest = false;
    Platform::BundleSource plain;
    plain.name = "stored.bundle";
    plain.assets = { { "Readme", "TextAsset", "stored, not deflated" } };
    stored.bundles = { plain };
    if (Platform::BundleBuilder::Build(stored, out, &report) != Platform::BundleResult::Ok) {
        std::fprintf(stderr, "%s\n", report.error.c_str());
        return 1;
    }
    return 0;
}
