#pragma once
// The asset types of the render and sound assets (Texture, Cubemap, Sprite, LightProbes,
// Material, AudioClip) as the bundle layer knows them. Private to platform/bundle.
#include "platform/bundle/Assets.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace Platform::Detail {

// Adds the factory of every such type.
void AddRenderAssetFactories(std::unordered_map<std::string, AssetFactory>& factories);
// Whether typeName is one of them.
bool IsRenderAssetType(std::string_view typeName);

} // namespace Platform::Detail
