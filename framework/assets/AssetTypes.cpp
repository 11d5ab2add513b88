/*
 * Registers the asset and scene components under fixed string names, each with Platform::Component
 * as its base.
 */
#include "framework/assets/AssetTypes.h"

#include "framework/assets/AssetBundleRecorder.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/SceneMgr.h"
#include "platform/TypeRegistry.h"

namespace Basalt {

void RegisterAssetTypes()
{
    Platform::TypeRegistry::Register<AssetLoader, Platform::Component>("Basalt.AssetLoader");
    // Message names are independent of method names: "LowMemoryWarning" reaches OnLowMemoryNotice,
    // not a method of that name.
    Platform::TypeRegistry::Register<SceneMgr, Platform::Component>("Basalt.SceneMgr")
        .Method("OnLowMemory", &SceneMgr::OnLowMemory)
        .Method("LowMemoryWarning", &SceneMgr::OnLowMemoryNotice);
    // Bound by member pointer, so record must stay accessible from this function.
    Platform::TypeRegistry::Register<AssetBundleRecorder, Platform::Component>("Basalt.AssetBundleRecorder")
        .Field("record", &AssetBundleRecorder::record);
}

} // namespace Basalt
