#pragma once
// Scene-wide render settings and lightmap settings: engine state that a scene's baked lighting
// puts in place and that a game reads and changes.
//
//     Platform::RenderSettings& rs = Platform::RenderSettings::Current();
//     rs.fog = true;
//     rs.fogColor = { 0.5f, 0.6f, 0.7f, 1 };
//     Platform::LightmapSettings& lm = Platform::LightmapSettings::Current();
//     lm.lightmaps = { { colourTexture, directionTexture } };
//     lm.lightmapsMode = Platform::LightmapsMode::CombinedDirectional;
//
// Both belong to the running engine: an Engine, when made, starts them at the defaults below.
// Textures, cube maps, materials and light probes are held weakly (Ref): they read absent once
// their bundle destroyed them. Nothing is drawn; renderers carry their own lightmap placement
// (Renderer.h). Main thread only.
#include "platform/LightProbes.h"
#include "platform/Math.h"
#include "platform/Object.h"

#include <cstdint>
#include <vector>

namespace Platform {

class Cubemap;
class Material;
class Texture;

enum class FogMode : int32_t { Linear = 1, Exponential = 2, ExponentialSquared = 3 };
enum class AmbientMode : int32_t { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 };
enum class DefaultReflectionMode : int32_t { Skybox = 0, Custom = 1 };
enum class LightmapsMode : int32_t { NonDirectional = 0, CombinedDirectional = 1 };

struct RenderSettings {
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor { 0.5f, 0.5f, 0.5f, 1 };
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;

    AmbientMode ambientMode = AmbientMode::Skybox;
    Color ambientSkyColor { 0.212f, 0.227f, 0.259f, 1 };
    Color ambientEquatorColor { 0.114f, 0.125f, 0.133f, 1 };
    Color ambientGroundColor { 0.047f, 0.043f, 0.035f, 1 };
    Color ambientLight { 0.212f, 0.227f, 0.259f, 1 };
    float ambientIntensity = 1;
    SphericalHarmonicsL2 ambientProbe {};

    float reflectionIntensity = 1;
    int32_t reflectionBounces = 1;
    float haloStrength = 0.5f;
    float flareStrength = 1;
    float flareFadeSpeed = 3;
    Ref<Material> skybox;
    DefaultReflectionMode defaultReflectionMode = DefaultReflectionMode::Skybox;
    int32_t defaultReflectionResolution = 128;
    Ref<Cubemap> customReflection;

    // The settings of the running engine.
    static RenderSettings& Current();
};

// One lightmap: its colour texture and, with directional lightmaps, its direction texture.
struct LightmapData {
    Ref<Texture> lightmapColor;
    Ref<Texture> lightmapDir;
};

struct LightmapSettings {
    std::vector<LightmapData> lightmaps;
    Ref<LightProbes> lightProbes;
    LightmapsMode lightmapsMode = LightmapsMode::NonDirectional;

    static LightmapSettings& Current();
};

// Both back to their defaults (the engine does this when it is made).
void ResetSceneLighting();

} // namespace Platform
