#pragma once
// LightmapUtils — carries a scene piece's baked lighting inside its object template: the render
// settings, the lightmaps and each renderer's place in them, put back into the engine when the
// piece starts, so that it looks as it did when it was baked.
//
// Authoring (with the engine in the baked state):
//     auto* lm = root->AddComponent<LightmapUtils>();
//     lm->SaveRenderSetting();        // fog, ambient, reflections, halo, flare, skybox
//     lm->SaveLightmapSetting();      // lightmaps, probes, mode, then SaveRendererInfo
//     std::string doc = Platform::ObjectTemplate::ToJson(*root);   // assets written by address
// Playing: instantiate the template; once before its first frame the component runs
// LoadRenderSetting, then LoadLightmapSetting (which ends with LoadRendererInfo).
//
//   LoadLightmapSetting  n = the longer of lightmapFar and lightmapNear. With n > 0 the engine's
//                        lightmaps become n entries, entry i taking lightmapFar[i] as its colour and
//                        lightmapNear[i] as its direction texture where those exist; with n = 0 the
//                        engine's lightmaps stay as they are. The light probes and the mode are set
//                        either way, then LoadRendererInfo.
//   LoadRendererInfo     each record whose renderer still exists gets its lightmap index, real-time
//                        index, both scale-and-offset vectors, probe anchor, reflection-probe usage
//                        and light-probe use; records of destroyed renderers are skipped.
//   SaveRendererInfo     one record per mesh renderer below the component (active objects) whose
//                        lightmap index is not -1.
//
// Every field below is stored with the template (registered as "LightmapUtils" by
// RegisterAssetTypes): textures, cube maps, materials and probes by bundle and asset name,
// renderers and anchors by their id in the template. Main thread only.
#include "platform/Component.h"
#include "platform/LightProbes.h"
#include "platform/Math.h"
#include "platform/RenderSettings.h"

#include <cstdint>
#include <vector>

namespace Platform {
class Cubemap;
class Material;
class Renderer;
class Texture;
class Transform;
} // namespace Platform

struct RendererInfo {
    Platform::Ref<Platform::Renderer> renderer;
    int32_t lightmapIndex = -1;
    int32_t realtimeLightmapIndex = -1;
    Platform::Vector4 lightmapOffsetScale { 1, 1, 0, 0 };
    Platform::Vector4 realtimeLightmapScaleOffset { 1, 1, 0, 0 };
    Platform::Ref<Platform::Transform> probeAnchor;
    int32_t reflectionProbeUsage = 0;
    bool useLightProbes = false;
};

class LightmapUtils : public Platform::Component {
public:
    // Lightmaps.
    std::vector<Platform::Ref<Platform::Texture>> lightmapFar;  // each lightmap's colour texture
    std::vector<Platform::Ref<Platform::Texture>> lightmapNear; // each lightmap's direction texture
    Platform::Ref<Platform::LightProbes> lightProbes;
    Platform::LightmapsMode lightmapsMode = Platform::LightmapsMode::NonDirectional;
    // Renderers.
    std::vector<RendererInfo> rendererInfo;
    // Fog.
    bool fog = false;
    Platform::FogMode fogMode = Platform::FogMode::Linear;
    Platform::Color fogColor { 0.5f, 0.5f, 0.5f, 1 };
    float fogDensity = 0.01f;
    float fogStartDistance = 70;
    float fogEndDistance = 400;
    // Ambient.
    Platform::AmbientMode ambientMode = Platform::AmbientMode::Skybox;
    Platform::Color ambientSkyColor;
    Platform::Color ambientEquatorColor;
    Platform::Color ambientGroundColor;
    Platform::Color ambientLight;
    float ambientIntensity = 1;
    Platform::SphericalHarmonicsL2 ambientProbe {};
    // Reflections and glow.
    float reflectionIntensity = 1;
    int32_t reflectionBounces = 1;
    float haloStrength = 0.5f;
    float flareStrength = 1;
    float flareFadeSpeed = 3;
    Platform::Ref<Platform::Material> skybox;
    Platform::DefaultReflectionMode defaultReflectionMode = Platform::DefaultReflectionMode::Skybox;
    int32_t defaultReflectionResolution = 128;
    Platform::Ref<Platform::Cubemap> customReflection;

    void LoadRenderSetting();
    void LoadLightmapSetting();
    void LoadRendererInfo();
    void SaveRenderSetting();
    void SaveLightmapSetting();
    void SaveRendererInfo();

    void OnStart() override;

    // Registers the component and its fields (RegisterAssetTypes calls it).
    static void RegisterType();
};
