/*
 * Renders the glow in two steps per frame: OnPreRender has the hidden camera draw the mask into a
 * texture owned here, and OnRenderImage blurs that mask and adds it to the main camera's picture.
 * Materials are created on first use and dropped with the mask on disable, so the next enabled
 * frame builds them again. The distortion methods are a separate path that neither callback calls.
 */
#include "framework/media/ScreenEffectsRender.h"

#include "framework/diagnostics/Log.h"
#include "framework/media/ScreenEffectsMgr.h"
#include "platform/Camera.h"
#include "platform/Graphics.h"
#include "platform/Screen.h"

namespace Basalt {

namespace {
constexpr std::string_view LOAD_FAILED = "Failed to load ScreenEffectsRender Shader: {0}";
}

// The caller's flag limits the error to one message, but the lookup is repeated on each call, so a
// shader registered later is still found.
Platform::Shader* ScreenEffectsRender::FindShader(std::string_view name, bool& logged)
{
    Platform::Shader* shader = Platform::Shader::Find(name);
    if (!shader && !logged) {
        logged = true;
        Log::FullScreenFX().Error(LOAD_FAILED, name);
    }
    return shader;
}

void ScreenEffectsRender::OnCreate()
{
    if (!ScreenEffectsMgr::Get())
        SetEnabled(false);
    // A local flag is enough, since the mask shader is looked up here only, once per creation.
    bool logged = false;
    m_maskShader = FindShader(GLOW_MASK_SHADER, logged);
}

// Stays null while the shader is missing and tries again on the next call, so callers must check
// the result.
Platform::Material* ScreenEffectsRender::GlowMaterial()
{
    if (!m_glowMaterial) {
        m_glowShader = FindShader(BLOOM_SHADER_NAME, m_glowLogged);
        if (m_glowShader)
            m_glowMaterial = std::make_shared<Platform::Material>("ScreenEffectsGlow", std::string(BLOOM_SHADER_NAME));
    }
    return m_glowMaterial.get();
}

Platform::Material* ScreenEffectsRender::DistortionMaterial()
{
    if (!m_distortionMaterial) {
        m_distortionShader = FindShader(DISTORTION_SHADER_NAME, m_distortionLogged);
        if (m_distortionShader)
            m_distortionMaterial = std::make_shared<Platform::Material>("ScreenEffectDistortion", std::string(DISTORTION_SHADER_NAME));
    }
    return m_distortionMaterial.get();
}

void ScreenEffectsRender::SetupDistortion()
{
    Platform::RenderTexture* effects = m_effectsTexture.Get();
    Platform::Material* m = DistortionMaterial();
    if (effects && m)
        m->SetTexture("_EffectTex", effects);
}

Platform::Material* ScreenEffectsRender::DistortionMaterialRender(Platform::RenderTexture* source)
{
    Platform::Material* m = DistortionMaterial();
    if (m)
        m->SetTexture("_MainTex", source);
    return m;
}

// Falls back to a plain copy when there is no distortion material, so the destination is still
// filled.
void ScreenEffectsRender::RenderDistortion(Platform::RenderTexture* source, Platform::RenderTexture* destination)
{
    if (Platform::Material* m = DistortionMaterial())
        Platform::Graphics::Blit(source, destination, m, 0);
    else
        Platform::Graphics::Blit(source, destination);
}

void ScreenEffectsRender::OnPreRender()
{
    Platform::Camera* effects = m_effectsCamera.Get();
    if (!effects) {
        SetEnabled(false);
        return;
    }
    const int screenW = Platform::Screen::Width(), screenH = Platform::Screen::Height();
    // The division is done in floats to keep the aspect, and the cast drops the fraction: 1024 x
    // 768 gives 1.333 x 512 = 682.67, so 682.
    m_width = static_cast<int32_t>(static_cast<float>(screenW) / static_cast<float>(screenH) * GLOW_RANDER_BUFFER_RESOLUTION);
    m_height = GLOW_RANDER_BUFFER_RESOLUTION;
    // The previous sizes are those the current texture was made with. A mismatch frees it, and the
    // next block then creates one of the new size.
    if (m_maskRenderTexture && (m_width != m_previousWidth || m_height != m_previousHeight)) {
        m_maskRenderTexture->Release();
        m_maskRenderTexture.reset();
    }
    if (!m_maskRenderTexture) {
        m_maskRenderTexture = std::make_unique<Platform::RenderTexture>(m_width, m_height, 32);
        m_maskRenderTexture->SetName("ScreenEffectsMask");
        m_maskRenderTexture->filterMode = Platform::FilterMode::Bilinear;
        m_maskRenderTexture->Create();
        m_previousWidth = m_width;
        m_previousHeight = m_height;
    }
    effects->targetTexture = m_maskRenderTexture.get();
    m_maskRenderTexture->DiscardContents();
    // The stored pointer is used only while the registry still returns the same shader for that
    // name; otherwise the mask is cleared, so no old glow remains in it.
    if (m_maskShader && Platform::Shader::Find(GLOW_MASK_SHADER) == m_maskShader)
        effects->RenderWithShader(m_maskShader, "RenderType");
    else
        m_maskRenderTexture->Fill(Platform::Color::Clear()); // no mask shader: nothing glows
}

void ScreenEffectsRender::OnRenderImage(Platform::RenderTexture* source, Platform::RenderTexture* destination)
{
    Platform::Material* glow = GlowMaterial();
    Platform::RenderTexture* mask = m_maskRenderTexture.get();
    if (!glow || !mask || !source) {
        // Tells LastCompositePass that no composite ran this frame.
        m_lastCompositePass = -1;
        Platform::Graphics::Blit(source, destination); // without the glow the image passes through
        return;
    }
    using Platform::RenderTexture;
    RenderTexture* a = RenderTexture::GetTemporary(mask->Width(), mask->Height(), 0, source->Format(), Platform::FilterMode::Bilinear);
    RenderTexture* b = RenderTexture::GetTemporary(mask->Width(), mask->Height(), 0, source->Format(), Platform::FilterMode::Bilinear);
    // One material serves all four blurs, so the offset is set again before each blit. The reach
    // of a blur is its offset plus 1, so the passes spread the mask by up to 2 + 3 + 4 + 6 = 15
    // mask texels each way. All targets have the mask's size and the offsets are whole, which
    // suits the direct path in BlurSpan.
    glow->SetFloat("_BlurOffset", 1);
    Platform::Graphics::Blit(mask, a, glow, 0);
    glow->SetFloat("_BlurOffset", 2);
    Platform::Graphics::Blit(a, b, glow, 0);
    glow->SetFloat("_BlurOffset", 3);
    // The earlier contents are about to be overwritten completely and need not be kept; the same
    // holds for b below.
    a->DiscardContents();
    Platform::Graphics::Blit(b, a, glow, 0);
    glow->SetFloat("_BlurOffset", 5);
    b->DiscardContents();
    Platform::Graphics::Blit(a, b, glow, 0);
    glow->SetTexture("_BlurTex", b);
    m_lastCompositePass = m_debug ? 2 : 1;
    Platform::Graphics::Blit(source, destination, glow, m_lastCompositePass);
    // Released only after the composite, which still reads b through _BlurTex.
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

// The mask shader pointer is kept, because only OnCreate looks it up and re-enabling would not
// restore it. Zeroing the sizes makes MaskWidth and MaskHeight report 0 while there is no mask.
void ScreenEffectsRender::OnDisable()
{
    m_glowMaterial.reset();
    m_distortionMaterial.reset();
    if (m_maskRenderTexture)
        m_maskRenderTexture->Release();
    m_maskRenderTexture.reset();
    m_previousWidth = m_previousHeight = 0;
}

} // namespace Basalt
