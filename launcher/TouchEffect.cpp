/*
 * Turns finished touches into short-lived effect objects. The late update copies the frame's
 * touches and hands the position of each ended one to SpawnEffect, which clones a template under
 * this object and places the clone through Camera and ScreenToWorld. Template and camera are kept
 * between touches, so later spawns skip both lookups.
 */
#include "launcher/TouchEffect.h"

#include "launcher/GameLog.h"
#include "launcher/LauncherServices.h"
#include "launcher/Main.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/ui/Canvas.h"

#include <string>

namespace Morrow {

void TouchEffect::OnCreate()
{
    instance = this;
}

void TouchEffect::OnDestroy()
{
    // A newer component may have registered itself since; its entry must survive this one's end.
    if (instance.Get() == this)
        instance.Reset();
}

void TouchEffect::OnLateUpdate()
{
    _cacheTouches.clear();
    const int count = Platform::Input::TouchCount();
    for (int i = 0; i < count; ++i)
        _cacheTouches.push_back(Platform::Input::GetTouch(i));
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
    // A null result is stored too, so the next call searches again.
    _camera = camera;
    return camera;
}

Platform::Vector3 TouchEffect::ScreenToWorld(const ::Camera* camera, Platform::Vector2 screen)
{
    if (!camera)
        return { screen.x, screen.y, 0 };
    Platform::Vector3 world = camera->ScreenToWorldPoint({ screen.x, screen.y, 0 });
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
        // m_effect stays empty on failure, so every later ended touch retries the load and logs
        // again.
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
    // Drops only this object's reference; the next spawn loads the template anew.
    m_effect.reset();
}

} // namespace Morrow
