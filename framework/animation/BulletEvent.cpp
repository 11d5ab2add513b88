/*
 * Launches one projectile per live target as a tween and, when it lands, gives the instance back
 * to its template handle and starts the finish event on the target. Start puts references that can
 * read null into each tween's completion callback, since the event, the projectile, the target or
 * the emitter may be gone by landing time. The callback goes through OnFinished while the event
 * still exists. The codec at the end reads and writes an event pointer of any kind, the type
 * finishEvent has.
 */
#include "framework/animation/BulletEvent.h"

#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/assets/SceneUtils.h"
#include "framework/diagnostics/Log.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"

#include <nlohmann/json.hpp>

namespace Basalt {

void BulletEvent::LoadTemplate()
{
    template_.Load();
    if (finishEvent)
        finishEvent->LoadTemplate();
}

Platform::Transform* BulletEvent::GetMount(Platform::GameObject& object, const std::string& mount)
{
    if (Platform::Transform* found = SceneUtils::FindChild(&object.GetTransform(), mount))
        return found;
    return &object.GetTransform();
}

void BulletEvent::Start(Platform::GameObject* caller)
{
    // Only the ids of the latest Start are kept. Clearing them does not stop tweens still in
    // flight, and doing it before the checks leaves Flights empty after a Start that launches
    // nothing.
    m_flights.clear();
    if (!caller || !template_.IsValid() || !template_.GetObject() || !targets)
        return;
    const Platform::Vector3 from = GetMount(*caller, mount)->Position();
    const Platform::Ref<BulletEvent> self(this);
    // Taken now because current may name another emitter, or none, by the time the projectile
    // lands.
    const Platform::Ref<AnimatorEventEmitter> launcher(AnimatorEventEmitter::current);
    for (int i = 0; i < targets->Count(); ++i) {
        Platform::GameObject* target = targets->At(i);
        if (!target)
            continue;
        // The end point is computed once per launch, so a target that moves afterwards is not
        // followed.
        const Platform::Vector3 end = GetMount(*target, targetMount)->Position() + targetPosition;
        Platform::Transform* instance = template_.Instance(from + position, Platform::Quaternion::Identity());
        if (!instance) {
            Log::AnimatorEvent().Error("Bullet - instance template failed. ({0})", template_.assetPath);
            break;
        }
        Platform::MoveDesc desc;
        // The number is carried over, not the curve's name: the default Linear, 21, plays as the
        // service's circular out.
        desc.ease = static_cast<Platform::Ease>(static_cast<int32_t>(ease));
        desc.speed = speed;
        const Platform::Ref<Platform::Transform> flying(instance);
        const Platform::Ref<Platform::GameObject> aimedAt(target);
        desc.onComplete = [self, flying, aimedAt, launcher] {
            if (BulletEvent* bullet = self.Get()) {
                bullet->OnFinished(flying.Get(), aimedAt.Get(), launcher.Get());
            } else if (Platform::Transform* t = flying.Get()) {
                // The handle that would take the instance back went with the event, so the object
                // is destroyed directly.
                Platform::Destroy(&t->GetGameObject());
            }
        };
        Platform::GameObject& projectile = instance->GetGameObject();
        const Platform::Vector3 start = instance->Position();
        int32_t id = 0;
        if (height > 0) {
            // From (0, 0, 0) to (10, 0, 0) with height 2 the middle point is (5, 2, 0).
            const Platform::Vector3 middle = (start + end) * 0.5f + Platform::Vector3 { 0, height, 0 };
            desc.orientToPath = true;
            id = Platform::Tween::MovePath(&projectile, { start, start, middle, end, end }, duration, std::move(desc));
        } else {
            id = Platform::Tween::Move(&projectile, end, duration, std::move(desc));
        }
        m_flights.push_back(id);
    }
}

void BulletEvent::OnFinished(Platform::Transform* instance, Platform::GameObject* target, AnimatorEventEmitter* emitter)
{
    if (instance)
        template_.Uninstance(instance);
    if (!finishEvent)
        return;
    // Put back after the finish event, so that a landing leaves the emitter that was current
    // before it unchanged.
    AnimatorEventEmitter* outer = AnimatorEventEmitter::current;
    // A gone launcher reads as none.
    AnimatorEventEmitter::current = emitter && emitter->IsAlive() && !emitter->IsDestroyRequested() ? emitter : nullptr;
    const std::shared_ptr<AnimatorEvent> hold = finishEvent; // the finish event may replace itself
    hold->Start(target);
    AnimatorEventEmitter::current = outer;
}

} // namespace Basalt

namespace Platform {

void FieldCodecFor<std::shared_ptr<Basalt::AnimatorEvent>>::Write(nlohmann::json& out, const std::shared_ptr<Basalt::AnimatorEvent>& value)
{
    if (value)
        Basalt::to_json(out, *value);
    else
        out = nullptr;
}

bool FieldCodecFor<std::shared_ptr<Basalt::AnimatorEvent>>::Read(const nlohmann::json& in, std::shared_ptr<Basalt::AnimatorEvent>& value)
{
    if (in.is_null()) {
        value = nullptr;
        return true;
    }
    std::shared_ptr<Basalt::AnimatorEvent> read = Basalt::AnimatorEventFromJson(in);
    // An unreadable event leaves value as it was, while a JSON null is a valid way to say there is
    // no event.
    if (!read)
        return false;
    value = std::move(read);
    return true;
}

} // namespace Platform
