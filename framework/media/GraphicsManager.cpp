/*
 * Chooses a quality level and pushes it into the engine: preset, frame rate, vertical sync, shader
 * detail, anti-aliasing, registered scene objects and the screen-effects layer. OnCreate and
 * SetRenderQualityLevel both lead to UpdateQualitySettings, which settles m_GraphicsQuality and
 * then runs ApplyRenderSettings and ApplyAntiAliasing. Options that are set replace the defaults
 * inside those two. OnStart writes the device and driver facts to the log, and OnDestroy saves the
 * window size.
 */
#include "framework/media/GraphicsManager.h"

#include "framework/data/Localization.h"
#include "framework/data/Options.h"
#include "framework/diagnostics/Log.h"
#include "framework/media/ScreenEffectsMgr.h"
#include "platform/Application.h"
#include "platform/QualitySettings.h"
#include "platform/Screen.h"
#include "platform/Shader.h"

#include <algorithm>
#include <optional>

namespace Basalt {

namespace {

GraphicsManager* s_instance = nullptr;

// The option's value when the store answers one of type T.
template <class T> std::optional<T> OptionIfSet(Option option)
{
    const std::optional<OptionValue> held = Options::Get().StoredValue(option);
    if (!held)
        return std::nullopt;
    // get_if yields a pointer into held, so the value is copied out before held goes away. A value
    // of another type counts as unset: a GFX_FXAA stored as an integer leaves the level's own
    // choice in force.
    if (const T* v = std::get_if<T>(&*held))
        return *v;
    return std::nullopt;
}

struct LevelSettings {
    const char* preset;
    int shaderLod;
};

LevelSettings SettingsOf(GraphicsQuality level)
{
    switch (level) {
    case GraphicsQuality::Low: return { "Low", 101 };
    case GraphicsQuality::Medium: return { "Medium", 201 };
    case GraphicsQuality::High: return { "Medium", 301 };
    }
    // Reached only by a value outside the enum, which gets the Medium settings.
    return { "Medium", 201 };
}

} // namespace

GraphicsManager* GraphicsManager::Get() { return s_instance; }

void GraphicsManager::OnCreate()
{
    s_instance = this;
    m_DisableLowQualityObjects.clear();
    const int32_t stored = Options::Get().GetValue<int32_t>(Option::GFX_QUALITY, 1);
    // The clamp keeps an out-of-range stored number inside the enum: 7 becomes High, -3 becomes
    // Low.
    m_GraphicsQuality = static_cast<GraphicsQuality>(std::clamp(stored, 0, 2));
    UpdateQualitySettings();
}

void GraphicsManager::OnStart()
{
    // Reading the option again lets a frame rate stored between OnCreate and the first frame take
    // effect.
    Platform::QualitySettings::SetTargetFrameRate(OptionIfSet<int32_t>(Option::GFX_TARGET_FRAME_RATE).value_or(30));
    LogSystemInfo();
    LogGPULimits();
}

void GraphicsManager::OnDestroy()
{
    // The size is saved only in windowed mode, so a full-screen size never overwrites the stored
    // window size.
    if (!Platform::Screen::FullScreen()) {
        Options::Get().SetValue(Option::GFX_WIDTH, int32_t { Platform::Screen::Width() });
        Options::Get().SetValue(Option::GFX_HEIGHT, int32_t { Platform::Screen::Height() });
    }
    // A newer manager may have taken the slot in its own OnCreate; the test keeps this one from
    // clearing it.
    if (s_instance == this)
        s_instance = nullptr;
}

void GraphicsManager::SetRenderQualityLevel(GraphicsQuality value)
{
    m_GraphicsQuality = value;
    // The requested level is saved before the density rule runs: High on a 320 dpi screen stores
    // 2, yet RenderQualityLevel() answers Medium afterwards.
    Options::Get().SetValue(Option::GFX_QUALITY, static_cast<int32_t>(value));
    UpdateQualitySettings();
}

void GraphicsManager::UpdateQualitySettings()
{
    // The density rule, as it stands: the stored or chosen level gives way to it.
    const float dpi = Platform::Screen::Dpi();
    // The member must be settled before the two calls below, because SetScreenEffects reads it
    // rather than the level passed along. A density of 160 gives Low, exactly 180 gives Medium.
    m_GraphicsQuality = dpi == 0 || dpi >= ANDROID_MIN_DPI_HIGH_RES_TEXTURES ? GraphicsQuality::Medium : GraphicsQuality::Low;
    ApplyRenderSettings(m_GraphicsQuality);
    ApplyAntiAliasing(m_GraphicsQuality);
}

void GraphicsManager::ApplyRenderSettings(GraphicsQuality level)
{
    const LevelSettings s = SettingsOf(level);
    m_RealtimeShadows = false;
    // The preset goes first so that the frame rate and sync count written after it have the last
    // word; without options these are 30 and 0.
    SetQualityByName(s.preset);
    Platform::QualitySettings::SetTargetFrameRate(OptionIfSet<int32_t>(Option::GFX_TARGET_FRAME_RATE).value_or(30));
    Platform::QualitySettings::SetVSyncCount(OptionIfSet<int32_t>(Option::GFX_VSYNC).value_or(0));
    Log::System().Info("Target frame rate: {0}", Platform::QualitySettings::TargetFrameRate());
    // Each loaded shader gets the cap here and the global cap gets the same number further down,
    // so the two agree, for instance on 201 at Medium.
    for (Platform::Shader* shader : Platform::Shader::AllLoaded())
        shader->SetMaximumLOD(s.shaderLod);
    const std::string& ownName = GetGameObject().Name();
    // An object destroyed since it registered yields null and is skipped here; its entry stays in
    // the list until a later registration sweeps it out.
    for (const auto& ref : m_DisableLowQualityObjects) {
        Platform::GameObject* go = ref.Get();
        if (!go)
            continue;
        if (level > GraphicsQuality::Low) {
            Log::System().Info("Low Quality Enable: {0}", ownName);
            go->SetActive(true);
        } else {
            Log::System().Info("Low Quality Disable: {0}", ownName);
            go->SetActive(false);
        }
    }
    Platform::Shader::SetGlobalMaximumLOD(s.shaderLod);
    SetScreenEffects();
}

void GraphicsManager::ApplyAntiAliasing(GraphicsQuality level)
{
    int32_t msaa = 0;
    bool fxaa = false;
    switch (level) {
    case GraphicsQuality::Low: msaa = 0, fxaa = false; break;
    case GraphicsQuality::Medium: msaa = 2, fxaa = false; break;
    case GraphicsQuality::High: {
        // At High the locale picks between two methods: the five listed locales take 2 samples
        // without FXAA, the others 0 samples with FXAA.
        const Locale locale = Localization::GetLocale();
        const bool multisampled = locale == Locale::zhCN || locale == Locale::zhTW || locale == Locale::koKR
            || locale == Locale::ruRU || locale == Locale::plPL;
        msaa = multisampled ? 2 : 0;
        fxaa = !multisampled;
        break;
    }
    }
    msaa = OptionIfSet<int32_t>(Option::GFX_MSAA).value_or(msaa);
    fxaa = OptionIfSet<bool>(Option::GFX_FXAA).value_or(fxaa);
    // FXAA wins over multisampling: with GFX_MSAA at 4 and GFX_FXAA true, the sample count becomes
    // 0. With only GFX_MSAA set to 4 at Medium, FXAA stays false and 4 is used.
    Platform::QualitySettings::SetAntiAliasing(fxaa ? 0 : msaa);
}

void GraphicsManager::SetScreenEffects()
{
    if (ScreenEffectsMgr* mgr = ScreenEffectsMgr::Get())
        mgr->GetGameObject().SetActive(m_GraphicsQuality == GraphicsQuality::High);
}

void GraphicsManager::SetQualityByName(const std::string& name)
{
    const std::vector<std::string>& names = Platform::QualitySettings::Names();
    int index = -1;
    // The search runs to the end, so of several presets with the same name the last one is taken.
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        if (names[static_cast<size_t>(i)] == name)
            index = i;
    // An unknown name leaves the preset as it is (the engine would be handed -1 otherwise).
    if (index >= 0)
        Platform::QualitySettings::SetQualityLevel(index, true);
}

void GraphicsManager::RegisterLowQualityDisableObject(Platform::GameObject* object)
{
    if (!object)
        return;
    // Sweeping out dead references here keeps the list from growing as objects come and go.
    // Registering leaves the object's active state alone; the level is applied to it at the next
    // ApplyRenderSettings.
    std::erase_if(m_DisableLowQualityObjects, [](const auto& r) { return !r.Get(); });
    if (std::none_of(m_DisableLowQualityObjects.begin(), m_DisableLowQualityObjects.end(), [&](const auto& r) { return r.Get() == object; }))
        m_DisableLowQualityObjects.emplace_back(object);
}

void GraphicsManager::DeregisterLowQualityDisableObject(Platform::GameObject* object)
{
    // The object keeps the active state it had. A null argument matches the dead references and
    // removes those.
    std::erase_if(m_DisableLowQualityObjects, [&](const auto& r) { return r.Get() == object; });
}

std::vector<Platform::GameObject*> GraphicsManager::LowQualityObjects() const
{
    // The result holds plain pointers that own nothing, so use them at once rather than keep them
    // across frames.
    std::vector<Platform::GameObject*> out;
    for (const auto& r : m_DisableLowQualityObjects)
        if (Platform::GameObject* go = r.Get())
            out.push_back(go);
    return out;
}

GPULimits GraphicsManager::GetGPULimits() const
{
    GPULimits limits;
    Platform::GpuDriver::Current().GetLimits(limits);
    return limits;
}

void GraphicsManager::SetScreenResolution(int32_t, int32_t, bool) {}

// The co_return makes the empty body a coroutine, so the caller still receives a Routine.
Platform::Routine GraphicsManager::SetRes(int32_t, int32_t, bool) { co_return; }

void GraphicsManager::LogSystemInfo() const
{
    const Platform::DeviceInfo& d = Platform::Device::Get();
    Logger& log = Log::System();
    log.Info("System Info:");
    log.Info("SystemInfo - Device Name: {0}", d.hostName);
    log.Info("SystemInfo - Device Model: {0}", d.deviceModel);
    log.Info("SystemInfo - OS: {0}", d.operatingSystemText);
    log.Info("SystemInfo - CPU Type: {0}", d.processorType);
    log.Info("SystemInfo - CPU Cores: {0}", d.processorCount);
    log.Info("SystemInfo - System Memory: {0}", d.systemMemoryMB);
    log.Info("SystemInfo - Screen Resolution: {0}x{1}", Platform::Screen::Width(), Platform::Screen::Height());
    log.Info("SystemInfo - Screen DPI: {0}", Platform::Screen::Dpi());
    log.Info("SystemInfo - GPU ID: {0}", d.graphicsDeviceID);
    log.Info("SystemInfo - GPU Name: {0}", d.graphicsDeviceName);
    log.Info("SystemInfo - GPU Vendor: {0}", d.graphicsDeviceVendor);
    log.Info("SystemInfo - GPU Memory: {0}", d.graphicsMemoryMB);
    log.Info("SystemInfo - GPU Shader Level: {0}", d.graphicsShaderLevel);
    log.Info("SystemInfo - GPU NPOT Support: {0}", d.npotSupport);
    log.Info("SystemInfo - Graphics API: {0}", d.graphicsDeviceVersion);
    log.Info("SystemInfo - Graphics Supported Render Target Count: {0}", d.supportedRenderTargetCount);
    log.Info("SystemInfo - Graphics Supports 3D Textures: {0}", d.supports3DTextures);
    log.Info("SystemInfo - Graphics Supports Compute Shaders: {0}", d.supportsComputeShaders);
    log.Info("SystemInfo - Graphics Supports Image Effects: {0}", d.supportsImageEffects);
    log.Info("SystemInfo - Graphics Supports Render To Cubemap: {0}", d.supportsRenderToCubemap);
    log.Info("SystemInfo - Graphics Supports Shadows: {0}", d.supportsShadows);
    log.Info("SystemInfo - Graphics Supports Sparse Textures: {0}", d.supportsSparseTextures);
    // True only when render textures are supported at all and the half-float format is too.
    log.Info("SystemInfo - Graphics RenderTextureFormat.ARGBHalf: {0}", d.supportsRenderTextures && d.supportsHalfRenderTexture);
    log.Info("SystemInfo - Graphics Metal Support: {0}", d.graphicsDeviceVersion.starts_with("Metal"));
}

void GraphicsManager::LogGPULimits() const
{
    const GPULimits l = GetGPULimits();
    Logger& log = Log::System();
    log.Info("GPU Limits:");
    log.Info("GPU - Fragment High Precision: {0}", l.highPrecisionBits);
    log.Info("GPU - Fragment Medium Precision: {0}", l.mediumPrecisionBits);
    log.Info("GPU - Fragment Low Precision: {0}", l.lowPrecisionBits);
    log.Info("GPU - Fragment Max Texture Units: {0}", l.maxFragmentTextureUnits);
    log.Info("GPU - Vertex Max Texture Units: {0}", l.maxVertexTextureUnits);
    log.Info("GPU - Combined Max Texture Units: {0}", l.maxCombinedTextureUnits);
    log.Info("GPU - Max Texture Size: {0}", l.maxTextureSize);
    log.Info("GPU - Max Cube-Map Texture Size: {0}", l.maxCubeMapSize);
    log.Info("GPU - Max Renderbuffer Size: {0}", l.maxRenderBufferSize);
    log.Info("GPU - Fragment Max Uniform Vectors: {0}", l.maxFragmentUniforms);
    log.Info("GPU - Vertex Max Uniform Vectors: {0}", l.maxVertexUniforms);
    log.Info("GPU - Max Varying Vectors: {0}", l.maxVaryings);
    log.Info("GPU - Vertex Max Attribs: {0}", l.maxVertexAttribs);
}

} // namespace Basalt
