#pragma once
// PlayableAnimation: plays animation clips on a character directly, without an animator
// controller's state machines — by clip or by name, with a speed, a cross-fade time and whether
// to fall back to a looping clip when a one-shot ends — and dispatches the clips' embedded
// events to methods of the character's script components.
//
//     auto* go = Platform::GameObject::Create("Mount");
//     go->SetActive(false);                          // configure before it is created
//     go->AddComponent<Platform::Animator>();
//     auto* pa = go->AddComponent<Basalt::PlayableAnimation>();
//     pa->m_defaultClip = idle;                      // played when created, and on Restart
//     pa->m_commonClips = { idle, rear };            // addressable by name
//     go->SetActive(true);                           // the graph is built now
//     pa->PlayAnimation("Rear", 1.5f, true, true, 0.2f);   // falls back to Idle when it ends
//     pa->AddAnimationFinished(AnimationCallback(this, &Rider::OnFinished));
//
// When created it builds a graph (PlayableGraph.h): an output "Animation" bound to the
// animator on its object (which from then on reports what the graph evaluates), a one-input
// layer mixer, and the main layer (PlayableAnimationLayer.h) on input 0 with weight 1 and the
// whole-body mask; then UpdateCommonClips(m_commonClips), the default clip (speed 1, fall-back
// on, fade 0.1), and the graph plays. In Auto mode every frame runs Evaluate(frame time); in
// Manual mode only Evaluate does. Destroying the component destroys the graph.
//
// Related component. m_relativePA names a second PlayableAnimation (a weapon, a mount) that
// mirrors commands: plays and stops by clip are repeated there by the clip's name (a name it
// lacks is ignored, and ends the mirroring there), and Evaluate, Clear, Restart, the
// pause-point operations and NeedPauseAnim walk the whole chain. Every walk visits a component
// at most once, so components that name themselves or each other in a ring are safe.
//
// Callbacks. The finish and start lists are raised over a copy taken when raising, so a
// callback may add or remove itself (or others) — changes count from the next raise.
// Callbacks whose target is gone are skipped.
#include "framework/animation/PlayableAnimationLayer.h"
#include "platform/Animator.h"
#include "platform/BodyMask.h"
#include "platform/Component.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class PlayableAnimation final : public Platform::Component {
public:
    static constexpr const char* TYPE_NAME = "Basalt.PlayableAnimation";

    UpdateMode m_updateMode = UpdateMode::Auto;
    Platform::Ref<Platform::AnimationClip> m_defaultClip;
    std::vector<Platform::Ref<Platform::AnimationClip>> m_commonClips;
    Platform::Ref<Platform::BodyMask> m_upBodyMask;
    Platform::Ref<Platform::BodyMask> m_allBodyMask;
    Platform::Ref<PlayableAnimation> m_relativePA;

    // isMainLayer is carried along and has no effect (there is one layer).
    void PlayAnimation(const Platform::AnimationClip* clip, float simulationSpeed = 1, bool autoSwitchAnimation = true,
                       bool isMainLayer = true, float fadeTime = 0.1f);
    void PlayAnimation(std::string_view name, float simulationSpeed = 1, bool autoSwitchAnimation = true,
                       bool isMainLayer = true, float fadeTime = 0.1f);
    void StopAnimation(const Platform::AnimationClip* clip);
    void StopAnimation(std::string_view name);
    // The name map, else the first common clip of that name; null when there is none.
    const Platform::AnimationClip* GetClip(std::string_view name) const;

    void Evaluate(float deltaTime);
    Platform::PlayableGraph GetPlayableGraph() const { return m_playableGraph; }
    bool IsAnimPlaying(std::string_view name) const { return m_mainLayer.IsAnimPlaying(name); }

    // Stores the clips, rebuilds the name map (present clips; a later name replaces an earlier
    // one) and clears the main layer's looping list.
    void UpdateCommonClips(std::vector<Platform::Ref<Platform::AnimationClip>> anims);

    void AddAnimationFinished(AnimationCallback callback) { m_onAnimationFinished.push_back(std::move(callback)); }
    void RemoveAnimationFinished(const AnimationCallback& callback) { RemoveLast(m_onAnimationFinished, callback); }
    void AddAnimationStart(AnimationCallback callback) { m_onAnimationStart.push_back(std::move(callback)); }
    void RemoveAnimationStart(const AnimationCallback& callback) { RemoveLast(m_onAnimationStart, callback); }
    void OnAnimationFinished(const std::string& name) { Raise(m_onAnimationFinished, name); }
    void OnAnimationStart(const std::string& name) { Raise(m_onAnimationStart, name); }

    // On this component and every one along the chain.
    void AddPauseAnimInfo(const std::string& animName, float pauseTime);
    void RemovePauseAnimInfo(const std::string& animName);
    void ClearPauseAnimInfos();
    void SetNeedPauseAnim(bool need);
    // This component only.
    bool GetPauseAnimInfo(const std::string& animName, float& pauseTime) const
    {
        return m_mainLayer.GetPauseAnimInfo(animName, pauseTime);
    }

    // The upper-body mask (true) or the whole-body mask (false), when present, on the main layer.
    void EnableUpBodyMask(bool enable);
    // For each component along the chain: Clear, then its default clip (speed 1, fall-back, 0.1).
    void Restart(bool isMainLayer = true);
    // Clears the main layer of each component along the chain.
    void Clear();

    const PlayableAnimationLayer& MainLayer() const { return m_mainLayer; }
    Platform::AnimationLayerMixerPlayable LayerMixer() const { return m_layerMixerPlayable; }
    Platform::Animator* GetAnimator() const { return m_animator.Get(); }

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    template <class F>
    void ForEachInChain(F&& f);
    static void RemoveLast(std::vector<AnimationCallback>& list, const AnimationCallback& callback);
    static void Raise(const std::vector<AnimationCallback>& list, const std::string& name);

    Platform::Ref<Platform::Animator> m_animator;
    Platform::PlayableGraph m_playableGraph;
    Platform::AnimationPlayableOutput m_output;
    Platform::AnimationLayerMixerPlayable m_layerMixerPlayable;
    PlayableAnimationLayer m_mainLayer;
    std::map<std::string, Platform::Ref<Platform::AnimationClip>, std::less<>> m_commonClipDict;
    std::vector<AnimationCallback> m_onAnimationFinished;
    std::vector<AnimationCallback> m_onAnimationStart;
};

// Registers "Basalt.PlayableAnimation" (m_updateMode, m_relativePA). Part of
// RegisterAnimationTypes (AnimatorEvent.h).
void RegisterPlayableAnimationTypes();

} // namespace Basalt
