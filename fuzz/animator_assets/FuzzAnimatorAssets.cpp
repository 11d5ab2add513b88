// The clip and controller readers fed arbitrary text. A document either is refused with a reason
// or reads to an asset whose written form reads to the same written form; a controller that
// reads runs frames on an animator, with every parameter poked, without fault.
#include "platform/AnimationClip.h"
#include "platform/Animator.h"
#include "platform/AnimatorController.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto clip = Platform::AnimationClip::Parse("clip", text, &error)) {
        auto again = Platform::AnimationClip::Parse("clip", clip->ToJson());
        Require(again && again->ToJson() == clip->ToJson());
    } else {
        Require(!error.empty());
    }
    error.clear();
    auto controller = Platform::AnimatorController::Parse("controller", text, &error);
    if (!controller) {
        Require(!error.empty());
        return 0;
    }
    auto again = Platform::AnimatorController::Parse("controller", controller->ToJson(), &error);
    Require(again && again->ToJson() == controller->ToJson());

    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* animator = Platform::GameObject::Create("Fuzz")->AddComponent<Platform::Animator>();
    Platform::AnimationClip clip("Idle", 0.4f, true);
    animator->SetController(*controller, { &clip });
    Require(animator->GetLayerCount() == static_cast<int>(controller->Layers().size()));
    for (int frame = 0; frame < 10; ++frame) {
        for (const auto& p : animator->Parameters()) {
            switch (p.type) {
            case Platform::AnimatorParameterType::Float: animator->SetFloat(p.nameHash, static_cast<float>(frame) - 3.5f); break;
            case Platform::AnimatorParameterType::Int: animator->SetInteger(p.name, frame - 5); break;
            case Platform::AnimatorParameterType::Bool: animator->SetBool(p.name, frame % 2 == 0); break;
            case Platform::AnimatorParameterType::Trigger: animator->SetTrigger(p.name); break;
            }
        }
        clock.Advance(0.15);
        engine.Step();
        for (int l = 0; l < animator->GetLayerCount(); ++l) {
            const auto info = animator->GetCurrentAnimatorStateInfo(l);
            Require(info.length > 0 && info.normalizedTime >= 0);
        }
    }
    Platform::Console::ClearRecent();
    return 0;
}
