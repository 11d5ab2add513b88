#pragma once
// RegisterAssetTypes — makes the asset and scene components creatable by name (object templates,
// the launcher): "Basalt.AssetLoader", "Basalt.SceneMgr", "Basalt.AssetBundleRecorder" (field
// "record"). SceneMgr also answers the messages "OnLowMemory" and "LowMemoryWarning" (one text).
// Call once at start-up, after the platform's own types.
namespace Basalt {

void RegisterAssetTypes();

} // namespace Basalt
