/*
 * Runs the blob through press, drag and release. During a drag MoveController reshapes the mesh
 * directly, and after release m_springback lets OnUpdate shrink the target until a tween takes
 * over the final bounce and hides the blob. The tween's id is kept so that a new press can pause
 * it.
 */
#include "framework/input/SlimeStretchController.h"

#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/VectorMath.h"

#include <cmath>

namespace Basalt {

void SlimeStretchController::StartController(Platform::Vector2 pos)
{
    Platform::Tween::Pause(SpringbackAnimID);
    m_springback = false;
    m_startPlaySpringbackAnim = false;
    Platform::Transform& t = GetTransform();
    t.SetLocalRotation(Platform::Quaternion::Identity());
    ResetSlimeShape();
    t.SetLocalPosition({ pos.x, pos.y, 0 });
    m_startPosition = pos;
    SlimeDisplay(true);
}

void SlimeStretchController::MoveController(Platform::Vector2 direction, float distance)
{
    if (distance <= m_minRadius) {
        m_TargetVector = {};
        return;
    }
    // The angle has no sign, so the side comes from direction.x. A drag to the right, (100, 0),
    // gives 90 and a z rotation of -90, which turns local up to the right.
    const float a = direction.Length() < 1e-15f ? 0.0f : Platform::Angle(Platform::Vector2 { 0, 1 }, direction);
    const float sign = direction.x >= 0 ? 1.0f : -1.0f;
    GetTransform().SetLocalRotation(Platform::Quaternion::Euler(0, 0, -a * sign));
    m_TargetVector = { 0, distance, 0 };
    UpdateSlimeShape();
}

void SlimeStretchController::EndController()
{
    if (m_TargetVector.y > m_minRadius)
        m_springback = true;
    else
        SlimeDisplay(false);
}

void SlimeStretchController::OnUpdate()
{
    // This replaces the base's per-frame reshaping, so outside a spring-back the mesh changes only
    // through the press and drag calls.
    if (!m_springback)
        return;
    // At 6000 units a second, a 0.02 s frame shortens the stretch by 120 units.
    m_TargetVector.y -= m_springbackSpeed * Platform::Time::DeltaTime();
    if (m_TargetVector.y <= m_minRadius) {
        m_TargetVector = {};
        // The target stays within the radius on later frames, so the flag keeps the bounce from
        // restarting on each of them.
        if (!m_startPlaySpringbackAnim) {
            m_startPlaySpringbackAnim = true;
            SpringbackAnim();
        }
    }
    UpdateSlimeShape();
}

void SlimeStretchController::SpringbackAnim()
{
    Platform::Tween::Pause(SpringbackAnimID);
    Platform::TweenDesc desc;
    desc.ease = Platform::Ease::EaseOutElastic;
    Platform::Ref<SlimeStretchController> self(this);
    desc.onUpdate = [self](float v) {
        if (auto* s = self.Get())
            s->SpringbackAnimUpdate(v);
    };
    desc.onComplete = [self] {
        if (auto* s = self.Get())
            s->SpringbackAnimComplete();
    };
    SpringbackAnimID = Platform::Tween::Value(&GetGameObject(), 0, 1, 0.4f, std::move(desc));
}

void SlimeStretchController::SpringbackAnimUpdate(float nowValue)
{
    // Elastic easing overshoots 1; clamping keeps the blob from rising above its start. At v = 0.5
    // it sits 5 units below.
    const float v = Platform::Clamp01(nowValue);
    GetTransform().SetLocalPosition({ m_startPosition.x, m_startPosition.y - 10 + 10 * v, 0 });
}

void SlimeStretchController::SpringbackAnimComplete() { SlimeDisplay(false); }

} // namespace Basalt
