#pragma once
// The screen-effects layer: a glow around chosen objects.
//
//     Basalt::RegisterScreenEffectShaders();                  // once at start-up (ScreenEffectShaders.h)
//     managers->AddComponent<Basalt::ScreenEffectsMgr>();     // needs a main camera (retries each frame)
//     glowing->AddComponent<Basalt::ScreenEffectGlow>();      // the layer runs while one is enabled
//
// ScreenEffectsMgr owns a hidden mask camera, "ScreenEffectsObjectRenderCamera" (hidden and never
// saved, copied from the main camera, one depth below it, clearing to transparent black, drawing
// layers 0, 8 and 23 — culling mask 8388865 — and disabled: it renders only when asked), and puts
// a ScreenEffectsRender (ScreenEffectsRender.h) on the main camera, switched on exactly while at
// least one ScreenEffect is registered. Every frame (in its late tick, after the game moved the
// camera) it copies the main camera's position and rotation to the mask camera. A device that
// cannot render into textures disables the manager. Disabling it destroys the mask camera at once
// and switches the render component off.
//
// CreateBackPlane(camera) (not used by the layer itself) gives a camera a black quad at its far
// plane, spanning the viewport, drawn with "Hidden/ScreenEffectsBackPlane". Main thread only.
#include "platform/Camera.h"
#include "platform/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Basalt {

class ScreenEffect;
class ScreenEffectsRender;

class ScreenEffectsMgr : public Platform::Component {
public:
    enum class EFFECT_TYPE : int32_t { Glow = 0, Distortion = 1 };
    static constexpr std::string_view EFFECTS_CAMERA_NAME = "ScreenEffectsObjectRenderCamera";
    static constexpr int32_t EFFECTS_CULLING_MASK = (1 << 0) | (1 << 8) | (1 << 23); // 8388865

    static ScreenEffectsMgr* Get();
    int32_t GetActiveScreenEffectsCount() const;
    static void RegisterScreenEffect(ScreenEffect* effect);
    static void UnRegisterScreenEffect(ScreenEffect* effect);
    static void CreateBackPlane(Platform::Camera* camera);

    Platform::Camera* EffectsCamera() const { return m_effectsCamera.Get(); }
    Platform::Camera* MainCamera() const { return m_mainCamera.Get(); }
    ScreenEffectsRender* Render() const;
    // The registered effects (empty when there is no list).
    static std::vector<ScreenEffect*> ActiveScreenEffects();

    void OnCreate() override;
    void OnEnable() override;
    void OnLateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Init();

    Platform::Ref<Platform::Camera> m_effectsCamera;
    Platform::Ref<Platform::GameObject> m_effectsCameraGO;
    Platform::Ref<Platform::Camera> m_mainCamera;
    Platform::Ref<ScreenEffectsRender> m_screenEffectsRender;
};

// A component whose object glows while it is enabled: it registers with the manager when enabled
// and unregisters when disabled (also when no manager exists: the list outlives managers).
class ScreenEffect : public Platform::Component {
public:
    Platform::Ref<ScreenEffectsMgr> m_ScreenEffectsMgr;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
};

class ScreenEffectGlow : public ScreenEffect {
public:
    bool m_RenderGlowOnly = false;
    bool m_PreviousRenderGlowOnly = false;
    int32_t m_PreviousLayer = 0;

    void OnCreate() override;
    void OnStart() override;
};

} // namespace Basalt
