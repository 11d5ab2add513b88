/*
 * Ties the type names of the render and sound assets to their parsers in the caller's factory map,
 * and tests whether a name is in that same set.
 */
#include "platform/bundle/detail/RenderAssetTypes.h"

#include "platform/AudioClip.h"
#include "platform/LightProbes.h"
#include "platform/Material.h"
#include "platform/Sprite.h"
#include "platform/Texture.h"

namespace Platform::Detail {

namespace {

template <class T>
void Add(std::unordered_map<std::string, AssetFactory>& factories)
{
    // Replaces a factory already stored under this name; the explicit return type converts each
    // T's parse result to a shared Object pointer.
    factories[std::string(T::TYPE_NAME)] = [](const std::string& name, std::string bytes, std::string* error) -> std::shared_ptr<Object> {
        return T::Parse(name, bytes, error);
    };
}

} // namespace

void AddRenderAssetFactories(std::unordered_map<std::string, AssetFactory>& factories)
{
    Add<Texture>(factories);
    Add<Cubemap>(factories);
    Add<Sprite>(factories);
    Add<LightProbes>(factories);
    Add<Material>(factories);
    Add<AudioClip>(factories);
}

bool IsRenderAssetType(std::string_view typeName)
{
    // Keep in step with AddRenderAssetFactories: a type added only there gets a factory but
    // answers false here.
    for (std::string_view t : { Texture::TYPE_NAME, Cubemap::TYPE_NAME, Sprite::TYPE_NAME, LightProbes::TYPE_NAME,
             Material::TYPE_NAME, AudioClip::TYPE_NAME })
        if (t == typeName)
            return true;
    return false;
}

} // namespace Platform::Detail
