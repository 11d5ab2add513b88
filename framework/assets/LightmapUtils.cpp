/*
 * Carries lighting state between a component's own fields and the engine's current render and
 * lightmap settings. The Save methods copy the live state into the fields, the registered field
 * codecs take the fields to and from JSON, and OnStart writes them back into the live settings.
 * Per-renderer lightmap placement travels the same way through the rendererInfo list. Since the
 * settings are shared by the whole process, the component that starts last decides them.
 */
#include "framework/assets/LightmapUtils.h"

#include "platform/GameObject.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/RenderFieldCodecs.h"
#include "platform/Renderer.h"
#include "platform/Texture.h"
#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using Platform::LightmapSettings;
using Platform::RenderSettings;
using nlohmann::json;

void LightmapUtils::OnStart()
{
    LoadRenderSetting();
    LoadLightmapSetting();
}

// Overwrites each listed setting without condition, so a field that was never saved or read from
// data still replaces the live value with its default.
void LightmapUtils::LoadRenderSetting()
{
    RenderSettings& rs = RenderSettings::Current();
    rs.fog = fog;
    rs.fogMode = fogMode;
    rs.fogColor = fogColor;
    rs.fogDensity = fogDensity;
    rs.fogStartDistance = fogStartDistance;
    rs.fogEndDistance = fogEndDistance;
    rs.ambientMode = ambientMode;
    rs.ambientSkyColor = ambientSkyColor;
    rs.ambientEquatorColor = ambientEquatorColor;
    rs.ambientGroundColor = ambientGroundColor;
    rs.ambientLight = ambientLight;
    rs.ambientIntensity = ambientIntensity;
    rs.ambientProbe = ambientProbe;
    rs.reflectionIntensity = reflectionIntensity;
    rs.reflectionBounces = reflectionBounces;
    rs.haloStrength = haloStrength;
    rs.flareStrength = flareStrength;
    rs.flareFadeSpeed = flareFadeSpeed;
    rs.skybox = skybox;
    rs.defaultReflectionMode = defaultReflectionMode;
    rs.defaultReflectionResolution = defaultReflectionResolution;
    rs.customReflection = customReflection;
}

// The mirror of LoadRenderSetting. A setting added here also needs its line there and a Field
// entry in RegisterType, or it is lost on the way through JSON or never applied.
void LightmapUtils::SaveRenderSetting()
{
    const RenderSettings& rs = RenderSettings::Current();
    fog = rs.fog;
    fogMode = rs.fogMode;
    fogColor = rs.fogColor;
    fogDensity = rs.fogDensity;
    fogStartDistance = rs.fogStartDistance;
    fogEndDistance = rs.fogEndDistance;
    ambientMode = rs.ambientMode;
    ambientSkyColor = rs.ambientSkyColor;
    ambientEquatorColor = rs.ambientEquatorColor;
    ambientGroundColor = rs.ambientGroundColor;
    ambientLight = rs.ambientLight;
    ambientIntensity = rs.ambientIntensity;
    ambientProbe = rs.ambientProbe;
    reflectionIntensity = rs.reflectionIntensity;
    reflectionBounces = rs.reflectionBounces;
    haloStrength = rs.haloStrength;
    flareStrength = rs.flareStrength;
    flareFadeSpeed = rs.flareFadeSpeed;
    skybox = rs.skybox;
    defaultReflectionMode = rs.defaultReflectionMode;
    defaultReflectionResolution = rs.defaultReflectionResolution;
    customReflection = rs.customReflection;
}

void LightmapUtils::LoadLightmapSetting()
{
    LightmapSettings& lm = LightmapSettings::Current();
    // The longer list sets the count: with 3 far and 2 near textures there are 3 maps, and the
    // third has no lightmapDir.
    const size_t n = std::max(lightmapFar.size(), lightmapNear.size());
    // With both lists empty the current lightmaps stay in place, while the probes, the mode and
    // the renderer values below are still applied.
    if (n > 0) {
        std::vector<Platform::LightmapData> maps(n);
        for (size_t i = 0; i < n; ++i) {
            if (i < lightmapFar.size())
                maps[i].lightmapColor = lightmapFar[i];
            if (i < lightmapNear.size())
                maps[i].lightmapDir = lightmapNear[i];
        }
        lm.lightmaps = std::move(maps);
    }
    lm.lightProbes = lightProbes;
    lm.lightmapsMode = lightmapsMode;
    LoadRendererInfo();
}

// Replaces the stored lists instead of adding to them. Both get one entry per map, even where a
// texture is missing, so that position i in either list keeps meaning map i and the renderers'
// indices stay right.
void LightmapUtils::SaveLightmapSetting()
{
    const LightmapSettings& lm = LightmapSettings::Current();
    lightmapFar.clear();
    lightmapNear.clear();
    for (const Platform::LightmapData& d : lm.lightmaps) {
        lightmapFar.push_back(d.lightmapColor);
        lightmapNear.push_back(d.lightmapDir);
    }
    lightProbes = lm.lightProbes;
    lightmapsMode = lm.lightmapsMode;
    SaveRendererInfo();
}

void LightmapUtils::LoadRendererInfo()
{
    for (const RendererInfo& info : rendererInfo) {
        Platform::Renderer* r = info.renderer.Get();
        // An entry may have lost its renderer, or the renderer may be waiting for destruction; the
        // remaining entries are still applied.
        if (!r || r->IsDestroyRequested())
            continue;
        r->lightmapIndex = info.lightmapIndex;
        r->realtimeLightmapIndex = info.realtimeLightmapIndex;
        r->lightmapScaleOffset = info.lightmapOffsetScale;
        r->realtimeLightmapScaleOffset = info.realtimeLightmapScaleOffset;
        r->probeAnchor = info.probeAnchor;
        r->reflectionProbeUsage = info.reflectionProbeUsage;
        r->useLightProbes = info.useLightProbes;
    }
}

// Records the mesh renderers found from this component's object downwards, so renderers elsewhere
// in the scene are not captured.
void LightmapUtils::SaveRendererInfo()
{
    rendererInfo.clear();
    for (Platform::MeshRenderer* r : GetGameObject().GetComponentsInChildren<Platform::MeshRenderer>(false)) {
        // An index of -1 means no baked lightmap. Such a renderer is left out even when its
        // realtime index is set, and LoadRendererInfo will therefore not touch it.
        if (r->lightmapIndex == -1)
            continue;
        RendererInfo info;
        info.renderer = Platform::Ref<Platform::Renderer>(r);
        info.lightmapIndex = r->lightmapIndex;
        info.realtimeLightmapIndex = r->realtimeLightmapIndex;
        info.lightmapOffsetScale = r->lightmapScaleOffset;
        info.realtimeLightmapScaleOffset = r->realtimeLightmapScaleOffset;
        info.probeAnchor = r->probeAnchor;
        info.reflectionProbeUsage = r->reflectionProbeUsage;
        info.useLightProbes = r->useLightProbes;
        rendererInfo.push_back(std::move(info));
    }
}

// ---------------------------------------------------------------- registration

namespace {

// Resolves a JSON reference and accepts it only when the object has the wanted type. A reference
// that resolves to no object succeeds and gives an empty Ref; an object of another type is
// refused. out is written only on success.
template <class T>
bool ReadRef(const json& in, const Platform::RefResolver* resolver, Platform::Ref<T>& out)
{
    Platform::Object* object = nullptr;
    if (!Platform::FieldCodec::ResolveRef(in, resolver, object))
        return false;
    T* typed = object ? dynamic_cast<T*>(object) : nullptr;
    // InfoJson writes an anchor as its game object, so a Transform reference usually resolves to
    // an object that is not itself a Transform and has to be converted here.
    if constexpr (std::is_same_v<T, Platform::Transform>)
        if (!typed && object)
            typed = Platform::TransformOfObject(object);
    if (object && !typed)
        return false;
    out = Platform::Ref<T>(typed);
    return true;
}

// An array of asset references; one that does not resolve refuses the whole value.
Platform::FieldInfo TextureListField(std::string name, std::vector<Platform::Ref<Platform::Texture>> LightmapUtils::*member)
{
    // The member pointer is captured by value in both lambdas, which lets one function serve the
    // far and the near list and keeps the lambdas valid after it returns.
    Platform::FieldInfo f;
    f.name = std::move(name);
    f.get = [member](const Platform::Object& o, json& out) {
        out = json::array();
        // Empty references are written too; skipping them would shift later textures to other map
        // indices.
        for (const auto& ref : static_cast<const LightmapUtils&>(o).*member) {
            json one;
            Platform::FieldCodec::WriteRef(one, ref.Get());
            out.push_back(std::move(one));
        }
    };
    f.set = [member](Platform::Object& o, const json& in, const Platform::RefResolver* r) {
        if (!in.is_array())
            return false;
        // Read into a separate list, sized up front, and moved in only when every element has
        // resolved, so a refusal at the third element does not leave two new textures behind.
        std::vector<Platform::Ref<Platform::Texture>> read(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            if (!ReadRef(in[i], r, read[i]))
                return false;
        static_cast<LightmapUtils&>(o).*member = std::move(read);
        return true;
    };
    return f;
}

// Builds the JSON object whose keys ReadInfo accepts. The two must change together, because
// ReadInfo refuses a key it does not know.
json InfoJson(const RendererInfo& info)
{
    json renderer, anchor, scale, realtimeScale;
    Platform::FieldCodec::WriteRef(renderer, info.renderer.Get());
    // The anchor is a Transform, and its owning game object is written in its place; without an
    // anchor a null reference is written.
    Platform::FieldCodec::WriteRef(anchor, info.probeAnchor ? &info.probeAnchor->GetGameObject() : nullptr);
    Platform::FieldCodecFor<Platform::Vector4>::Write(scale, info.lightmapOffsetScale);
    Platform::FieldCodecFor<Platform::Vector4>::Write(realtimeScale, info.realtimeLightmapScaleOffset);
    return json { { "renderer", renderer }, { "lightmapIndex", info.lightmapIndex }, { "realtimeLightmapIndex", info.realtimeLightmapIndex },
        { "lightmapOffsetScale", scale }, { "realtimeLightmapScaleOffset", realtimeScale }, { "probeAnchor", anchor },
        { "reflectionProbeUsage", info.reflectionProbeUsage }, { "useLightProbes", info.useLightProbes } };
}

// Reads the keys in whatever order they come. Keys that are absent keep the value info already
// has. On failure info may be partly filled, which does no harm as the caller drops its whole
// list.
bool ReadInfo(const json& in, const Platform::RefResolver* r, RendererInfo& info)
{
    if (!in.is_object())
        return false;
    for (const auto& [key, v] : in.items()) {
        // Stays false when no branch matches, so a misspelt key refuses the entry just as a bad
        // value does.
        bool ok = false;
        if (key == "renderer")
            ok = ReadRef(v, r, info.renderer);
        else if (key == "probeAnchor")
            ok = ReadRef(v, r, info.probeAnchor);
        else if (key == "lightmapIndex")
            ok = Platform::FieldCodec::Read(v, info.lightmapIndex);
        else if (key == "realtimeLightmapIndex")
            ok = Platform::FieldCodec::Read(v, info.realtimeLightmapIndex);
        else if (key == "lightmapOffsetScale")
            ok = Platform::FieldCodecFor<Platform::Vector4>::Read(v, info.lightmapOffsetScale);
        else if (key == "realtimeLightmapScaleOffset")
            ok = Platform::FieldCodecFor<Platform::Vector4>::Read(v, info.realtimeLightmapScaleOffset);
        else if (key == "reflectionProbeUsage")
            ok = Platform::FieldCodec::Read(v, info.reflectionProbeUsage);
        else if (key == "useLightProbes")
            ok = Platform::FieldCodec::Read(v, info.useLightProbes);
        if (!ok)
            return false;
    }
    return true;
}

// Hand-built field for the list of structs, following the same pattern as TextureListField.
Platform::FieldInfo RendererInfoField()
{
    Platform::FieldInfo f;
    f.name = "rendererInfo";
    f.get = [](const Platform::Object& o, json& out) {
        out = json::array();
        for (const RendererInfo& info : static_cast<const LightmapUtils&>(o).rendererInfo)
            out.push_back(InfoJson(info));
    };
    f.set = [](Platform::Object& o, const json& in, const Platform::RefResolver* r) {
        if (!in.is_array())
            return false;
        // As with the textures, one bad entry refuses the whole array and the component keeps its
        // earlier list.
        std::vector<RendererInfo> read(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            if (!ReadInfo(in[i], r, read[i]))
                return false;
        static_cast<LightmapUtils&>(o).rendererInfo = std::move(read);
        return true;
    };
    return f;
}

} // namespace

// Registers the plain members through the builder, then adds the three list fields, which need
// their own get and set functions, to a copy of the type's description.
void LightmapUtils::RegisterType()
{
    auto builder = Platform::TypeRegistry::Register<LightmapUtils, Platform::Component>("LightmapUtils");
    builder.Field("lightProbes", &LightmapUtils::lightProbes)
        .Field("lightmapsMode", &LightmapUtils::lightmapsMode)
        .Field("fog", &LightmapUtils::fog)
        .Field("fogMode", &LightmapUtils::fogMode)
        .Field("fogColor", &LightmapUtils::fogColor)
        .Field("fogDensity", &LightmapUtils::fogDensity)
        .Field("fogStartDistance", &LightmapUtils::fogStartDistance)
        .Field("fogEndDistance", &LightmapUtils::fogEndDistance)
        .Field("ambientMode", &LightmapUtils::ambientMode)
        .Field("ambientSkyColor", &LightmapUtils::ambientSkyColor)
        .Field("ambientEquatorColor", &LightmapUtils::ambientEquatorColor)
        .Field("ambientGroundColor", &LightmapUtils::ambientGroundColor)
        .Field("ambientLight", &LightmapUtils::ambientLight)
        .Field("ambientIntensity", &LightmapUtils::ambientIntensity)
        .Field("ambientProbe", &LightmapUtils::ambientProbe)
        .Field("reflectionIntensity", &LightmapUtils::reflectionIntensity)
        .Field("reflectionBounces", &LightmapUtils::reflectionBounces)
        .Field("haloStrength", &LightmapUtils::haloStrength)
        .Field("flareStrength", &LightmapUtils::flareStrength)
        .Field("flareFadeSpeed", &LightmapUtils::flareFadeSpeed)
        .Field("skybox", &LightmapUtils::skybox)
        .Field("defaultReflectionMode", &LightmapUtils::defaultReflectionMode)
        .Field("defaultReflectionResolution", &LightmapUtils::defaultReflectionResolution)
        .Field("customReflection", &LightmapUtils::customReflection);
    Platform::TypeInfo info = builder.Info();
    info.fields.insert(info.fields.begin(), { TextureListField("lightmapFar", &LightmapUtils::lightmapFar),
                                                TextureListField("lightmapNear", &LightmapUtils::lightmapNear) });
    // The position counts on what precedes it: the two texture lists now stand at 0 and 1,
    // lightProbes and lightmapsMode at 2 and 3, so rendererInfo lands at 4, just before fog.
    // Inserting it before the texture lists, or registering fewer fields ahead of fog, would move
    // it.
    info.fields.insert(info.fields.begin() + 4, RendererInfoField());
    // The extended description has to be handed back to the registry, since the inserts above
    // changed only the local copy.
    Platform::TypeRegistry::Add(std::move(info));
}
