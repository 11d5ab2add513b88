#include "framework/input/FingerLightController.h"

#include "platform/Tween.h"

#include <algorithm>

namespace Basalt {

void FingerLightController::FingerLightDisplay(bool flag)
{
    m_show = flag;
    GetGameObject().SetActive(flag);
}

void FingerLightController::ShowFingerLight(Platform::Vector2 pos, float distance, bool show)
{
    if (!show) {
        Platform::Tween::Pause(FingerLightScaleAnimID);
        FingerLightDisplay(false);
        return;
    }
    if (m_show) {
        m_fingerLightScale = std::min(distance / 150, 1.0f);
    } else {
        Platform::TweenDesc desc;
        desc.ease = Platform::Ease::EaseInOutQuart;
        desc.loop = Platform::TweenLoop::PingPong;
        Platform::Ref<FingerLightController> self(this);
        desc.onUpdate = [self](float v) {
            if (auto* s = self.Get())
                s->FingerLightScaleOnUpdate(v);
        };
        Platform::Tween::Cancel(FingerLightScaleAnimID);
        FingerLightScaleAnimID = Platform::Tween::Value(&GetGameObject(), 0, 1, 0.4f, std::move(desc));
        FingerLightDisplay(true);
        m_fingerLightScale = 0;
    }
    GetTransform().SetLocalPosition({ pos.x, pos.y, 0 });
}

void FingerLightController::FingerLightScaleOnUpdate(float v)
{
    const float s = (v - 0.5f) * 0.25f + m_fingerLightScale;
    GetTransform().SetLocalScale({ s, s, 0 });
}

} // namespace Basalt
