#pragma once
// AssetBundleRecorder — a development component that records which screen loaded which asset
// from which bundle, and writes the table as CSV when it is destroyed.
//
// The game's code raises the three process-wide events (the framework never does):
//
//     Basalt::AssetBundleRecorder::onPanelShow.Invoke("Games.BagPanel");
//     Basalt::AssetBundleRecorder::onAssetBundleLoaded.Invoke("bag.bundle", "ItemIcon");
//     Basalt::AssetBundleRecorder::onPanelHide.Invoke("Games.BagPanel");
//
// A screen type is named by its registered type's full name. An asset loaded while no screen is
// open is filed under ROOT_SCREEN_TYPE. A later load of the same asset under the same screen
// replaces the bundle name and keeps the first position.
//
// The file: "Assets/Test/AssetBundleRecorder_{yyyy-MM-dd-HH-mm-ss}.csv" below the working folder
// (local time of writing; an existing file of that name is replaced), UTF-8 with a byte-order
// mark, lines ended by a line feed: the header "界面类名,资源名,bundle名" (screen class name,
// asset name, bundle name), then "{screen},{asset},{bundle}" per recorded pair, grouped by screen
// in first-recorded order, within a screen in first-recorded order of the assets; fields are not
// quoted. Written only when `record` is true. Creating the component sets
// AssetLoader::bundleDebug. Main thread only.
#include "framework/assets/detail/OrderedMap.h"
#include "platform/Component.h"
#include "platform/Delegate.h"

#include <string>
#include <vector>

namespace Basalt {

class AssetBundleRecorder : public Platform::Component {
public:
    static constexpr const char* ROOT_SCREEN_TYPE = "Platform.Object";
    static constexpr const char* OUTPUT_FOLDER = "Assets/Test";
    static constexpr const char* HEADER = "界面类名,资源名,bundle名";

    // (bundle name, asset name)
    static inline Platform::Event<const std::string&, const std::string&> onAssetBundleLoaded;
    // (screen type)
    static inline Platform::Event<const std::string&> onPanelShow;
    static inline Platform::Event<const std::string&> onPanelHide;

    bool record = true;
    std::vector<std::string> panelStack; // open screens, last = top
    // screen type -> asset name -> bundle name
    Detail::OrderedMap<Detail::OrderedMap<std::string>> cache;

    void OnAssetBundleLoaded(const std::string& bundleName, const std::string& assetName);
    void OnPanelShow(const std::string& screenType);
    void OnPanelHide(const std::string& screenType);

    // The CSV text of `cache` (what OnDestroy writes).
    std::string ToCsv() const;
    // The path a file written now gets.
    static std::string OutputPath();
    // Where the last file was written (empty before).
    const std::string& writtenPath() const { return m_writtenPath; }

    void OnCreate() override;
    void OnDestroy() override;

private:
    std::string m_writtenPath;
};

} // namespace Basalt
