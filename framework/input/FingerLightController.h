#pragma once
// FingerLightController: the glow under the finger. Shown at a press, it pulses (+-0.125 around a
// base scale, quartic ease-in-out, ping-pong for ever) and its base grows with the drag distance,
// reaching 1 at 150 units; hidden at release.
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <cstdint>

namespace Basalt {

class FingerLightController : public Platform::Component {
public:
    int32_t FingerLightScaleAnimID = 0;

    void FingerLightDisplay(bool flag);
    void ShowFingerLight(Platform::Vector2 pos, float distance, bool show);

    bool IsShown() const { return m_show; }
    float BaseScale() const { return m_fingerLightScale; }

    void OnCreate() override { m_transform = &GetTransform(); }

private:
    void FingerLightScaleOnUpdate(float value);

    Platform::Ref<Platform::Transform> m_transform;
    bool m_show = false;
    float m_fingerLightScale = 0;
};

} // namespace Basalt
