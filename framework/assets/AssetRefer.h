#pragma once
// AssetRefer — a plain pointer to an asset in a bundle, as designers put it into data, and its
// typed forms AudioClipRefer, SceneObjectRefer and SpriteRefer.
//
//     Games::SceneObjectRefer door { "level.bundle", "Props/Door.json" };
//     if (door) {                                          // set: both names non-empty
//         Platform::GameObject* d = door.Instantiate(&room->GetTransform());
//     }
//     Games::SpriteRefer icon { "ui.bundle", "UI/Icons/star.png" };
//     icon.AssetShortName();                               // "star"
//     auto* sprite = static_cast<Platform::Sprite*>(icon); // loads it (null for a missing refer)
//
// Every load goes through AssetLoader::LoadAsset(bundle, name, false): synchronous, answered
// from the cache when it can, a non-persistent cache entry otherwise (it lives for one scene).
// A refer with an empty bundle or asset name loads nothing. Instantiate of a scene-object
// template makes its objects through the engine (not counted by the instance cache): with no
// parent at the template's authored placement, with a parent under it (its authored placement
// becoming the local one, or kept as world placement with worldPositionStays). Instantiate of a
// sound clip or sprite makes an independent copy that the caller owns.
//
// In templates and event data a refer is {"AssetBundle": "ui.bundle", "AssetName": "star"}
// (RegisterAssetTypes registers "Games.AssetRefer" and the typed names). Main thread only.
#include "framework/assets/AssetLoader.h"
#include "platform/AudioClip.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/Sprite.h"
#include "platform/TypeRegistry.h"

#include <memory>
#include <string>

namespace Games {

class AssetRefer {
public:
    std::string AssetBundle;
    std::string AssetName;

    AssetRefer() = default;
    AssetRefer(std::string assetBundle, std::string assetName)
        : AssetBundle(std::move(assetBundle)), AssetName(std::move(assetName)) {}

    // The asset name's file name without folder and extension ("UI/Icons/star.png" -> "star";
    // only the last extension goes: "c.tar.gz" -> "c.tar").
    std::string AssetShortName() const;
    AssetRefer Clone() const { return *this; }
    explicit operator bool() const { return !AssetBundle.empty() && !AssetName.empty(); }
    bool operator==(const AssetRefer&) const = default;

    Platform::Object* Load() const;
    // The asset when it is a T, else null.
    template <class T>
    T* Load() const
    {
        return *this ? LoadTyped<T>() : nullptr;
    }

    // Instances of a scene-object template: the root object (T = GameObject) or its first
    // component of type T; null when nothing was loaded or the root has no T.
    template <class T = Platform::GameObject>
    T* Instantiate() const
    {
        return Pick<T>(InstantiateTemplate(nullptr, false, false));
    }
    template <class T = Platform::GameObject>
    T* Instantiate(Platform::Transform* parent) const
    {
        return Pick<T>(InstantiateTemplate(parent, true, false));
    }
    template <class T = Platform::GameObject>
    T* Instantiate(Platform::Transform* parent, bool worldPositionStays) const
    {
        return Pick<T>(InstantiateTemplate(parent, true, worldPositionStays));
    }

protected:
    Platform::GameObject* InstantiateTemplate(Platform::Transform* parent, bool underParent, bool worldPositionStays) const;

private:
    template <class T>
    T* LoadTyped() const;
    template <class T>
    static T* Pick(Platform::GameObject* instance)
    {
        if constexpr (std::is_same_v<T, Platform::GameObject>)
            return instance;
        else
            return instance ? instance->GetComponent<T>() : nullptr;
    }
};

// A sound clip.
class AudioClipRefer : public AssetRefer {
public:
    using AssetRefer::AssetRefer;
    Platform::AudioClip* Load() const { return AssetRefer::Load<Platform::AudioClip>(); }
    // An independent copy of the clip, or null.
    std::unique_ptr<Platform::AudioClip> Instantiate() const;
    explicit operator Platform::AudioClip*() const { return Load(); }
    explicit operator bool() const { return AssetRefer::operator bool(); }
};

// A scene-object template.
class SceneObjectRefer : public AssetRefer {
public:
    using AssetRefer::AssetRefer;
    Platform::ObjectTemplate* Load() const { return AssetRefer::Load<Platform::ObjectTemplate>(); }
    Platform::GameObject* Instantiate() const { return InstantiateTemplate(nullptr, false, false); }
    Platform::GameObject* Instantiate(Platform::Transform* parent) const { return InstantiateTemplate(parent, true, false); }
    Platform::GameObject* Instantiate(Platform::Transform* parent, bool worldPositionStays) const
    {
        return InstantiateTemplate(parent, true, worldPositionStays);
    }
    explicit operator Platform::ObjectTemplate*() const { return Load(); }
    explicit operator bool() const { return AssetRefer::operator bool(); }
};

// A sprite.
class SpriteRefer : public AssetRefer {
public:
    using AssetRefer::AssetRefer;
    Platform::Sprite* Load() const { return AssetRefer::Load<Platform::Sprite>(); }
    // An independent copy of the sprite, or null.
    std::unique_ptr<Platform::Sprite> Instantiate() const;
    explicit operator Platform::Sprite*() const { return Load(); }
    explicit operator bool() const { return AssetRefer::operator bool(); }
};

template <class T>
T* AssetRefer::LoadTyped() const
{
    return Basalt::AssetLoader::LoadAsset<T>(AssetBundle, AssetName, false);
}

} // namespace Games

namespace Platform {

// {"AssetBundle": text, "AssetName": text}; the typed refers alike.
template <>
struct FieldCodecFor<Games::AssetRefer> {
    static void Write(nlohmann::json& out, const Games::AssetRefer& v);
    static bool Read(const nlohmann::json& in, Games::AssetRefer& v);
};
template <class R>
struct FieldCodecFor<R, std::enable_if_t<std::is_base_of_v<Games::AssetRefer, R> && !std::is_same_v<R, Games::AssetRefer>>> {
    static void Write(nlohmann::json& out, const R& v) { FieldCodecFor<Games::AssetRefer>::Write(out, v); }
    static bool Read(const nlohmann::json& in, R& v) { return FieldCodecFor<Games::AssetRefer>::Read(in, v); }
};

} // namespace Platform
