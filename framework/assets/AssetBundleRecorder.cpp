/*
 * Collects which asset came from which bundle under which screen and writes the pairs out once, at
 * the end. Three shared events feed the component between OnCreate and OnDestroy: the panel events
 * keep the stack of open screens, and a load event is filed under the screen on top at that
 * moment. OnDestroy unsubscribes first, then writes the table, then empties it.
 */
#include "framework/assets/AssetBundleRecorder.h"

#include "framework/assets/AssetLoader.h"

#include <ctime>
#include <filesystem>
#include <fstream>

namespace Basalt {

namespace {

using Loaded = Platform::Delegate<void(const std::string&, const std::string&)>;
using Panel = Platform::Delegate<void(const std::string&)>;

} // namespace

void AssetBundleRecorder::OnCreate()
{
    AssetLoader::bundleDebug = true;
    onAssetBundleLoaded += Loaded(this, &AssetBundleRecorder::OnAssetBundleLoaded, "AssetBundleRecorder.OnAssetBundleLoaded");
    onPanelShow += Panel(this, &AssetBundleRecorder::OnPanelShow, "AssetBundleRecorder.OnPanelShow");
    onPanelHide += Panel(this, &AssetBundleRecorder::OnPanelHide, "AssetBundleRecorder.OnPanelHide");
}

void AssetBundleRecorder::OnPanelShow(const std::string& screenType) { panelStack.push_back(screenType); }

// Takes out every equal entry wherever it stands, not just the top: with the stack A, B, A, hiding
// A leaves B.
void AssetBundleRecorder::OnPanelHide(const std::string& screenType) { std::erase(panelStack, screenType); }

void AssetBundleRecorder::OnAssetBundleLoaded(const std::string& bundleName, const std::string& assetName)
{
    const std::string key = panelStack.empty() ? std::string(ROOT_SCREEN_TYPE) : panelStack.back();
    if (!cache.Contains(key))
        cache.Set(key, {});
    // The event brings the bundle first, but here the asset is the key.
    cache.Find(key)->Set(assetName, bundleName);
}

std::string AssetBundleRecorder::ToCsv() const
{
    std::string out = "\xEF\xBB\xBF";
    out += HEADER;
    out += '\n';
    for (const auto& [screen, assets] : cache)
        for (const auto& [asset, bundle] : assets)
            out += screen + "," + asset + "," + bundle + "\n";
    return out;
}

std::string AssetBundleRecorder::OutputPath()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    return std::string(OUTPUT_FOLDER) + "/AssetBundleRecorder_" + stamp + ".csv";
}

void AssetBundleRecorder::OnDestroy()
{
    // The events outlive this component, so its handlers must go; they are built from the same
    // arguments as in OnCreate.
    onAssetBundleLoaded -= Loaded(this, &AssetBundleRecorder::OnAssetBundleLoaded, "AssetBundleRecorder.OnAssetBundleLoaded");
    onPanelShow -= Panel(this, &AssetBundleRecorder::OnPanelShow, "AssetBundleRecorder.OnPanelShow");
    onPanelHide -= Panel(this, &AssetBundleRecorder::OnPanelHide, "AssetBundleRecorder.OnPanelHide");
    if (record) {
        // With an error code a failure does not throw; if the file then cannot be opened,
        // m_writtenPath keeps its former value.
        std::error_code ec;
        std::filesystem::create_directories(OUTPUT_FOLDER, ec);
        const std::string path = OutputPath();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << ToCsv();
        if (file)
            m_writtenPath = path;
    }
    cache.Clear();
}

} // namespace Basalt
