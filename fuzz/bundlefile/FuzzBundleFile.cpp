// A whole bundle file under arbitrary bytes, through the reader the asset pipeline uses. A file
// that is refused says why and leaves no bundle open; one that opens lists only names it
// contains, answers every asset either as an object (the same one when asked twice) or as a
// failure with a reason, and is gone with everything taken out of it after Unload(true). The
// reader only reads: the folder holding the file is left as it was.
#include "platform/bundle/AssetBundle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A private folder for the input, removed when the run ends.
struct InputFolder {
    fs::path path = fs::temp_directory_path() / ("fuzz-bundlefile-" + std::to_string(::getpid()));
    InputFolder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~InputFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Folder()
{
    static const InputFolder folder;
    return folder.path;
}

size_t EntriesIn(const fs::path& folder)
{
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (Folder() / "input.bundle").string();
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        Require(out != nullptr);
        Require(size == 0 || std::fwrite(data, 1, size, out) == size);
        Require(std::fclose(out) == 0);
    }

    Platform::BundleOpen open = Platform::AssetBundle::LoadFromFile(path);
    if (!open) {
        Require(open.result != Platform::BundleResult::Ok && !open.error.empty());
        Require(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    } else {
        Platform::AssetBundle* bundle = open.bundle;
        std::vector<Platform::Ref<Platform::Object>> taken;
        Require(open.result == Platform::BundleResult::Ok);
        Require(Platform::AssetBundle::FindLoaded(bundle->BundleName()) == bundle);
        for (const std::string& name : bundle->GetAllAssetNames()) {
            Require(bundle->Contains(name));
            Platform::BundleResult result = Platform::BundleResult::Ok;
            std::string error;
            Platform::Object* asset = bundle->LoadAsset(name, {}, &result, &error);
            if (asset) {
                Require(result == Platform::BundleResult::Ok);
                Require(bundle->LoadAsset(name) == asset);
                taken.emplace_back(asset);
            } else {
                Require(result != Platform::BundleResult::Ok && !error.empty());
            }
        }
        bundle->Unload(true);
        Require(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
        for (const auto& asset : taken)
            Require(asset.Get() == nullptr);
    }
    Require(EntriesIn(Folder()) == 1);
    return 0;
}
