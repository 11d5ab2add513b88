#include "launcher/TouchEffect.h"

#include "launcher/GameLog.h"
#include "launcher/LauncherServices.h"
#include "launcher/Main.h"
#include "platform/Application.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/ui/Canvas.h"

#include <string>

namespace Morrow {

namespace {

TouchEffect::TouchSource& Source()
{
    static TouchEffect::TouchSource s_source;
    return s_source;
}

} // namespace

void TouchEffect::SetTouchSource(TouchSource source)
{
    Source() = std::move(source);
}

void TouchEffect::OnCreate()
{
    instance = this;
}

void TouchEffect::OnDestroy()
{
    if (instance.Get() == this)
        instance.Reset();
}

void TouchEffect::OnLateUpdate()
{
    _cacheTouches.clear();
    if (const TouchSource& source = Source())
        _cacheTouches = source();
    for (const TouchPoint& touch : _cacheTouches)
        if (touch.phase == TouchPhase::Ended)
            SpawnEffect(touch.position);
}

::Camera* TouchEffect::Camera()
{
    if (::Camera* cached = _camera.Get())
        return cached;
    const auto* canvas = GetComponent<Platform::Ui::Canvas>();
    ::Camera* camera = canvas ? dynamic_cast<::Camera*>(canvas->worldCamera.Get()) : nullptr;
    _camera = camera;
    return camera;
}

Platform::Vector3 TouchEffect::ScreenToWorld(const ::Camera* camera, Platform::Vector2 screen)
{
    if (!camera)
        return { screen.x, screen.y, 0 };
    const Platform::Transform& view = camera->GetTransform();
    Platform::Vector3 world = view.Position();
    if (camera->orthographic) {
        const Platform::DeviceInfo& device = Platform::Device::Get();
        if (device.screenWidth > 0 && device.screenHeight > 0) {
            const float aspect
                = static_cast<float>(device.screenWidth) / static_cast<float>(device.screenHeight);
            const float halfHeight = camera->orthographicSize;
            const Platform::Vector3 offset {
                (screen.x / static_cast<float>(device.screenWidth) * 2 - 1) * halfHeight * aspect,
                (screen.y / static_cast<float>(device.screenHeight) * 2 - 1) * halfHeight,
                0,
            };
            world = world + view.Rotation() * offset;
        }
    }
    world.z = 0;
    return world;
}

void TouchEffect::SpawnEffect(Platform::Vector2 pos)
{
    const Main* main = Main::Instance.Get();
    if (!main || !main->IsUpdated)
        return;
    if (!m_effect) {
        m_effect = LauncherServices::Current().loadObjectTemplate(
            std::string(EFFECT_BUNDLE), std::string(EFFECT_NAME), true);
        if (!m_effect) {
            GameLog::Launcher().Error(
                "TouchEffect.SpawnEffect() - \"{0}\" is missing from \"{1}\".", EFFECT_NAME, EFFECT_BUNDLE);
            return;
        }
    }
    Platform::GameObject* effect = m_effect->Instantiate(&GetTransform(), false);
    if (!effect)
        return;
    effect->GetTransform().SetPosition(ScreenToWorld(Camera(), pos));
    Platform::Destroy(effect, desTime);
}

void TouchEffect::ClearEffect()
{
    m_effect.reset();
}

} // namespace Morrow
