/*
 * Shakes the camera found by tag, not through Camera::Main; the reference is kept between firings
 * and looked up again once it reads null.
 */
#include "framework/animation/CameraShakeEvent.h"

#include "platform/GameObject.h"

namespace Basalt {

void CameraShakeEvent::Start(Platform::GameObject*)
{
    if (!m_camera.Get()) {
        Platform::GameObject* tagged = Platform::GameObject::FindWithTag("MainCamera");
        m_camera = tagged ? tagged->GetComponent<ThirdPersonCamera>() : nullptr;
    }
    if (ThirdPersonCamera* camera = m_camera.Get())
        camera->Shake(duration, frequency, amplitude);
}

} // namespace Basalt
