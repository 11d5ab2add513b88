#pragma once
// RegisterAssetTypes — makes the asset and scene components creatable by name (object templates,
// the launcher): "Basalt.AssetLoader", "Basalt.SceneMgr", "Basalt.AssetBundleRecorder" (field
// "record"). SceneMgr also answers the messages "OnLowMemory" and "LowMemoryWarning" (one text).
// The asset handles are registered as field types: "Basalt.ABObject", "Games.AssetRefer",
// "Games.AudioClipRefer", "Games.SceneObjectRefer", "Games.SpriteRefer" (their JSON forms are in
// ABObject.h and AssetRefer.h). "LightmapUtils" (its fields in LightmapUtils.h). The engine layer's render types (Platform::RegisterRenderTypes)
// are registered too. Call once at start-up, after the platform's own types.
namespace Basalt {

void RegisterAssetTypes();

} // namespace Basalt
