#pragma once
// ScreenEffectsRender: the glow's rendering, on the main camera (ScreenEffectsMgr puts it there).
//
// Before the main camera renders it renders the mask: a texture 512 pixels high and as wide as
// the screen's aspect makes it (width = screen width / screen height x 512, truncated; 1920 x 1080
// gives 910 x 512), made again when that size changes, with a 32-bit depth buffer and bilinear
// filtering, into which the mask camera renders once with "Hidden/ScreenEffectsMask" as its
// replacement shader ("RenderType"): glowing objects white, occluders black. After the main
// camera rendered, its image goes through the glow: two temporary textures A and B of the mask's
// size; the mask blurred into A ("_BlurOffset" 1), A into B (2), B into A (3), A into B (5), each
// with pass 0 of "Hidden/ScreenEffectsGlow"; then the image drawn into the destination with the
// blurred mask ("_BlurTex" = B) added over it (pass 1; the mask alone, pass 2, with m_debug);
// A and B go back to the pool the same frame.
//
// Missing shaders are logged on the FullScreenFX logger, once each, as "Failed to load
// ScreenEffectsRender Shader: {name}", and the layer does without: with no glow shader the image
// passes through unchanged; with no mask shader no mask is rendered (it stays black) and nothing
// glows. Disabling the component drops its materials and the mask texture. Main thread only.
#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/RenderTexture.h"
#include "platform/Shader.h"

#include <memory>
#include <string_view>

namespace Platform {
class Camera;
}

namespace Basalt {

class ScreenEffectsRender : public Platform::Component {
public:
    static constexpr int32_t GLOW_RANDER_BUFFER_RESOLUTION = 512;
    static constexpr std::string_view BLOOM_SHADER_NAME = "Hidden/ScreenEffectsGlow";
    static constexpr std::string_view DISTORTION_SHADER_NAME = "Hidden/ScreenEffectDistortion";
    static constexpr std::string_view GLOW_MASK_SHADER = "Hidden/ScreenEffectsMask";

    Platform::Ref<Platform::RenderTexture> m_effectsTexture;
    Platform::Ref<Platform::Camera> m_effectsCamera;
    bool m_debug = false;

    Platform::Material* GlowMaterial();
    Platform::Material* DistortionMaterial();
    void SetupDistortion();
    Platform::Material* DistortionMaterialRender(Platform::RenderTexture* source);
    void RenderDistortion(Platform::RenderTexture* source, Platform::RenderTexture* destination);
    void SetupEffect() {}

    Platform::RenderTexture* MaskTexture() const { return m_maskRenderTexture.get(); }
    int32_t MaskWidth() const { return m_previousWidth; }
    int32_t MaskHeight() const { return m_previousHeight; }
    // The composite pass of the last frame (1, or 2 with m_debug); -1 when none ran.
    int LastCompositePass() const { return m_lastCompositePass; }

    void OnCreate() override;
    void OnPreRender() override;
    void OnRenderImage(Platform::RenderTexture* source, Platform::RenderTexture* destination) override;
    void OnDisable() override;

private:
    Platform::Shader* FindShader(std::string_view name, bool& logged);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_previousWidth = 0;
    int32_t m_previousHeight = 0;
    std::unique_ptr<Platform::RenderTexture> m_maskRenderTexture;
    Platform::Shader* m_maskShader = nullptr;
    Platform::Shader* m_glowShader = nullptr;
    Platform::Shader* m_distortionShader = nullptr;
    std::shared_ptr<Platform::Material> m_glowMaterial;
    std::shared_ptr<Platform::Material> m_distortionMaterial;
    bool m_glowLogged = false;
    bool m_distortionLogged = false;
    int m_lastCompositePass = -1;
};

} // namespace Basalt
