// Writes real bundle indexes as fuzz seeds, so the fuzzer starts from inputs past the header.
#include "platform/bundle/BundleIndex.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // A folder that already exists is accepted, so the seeds can be written again into the same
    // corpus.
    std::filesystem::create_directories(argv[1]);
    // Three shapes: no assets at all, two assets of which one ends in 0, and a single asset.
    const Platform::BundleIndex seeds[] = {
        { "empty.bundle", {} },
        { "ui.bundle", { { "Panel", "ObjectTemplate", "assets/000000", 120 }, { "ui/Strings.txt", "TextAsset", "assets/000001", 0 } } },
        { "Android.bundle", { { "AssetBundleManifest", "AssetBundleManifest", "assets/000000", 4096 } } },
    };
    int n = 0;
    for (const auto& index : seeds) {
        std::string bytes, error;
        // The bytes are made before the file is opened, so a refused index leaves no file of its
        // own.
        if (Platform::WriteBundleIndex(index, bytes, &error) != Platform::BundleResult::Ok) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // The counter moves once per written seed, giving index-0, index-1 and index-2; an older
        // file of that name is replaced.
        std::ofstream out(std::filesystem::path(argv[1]) / ("index-" + std::to_string(n++)), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
