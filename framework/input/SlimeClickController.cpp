/*
 * Shows a wobbly blob at a given point, scales it between two sizes with a tween and hides it when
 * the tween completes. CrushPolygonAnim starts the sequence; the vertex shape is set at the start,
 * and the tween callbacks change only scale and visibility.
 */
#include "framework/input/SlimeClickController.h"

#include "platform/Random.h"
#include "platform/Tween.h"
#include "platform/VectorMath.h"

#include <cmath>

namespace Basalt {

void SlimeClickController::CrushPolygonAnim(Platform::Vector2 pos)
{
    SlimeDisplay(true);
    GetTransform().SetLocalPosition({ pos.x, pos.y, 0 });
    CrushPolygon();
    Platform::Tween::Pause(CrushPolygonAnimID);
    CrushPolygon();
    Platform::TweenDesc desc;
    desc.ease = Platform::Ease::EaseOutElastic;
    Platform::Ref<SlimeClickController> self(this);
    desc.onUpdate = [self](float v) {
        if (auto* s = self.Get())
            s->CrushPolygonUpdate(v);
    };
    desc.onComplete = [self] {
        if (auto* s = self.Get())
            s->CrushPolygonComplete();
    };
    CrushPolygonAnimID = Platform::Tween::Value(&GetGameObject(), 0, 1, 0.2f, std::move(desc));
}

void SlimeClickController::CrushPolygon()
{
    m_dt = 0;
    const float k = Platform::Random::Range(5, 5 + m_randVR);
    const float phase = Platform::Random::Range(0, 100);
    if (!MeshMatches())
        return;
    for (size_t i = 0; i < m_nowVectors.size(); ++i) {
        Platform::Vector3& now = m_nowVectors[i];
        const Platform::Vector3 rest = m_firstVectors[i];
        const float theta = std::atan2(now.y, now.x);
        // The sine is mapped to the range 0 to m_MoveV: with m_MoveV at 10, sine values of -1, 0
        // and 1 push a vertex out by 0, 5 and 10. Adding to the rest position keeps repeated calls
        // from accumulating.
        const float r = m_MoveV * (std::sin(phase + k * theta) + 1) / 2;
        now = { rest.x + r * std::cos(theta), rest.y + r * std::sin(theta), now.z };
    }
}

void SlimeClickController::CrushPolygonUpdate(float nowValue)
{
    // EaseOutElastic overshoots 1, so the clamp holds the scale at m_ToScale during the overshoot.
    const Platform::Vector2 s = Platform::Lerp(m_FromScale, m_ToScale, Platform::Clamp01(nowValue));
    GetTransform().SetLocalScale({ s.x, s.y, 0 });
}

void SlimeClickController::CrushPolygonComplete() { SlimeDisplay(false); }

} // namespace Basalt
