// The clip (with its embedded events), body mask and controller readers fed arbitrary text. A
// document either is refused with a reason or reads to an asset whose written form reads to the
// same written form; a clip that reads plays on a clip player of a graph bound to an animator,
// its times and weights reported as set; a controller that reads runs frames on an animator,
// with every parameter poked, without fault.
#include "platform/AnimationClip.h"
#include "platform/Animator.h"
#include "platform/AnimatorController.h"
#include "platform/BodyMask.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/PlayableGraph.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// Aborts rather than using assert, so a failed check also stops a build with NDEBUG, and the
// fuzzer records the input that caused it.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

// The same text goes to the clip, mask and controller readers in turn, so a refusal by one of the
// first two doesn't end the run; only a refused controller returns early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's bytes have no terminating zero and may contain zeros, so the copy is made by
    // size.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto clip = Platform::AnimationClip::Parse("clip", text, &error)) {
        auto again = Platform::AnimationClip::Parse("clip", clip->ToJson());
        // Compares the two written forms, not the input: the text may differ from what ToJson
        // writes in spacing or order and still be valid.
        Require(again && again->ToJson() == clip->ToJson());
        Require(again->Events().size() == clip->Events().size());
        for (size_t i = 0; i < clip->Events().size(); ++i) {
            const auto& e = clip->Events()[i];
            Require(e.time >= 0 && e.time <= clip->Length() && !e.functionName.empty());
            // Events must come out sorted by time; equal times are allowed.
            Require(i == 0 || clip->Events()[i - 1].time <= e.time);
        }
        // Declared before the engine, which holds its address, so it is destroyed after it. Both
        // end with this block, before the controller part creates its own pair.
        Platform::ManualClock clock;
        Platform::Engine engine({ .clock = &clock });
        auto* animator = Platform::GameObject::Create("Fuzz")->AddComponent<Platform::Animator>();
        Platform::PlayableGraph graph = Platform::PlayableGraph::Create("Fuzz");
        auto output = Platform::AnimationPlayableOutput::Create(graph, "Animation", animator);
        auto mixer = Platform::AnimationMixerPlayable::Create(graph, 2);
        auto player = Platform::AnimationClipPlayable::Create(graph, clip.get());
        // The clip feeds input 1 and input 0 stays unconnected, so exactly one clip may be
        // reported below.
        Require(output.SetSourcePlayable(mixer) && graph.Connect(player, 0, mixer, 1));
        mixer.SetInputWeight(1, 0.5f);
        // Paused so that stepping the engine doesn't move the time set by hand in each frame.
        player.Pause();
        graph.Play();
        for (int frame = 0; frame < 4; ++frame) {
            // Frames 0 to 3 give 0, a third, two thirds and the whole length, so both ends are
            // covered. The check below repeats the same expression, which is why exact equality
            // works.
            player.SetTime(clip->Length() * frame / 3.0);
            clock.Advance(0.1);
            engine.Step();
            const auto& seen = animator->GetGraphClips();
            Require(seen.size() == 1 && seen[0].clip == clip.get() && seen[0].weight == 0.5f
                    && seen[0].time == clip->Length() * frame / 3.0);
        }
        graph.Destroy();
        Require(!animator->IsPlayedByGraph() && !player.IsValid());
    } else {
        Require(!error.empty());
    }
    // Emptied so that a reason left by the clip reader can't pass for the mask reader's own.
    error.clear();
    if (auto mask = Platform::BodyMask::Parse("mask", text, &error)) {
        auto again = Platform::BodyMask::Parse("mask", mask->ToJson());
        Require(again && again->ToJson() == mask->ToJson());
        for (const std::string& path : mask->TransformPaths())
            Require(again->IsTransformActive(path));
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
            // Floats run from -3.5 to 5.5 and integers from -5 to 4, so both change sign during
            // the run. Floats are set by hash and the others by name, which exercises both
            // lookups.
            case Platform::AnimatorParameterType::Float: animator->SetFloat(p.nameHash, static_cast<float>(frame) - 3.5f); break;
            case Platform::AnimatorParameterType::Int: animator->SetInteger(p.name, frame - 5); break;
            case Platform::AnimatorParameterType::Bool: animator->SetBool(p.name, frame % 2 == 0); break;
            case Platform::AnimatorParameterType::Trigger: animator->SetTrigger(p.name); break;
            }
        }
        // Ten steps of 0.15 add up to 1.5, well past the looping clip's length of 0.4.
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
