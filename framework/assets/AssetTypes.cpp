/*
 * Enters the asset handles and components into the type registry under fixed text names, so that
 * data can refer to them by name. The render types go in first, then the handles, then the
 * components with their callable methods and fields. The names are what stored data carries, so
 * renaming one breaks the data that uses it.
 */
#include "framework/assets/AssetTypes.h"

#include "framework/assets/ABObject.h"
#include "framework/assets/AssetBundleRecorder.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/AssetRefer.h"
#include "framework/assets/LightmapUtils.h"
#include "framework/assets/SceneMgr.h"
#include "platform/Renderer.h"
#include "platform/TypeRegistry.h"

namespace Basalt {

void RegisterAssetTypes()
{
    Platform::RegisterRenderTypes();
    Platform::TypeRegistry::Register<ABObject>("Basalt.ABObject");
    Platform::TypeRegistry::Register<Games::AssetRefer>("Games.AssetRefer");
    // The second type argument names the base, here the plain refer whose two text fields the
    // typed forms share.
    Platform::TypeRegistry::Register<Games::AudioClipRefer, Games::AssetRefer>("Games.AudioClipRefer");
    Platform::TypeRegistry::Register<Games::SceneObjectRefer, Games::AssetRefer>("Games.SceneObjectRefer");
    Platform::TypeRegistry::Register<Games::SpriteRefer, Games::AssetRefer>("Games.SpriteRefer");
    LightmapUtils::RegisterType();
    Platform::TypeRegistry::Register<AssetLoader, Platform::Component>("Basalt.AssetLoader");
    Platform::TypeRegistry::Register<SceneMgr, Platform::Component>("Basalt.SceneMgr")
        .Method("OnLowMemory", &SceneMgr::OnLowMemory)
        .Method("LowMemoryWarning", &SceneMgr::OnLowMemoryNotice);
    Platform::TypeRegistry::Register<AssetBundleRecorder, Platform::Component>("Basalt.AssetBundleRecorder")
        .Field("record", &AssetBundleRecorder::record);
}

} // namespace Basalt
