#pragma once
// GraphicsManager: the rendering quality of the run — the quality level chosen from the screen
// density, the engine preset, shader level of detail, anti-aliasing, frame rate and vertical
// sync (each overridable by options), the low-quality-sensitive objects, the screen-effects
// layer, and the device and driver facts written to the log at start-up.
//
//     Basalt::Options::Get().SetValueStore(store);        // where GFX_* options live (Options.h)
//     auto* gfx = managers->AddComponent<Basalt::GraphicsManager>();
//     gfx->RegisterLowQualityDisableObject(fancyWater);   // off at Low
//     gfx->SetRenderQualityLevel(Basalt::GraphicsQuality::High);   // stored in GFX_QUALITY
//
// Options are read and saved through Options (GFX_WIDTH, GFX_HEIGHT, GFX_QUALITY,
// GFX_TARGET_FRAME_RATE, GFX_MSAA, GFX_FXAA, GFX_VSYNC); an option counts as set when the
// installed value store answers a value of its type (Options::StoredValue). Without a store
// nothing is set and nothing is saved.
//
// The level in force follows the density rule: Medium when the density is unknown (0) or at
// least 180 dpi, Low below that. A level read from GFX_QUALITY or set through
// SetRenderQualityLevel is stored, and replaced by the rule at once. The settings of High
// (preset "Medium", shader level 301, the screen-effects layer on, anti-aliasing by locale) are
// written out in full and reached only if that rule is relaxed. Log lines go to the System
// logger; "Low Quality Enable: {0}" and "Low Quality Disable: {0}" name the graphics manager's own
// scene object. SetScreenResolution and SetRes do nothing: the manager never changes the
// screen's size. Main thread only.
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/GpuDriver.h"
#include "platform/Routine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Basalt {

using GPULimits = Platform::GPULimits;

enum class GraphicsQuality : int32_t { Low = 0, Medium = 1, High = 2 };

class GraphicsManager : public Platform::Component {
public:
    static constexpr float ANDROID_MIN_DPI_HIGH_RES_TEXTURES = 180;
    static constexpr int32_t REDUCE_MAX_WINDOW_SIZE_X = 20;
    static constexpr int32_t REDUCE_MAX_WINDOW_SIZE_Y = 60;

    static GraphicsManager* Get();

    GraphicsQuality RenderQualityLevel() const { return m_GraphicsQuality; }
    void SetRenderQualityLevel(GraphicsQuality value);
    bool RealtimeShadows() const { return m_RealtimeShadows; }

    void UpdateQualitySettings();
    void RegisterLowQualityDisableObject(Platform::GameObject* object);
    void DeregisterLowQualityDisableObject(Platform::GameObject* object);
    std::vector<Platform::GameObject*> LowQualityObjects() const;
    GPULimits GetGPULimits() const;
    void SetQualityByName(const std::string& name);
    void SetScreenEffects();
    void SetScreenResolution(int32_t width, int32_t height, bool fullscreen);
    Platform::Routine SetRes(int32_t width, int32_t height, bool fullscreen);

    // The System Info and GPU Limits blocks (what the first frame writes).
    void LogSystemInfo() const;
    void LogGPULimits() const;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    void ApplyRenderSettings(GraphicsQuality level);
    void ApplyAntiAliasing(GraphicsQuality level);

    GraphicsQuality m_GraphicsQuality = GraphicsQuality::Medium;
    bool m_RealtimeShadows = false;
    std::vector<Platform::Ref<Platform::GameObject>> m_DisableLowQualityObjects;
};

} // namespace Basalt
