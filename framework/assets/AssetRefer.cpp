/*
 * Turns a bundle name and an asset name into loaded assets, instances and JSON. Each load passes
 * through AssetLoader with the non-persistent flag, and the Instantiate forms start from such a
 * load, so an unset or unloadable refer ends as null. The codec at the end is shared by the typed
 * refers, which add no stored fields of their own.
 */
#include "framework/assets/AssetRefer.h"

#include <nlohmann/json.hpp>

namespace Games {

std::string AssetRefer::AssetShortName() const
{
    std::string_view name = AssetName;
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // A dot in first place is not an extension: "UI/.star" gives ".star" rather than an empty
    // text.
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::string(name);
}

Platform::Object* AssetRefer::Load() const
{
    return *this ? Basalt::AssetLoader::LoadAsset(AssetBundle, AssetName, false) : nullptr;
}

Platform::GameObject* AssetRefer::InstantiateTemplate(Platform::Transform* parent, bool underParent, bool worldPositionStays) const
{
    Platform::ObjectTemplate* original = Load<Platform::ObjectTemplate>();
    if (!original)
        return nullptr;
    // underParent, not a null check on parent, selects the overload, so worldPositionStays has no
    // effect without it.
    return underParent ? original->Instantiate(parent, worldPositionStays) : original->Instantiate();
}

std::unique_ptr<Platform::AudioClip> AudioClipRefer::Instantiate() const
{
    const Platform::AudioClip* clip = Load();
    if (!clip)
        return nullptr;
    // With no samples to copy, the new clip is built from the length, channels and frequency
    // alone.
    if (clip->Data().empty())
        return std::make_unique<Platform::AudioClip>(clip->Name(), clip->Length(), clip->Channels(), clip->Frequency());
    // A copy with the samples, so that the instance plays as the asset does.
    const auto data = clip->Data();
    return Platform::AudioClip::FromSamples(clip->Name(), clip->Channels(), clip->Frequency(), std::vector<float>(data.begin(), data.end()));
}

std::unique_ptr<Platform::Sprite> SpriteRefer::Instantiate() const
{
    const Platform::Sprite* sprite = Load();
    if (!sprite)
        return nullptr;
    return std::make_unique<Platform::Sprite>(sprite->Name(), sprite->Desc());
}

} // namespace Games

namespace Platform {

void FieldCodecFor<Games::AssetRefer>::Write(nlohmann::json& out, const Games::AssetRefer& v)
{
    out = nlohmann::json { { "AssetBundle", v.AssetBundle }, { "AssetName", v.AssetName } };
}

bool FieldCodecFor<Games::AssetRefer>::Read(const nlohmann::json& in, Games::AssetRefer& v)
{
    if (!in.is_object())
        return false;
    // Filled apart from v, so a refused value leaves v as it was. A key that is absent gives an
    // empty name, and thus a refer that loads nothing.
    Games::AssetRefer read;
    for (const auto& [key, value] : in.items()) {
        if (!value.is_string())
            return false;
        if (key == "AssetBundle")
            read.AssetBundle = value.get<std::string>();
        else if (key == "AssetName")
            read.AssetName = value.get<std::string>();
        else
            return false;
    }
    static_cast<Games::AssetRefer&>(v) = std::move(read);
    return true;
}

} // namespace Platform
