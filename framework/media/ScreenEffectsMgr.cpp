/*
 * Keeps the process-wide list of enabled effects and runs the hidden camera and the render
 * component that draw their glow. Effects enter and leave the list through static calls that need
 * no manager. A manager sets up its cameras in Init, called from OnEnable when a main camera
 * exists and otherwise from OnLateUpdate once one appears. Each late update then switches the
 * render component by the number of live effects and moves the hidden camera along with the main
 * one.
 */
#include "framework/media/ScreenEffectsMgr.h"

#include "framework/media/ScreenEffectsRender.h"
#include "platform/Application.h"
#include "platform/GameObject.h"
#include "platform/Material.h"
#include "platform/Mesh.h"

#include <algorithm>
#include <optional>

namespace Basalt {

namespace {

struct EffectsState {
    ScreenEffectsMgr* instance = nullptr;
    // Unset until the first registration or the first manager, and again after a manager is
    // destroyed; readers treat unset as empty. The entries are references whose Get can come back
    // null, so users of the list test each one.
    std::optional<std::vector<Platform::Ref<ScreenEffect>>> effects;
};

// The state is built on the first call, so it is ready for static callers whatever the
// initialisation order of other objects.
EffectsState& State()
{
    static EffectsState s_state;
    return s_state;
}

} // namespace

ScreenEffectsMgr* ScreenEffectsMgr::Get() { return State().instance; }
ScreenEffectsRender* ScreenEffectsMgr::Render() const { return m_screenEffectsRender.Get(); }

int32_t ScreenEffectsMgr::GetActiveScreenEffectsCount() const
{
    const auto& list = State().effects;
    return list ? static_cast<int32_t>(std::count_if(list->begin(), list->end(), [](const auto& r) { return r.Get() != nullptr; })) : 0;
}

std::vector<ScreenEffect*> ScreenEffectsMgr::ActiveScreenEffects()
{
    std::vector<ScreenEffect*> out;
    if (const auto& list = State().effects)
        for (const auto& r : *list)
            if (ScreenEffect* e = r.Get())
                out.push_back(e);
    return out;
}

// Creates the list on demand, drops dead entries and adds the effect once. Registering it again
// changes nothing, so one matching UnRegisterScreenEffect is enough to remove it.
void ScreenEffectsMgr::RegisterScreenEffect(ScreenEffect* effect)
{
    auto& list = State().effects;
    if (!list)
        list.emplace();
    std::erase_if(*list, [](const auto& r) { return !r.Get(); });
    if (std::none_of(list->begin(), list->end(), [&](const auto& r) { return r.Get() == effect; }))
        list->emplace_back(effect);
}

void ScreenEffectsMgr::UnRegisterScreenEffect(ScreenEffect* effect)
{
    if (auto& list = State().effects)
        std::erase_if(*list, [&](const auto& r) { return !r.Get() || r.Get() == effect; });
}

void ScreenEffectsMgr::OnCreate()
{
    // The manager created last becomes the one that Get returns.
    State().instance = this;
    if (!State().effects)
        State().effects.emplace();
    if (!Platform::Device::Get().supportsRenderTextures)
        SetEnabled(false);
}

void ScreenEffectsMgr::OnEnable()
{
    if (Platform::Camera::Main())
        Init();
}

// May run more than once, for example after re-enabling or when the main camera was replaced. It
// reuses a render component already on the camera but always builds a new hidden camera.
void ScreenEffectsMgr::Init()
{
    Platform::Camera* main = Platform::Camera::Main();
    if (!main)
        return;
    m_mainCamera = main;
    Platform::GameObject& mainObject = main->GetGameObject();
    auto* render = mainObject.GetComponent<ScreenEffectsRender>();
    if (!render) {
        render = mainObject.AddComponent<ScreenEffectsRender>();
        // Changed only when the component is first added, so a later Init leaves the camera's HDR
        // setting alone.
        main->allowHDR = false;
    } else {
        render->SetEnabled(true);
    }
    m_screenEffectsRender = render;
    // Removes a hidden camera left from an earlier Init, which would otherwise remain beside the
    // new one.
    if (Platform::GameObject* old = m_effectsCameraGO.Get())
        Platform::DestroyImmediate(old);
    auto* go = Platform::GameObject::Create(std::string(EFFECTS_CAMERA_NAME));
    go->SetHideFlags(Platform::HideFlags::HideAndDontSave);
    auto* camera = go->AddComponent<Platform::Camera>();
    camera->CopyFrom(*main);
    // These settings have to follow CopyFrom, which would overwrite them with the main camera's
    // values.
    camera->depth = main->depth - 1;
    camera->clearFlags = Platform::CameraClearFlags::SolidColor;
    camera->backgroundColor = Platform::Color::Clear();
    camera->cullingMask = EFFECTS_CULLING_MASK;
    // Drops any target taken over from the main camera; ScreenEffectsRender sets the mask texture
    // as the target before it renders.
    camera->targetTexture.Reset();
    camera->SetEnabled(false);
    m_effectsCameraGO = go;
    m_effectsCamera = camera;
    // Without this reference the render component switches itself off in OnPreRender.
    render->m_effectsCamera = camera;
}

void ScreenEffectsMgr::OnLateUpdate()
{
    // An empty reference means either that no main camera has been found yet or that the earlier
    // one is gone; both are handled by running Init again.
    if (!m_mainCamera) {
        if (!Platform::Camera::Main())
            return;
        Init();
    }
    ScreenEffectsRender* render = m_screenEffectsRender.Get();
    if (!render)
        return;
    render->SetEnabled(GetActiveScreenEffectsCount() > 0);
    Platform::Camera* main = m_mainCamera.Get();
    Platform::Camera* effects = m_effectsCamera.Get();
    if (main && effects) {
        // Only the pose is refreshed each frame; the other settings stay as Init left them.
        effects->GetTransform().SetPosition(main->GetTransform().Position());
        effects->GetTransform().SetRotation(main->GetTransform().Rotation());
    }
}

void ScreenEffectsMgr::OnDisable()
{
    if (Platform::GameObject* go = m_effectsCameraGO.Get())
        Platform::DestroyImmediate(go);
    m_effectsCameraGO.Reset();
    m_effectsCamera.Reset();
    if (ScreenEffectsRender* render = m_screenEffectsRender.Get())
        render->SetEnabled(false);
}

void ScreenEffectsMgr::OnDestroy()
{
    // If a newer manager has taken over as the instance, its pointer is left in place.
    if (State().instance == this)
        State().instance = nullptr;
    if (State().effects)
        State().effects->clear();
    State().effects.reset();
}

// Puts the quad on the camera's own object, in local coordinates at the far distance, so it moves
// with the camera. Calling it again replaces the mesh and material and reuses the existing
// components. A null camera is ignored.
void ScreenEffectsMgr::CreateBackPlane(Platform::Camera* camera)
{
    if (!camera)
        return;
    Platform::GameObject& go = camera->GetGameObject();
    const float far = camera->farClipPlane;
    const Platform::Vector3 lowerLeft = camera->ViewportToWorldPoint({ 0, 0, far });
    const Platform::Vector3 upperRight = camera->ViewportToWorldPoint({ 1, 1, far });
    const float a = (upperRight.x - lowerLeft.x) * 0.5f;
    const float b = (upperRight.z - lowerLeft.z) * 0.5f;
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->name = "ScreenEffectsBackPlane";
    mesh->SetVertices({ { -a, -b, far }, { a, -b, far }, { -a, b, far }, { a, b, far } });
    mesh->SetColors({ { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, { 0, 0, 0, 255 } });
    mesh->SetUV({ { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } });
    mesh->SetNormals({ { 0, 1, 0 }, { 0, 1, 0 }, { 0, 1, 0 }, { 0, 1, 0 } });
    mesh->SetTriangles({ 3, 1, 2, 2, 1, 0 });
    auto* filter = go.GetComponent<Platform::MeshFilter>();
    if (!filter)
        filter = go.AddComponent<Platform::MeshFilter>();
    filter->mesh = mesh;
    auto* renderer = go.GetComponent<Platform::MeshRenderer>();
    if (!renderer)
        renderer = go.AddComponent<Platform::MeshRenderer>();
    renderer->SetSharedMaterial(std::make_shared<Platform::Material>("ScreenEffectsBackPlane", "Hidden/ScreenEffectsBackPlane"));
}

// Can come back null when the effect is created before any manager, which is why OnEnable looks
// again.
void ScreenEffect::OnCreate() { m_ScreenEffectsMgr = ScreenEffectsMgr::Get(); }

void ScreenEffect::OnEnable()
{
    if (!m_ScreenEffectsMgr)
        m_ScreenEffectsMgr = ScreenEffectsMgr::Get();
    ScreenEffectsMgr::RegisterScreenEffect(this);
}

void ScreenEffect::OnDisable()
{
    // Always: the list is process-wide, and an effect disabled before any manager existed would
    // otherwise stay registered and keep the layer running for an object that no longer glows.
    ScreenEffectsMgr::UnRegisterScreenEffect(this);
}

// The base version is called explicitly because this override replaces it, and it is what looks up
// the manager.
void ScreenEffectGlow::OnCreate()
{
    ScreenEffect::OnCreate();
    m_PreviousLayer = GetGameObject().Layer();
}

void ScreenEffectGlow::OnStart() { m_PreviousRenderGlowOnly = m_RenderGlowOnly; }

} // namespace Basalt
