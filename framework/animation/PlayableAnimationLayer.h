#pragma once
// PlayableAnimationLayer: one layer of a PlayableAnimation (PlayableAnimation.h) — a two-input
// mixer on one input of the component's layer mixer, the clip players on it, cross-fades
// between them, the clip times it drives itself, pause points, fall-back to a looping clip,
// and the clip events it dispatches to methods of the character's script components.
//
// The layer is driven by its component; game code talks to the component. Rules, in the order
// they run:
//   PlayAnimation(clip, speed, autoSwitch, fade): speed and autoSwitch become the layer's; a
//     looping clip is remembered in the looping list (updated in place when already there);
//     then a cross-fade: a new paused clip player for the clip; without a current clip, with
//     fade 0, with the current clip again, or with nothing on the current port, both ports are
//     cleared and the player goes on the current port at weight 1; otherwise it goes on the
//     other port at weight 0, which becomes the current one, and a transition of `fade`
//     seconds runs. The clip's receivers are resolved, its finish flag reset, and it becomes
//     the current clip.
//   Update(dt): d = speed × dt. A transition moves the weights (current w, other 1 − w, w =
//     progress ÷ length) and ends at w = 1, dropping the other player. Each player advances
//     by d: stopped at a pause point of its clip while NeedPauseAnim is on; events in
//     (pre, cur] of the clip (both taken modulo its length) dispatched; a start reported when
//     pre modulo the length is 0 or the step wraps (a one-shot: only when pre is 0); a one-shot whose pre time had reached its
//     length is finished (reported once per play — one step after its time passed the end).
//     A finished player ends a transition at once. When nothing plays any more and autoSwitch
//     is on, the layer falls back to the last looping clip played, or ends (no current clip).
//   Receivers: for each event name without receivers yet, every script component of the
//     owner's object with a public method of that name taking at most one parameter; a name
//     that found none is looked up again when a clip with it plays. A receiver whose component
//     has gone is skipped and dropped.
// Callbacks and receivers may play, stop or clear (the step in progress ends there).
#include "framework/animation/PlayableAnimationTypes.h"
#include "platform/PlayableGraph.h"
#include "platform/Value.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Basalt {

class PlayableAnimation;

class PlayableAnimationLayer {
public:
    void Init(PlayableAnimation* playableAnimation, Platform::PlayableGraph graph,
              Platform::AnimationLayerMixerPlayable layerMixer, int layerInput);
    void PlayAnimation(const Platform::AnimationClip* clip, float simulationSpeed, bool autoSwitchAnimation, float fadeTime);
    void StopAnimation(const Platform::AnimationClip* clip);
    void Update(float deltaTime);
    // No current clip, no players, no looping list, receivers or pause points; NeedPauseAnim off.
    // Finish flags stay.
    void Clear();
    void ClearLoopAnimations() { m_loopAnimations.clear(); }
    bool IsAnimPlaying(std::string_view name) const;
    bool IsActive() const { return m_curClip.Get() != nullptr; }

    void AddPauseAnimInfo(const std::string& animName, float pauseTime) { m_pauseAnimInfos[animName] = pauseTime; }
    void RemovePauseAnimInfo(const std::string& animName) { m_pauseAnimInfos.erase(animName); }
    void ClearPauseAnimInfos() { m_pauseAnimInfos.clear(); }
    bool GetPauseAnimInfo(const std::string& animName, float& pauseTime) const;
    bool NeedPauseAnim = false;

    // State, for the component and for tests.
    const Platform::AnimationClip* CurClip() const { return m_curClip.Get(); }
    int CurInputPort() const { return m_curInputPort; }
    int LayerInput() const { return m_layerInput; }
    bool IsTransition() const { return m_isTransition; }
    float TotalTransitionTime() const { return m_totalTransitionTime; }
    float CurTransitionTime() const { return m_curTransitionTime; }
    float SimulationSpeed() const { return m_simulationSpeed; }
    bool AutoSwitchAnimation() const { return m_autoSwitchAnimation; }
    const std::vector<PlayAnimationInfo>& LoopAnimations() const { return m_loopAnimations; }
    const std::unordered_map<std::string, std::vector<EventFunctionInfo>>& EventFunctions() const { return m_eventFunctions; }
    Platform::AnimationMixerPlayable Mixer() const { return m_mixer; }
    // The clip player on a port of the mixer, or a null handle.
    Platform::AnimationClipPlayable PlayerOn(int port) const;

private:
    // A player this layer put on the mixer, with what a step needs of it at hand: the layer
    // drives its time, so it keeps that time too (and sees when something else moved it).
    struct Port {
        Platform::AnimationClipPlayable player;
        Platform::Ref<Platform::AnimationClip> clip; // the player's clip
        double time = 0;                             // as this layer last set it
        double timeInLoop = 0;                       // time modulo the clip's length
        bool used = false;
    };
    // The receivers of each of a port's clip's events (by index; null: none), as of
    // m_receivers == at: a dispatch looks no name up.
    struct PortReceivers {
        std::vector<std::vector<EventFunctionInfo>*> lists;
        uint64_t at = 0;
        const Platform::AnimationClip* of = nullptr;
    };
    // Interrupted: a callback gave a command (or destroyed the graph); it holds from there on.
    enum class Step { Gone, Playing, Finished, Interrupted };
    void CrossFade(const Platform::AnimationClip* clip, float fadeTime);
    void DestroyPort(int port);
    void ClearPort(int port);
    void EndTransitionAt(int currentPort);
    bool FallBack();
    void End();
    Step Advance(int port, double d);
    // What a step does beyond moving the time: events, start, finish.
    Step Report(int port, const Platform::AnimationClip& clip, double pre, double cur, double preInLoop, double curInLoop);
    Step AdvancePaused(int port, const Platform::AnimationClip& clip, double d);
    // False when a callback gave a command.
    bool Dispatch(int port, const Platform::AnimationClip& clip, size_t event);
    void ResolveReceivers(const Platform::AnimationClip& clip);

    // What a step reads, first.
    PlayableAnimation* m_playableAnimation = nullptr;
    Platform::Ref<Platform::AnimationClip> m_curClip;
    int m_curInputPort = 0;
    float m_simulationSpeed = 1;
    bool m_isTransition = false;
    bool m_autoSwitchAnimation = false;
    float m_totalTransitionTime = 0;
    float m_curTransitionTime = 0;
    Port m_ports[2];

    Platform::PlayableGraph m_graph;
    Platform::AnimationMixerPlayable m_mixer;
    int m_layerInput = 0;
    std::vector<PlayAnimationInfo> m_loopAnimations;
    std::unordered_map<std::string, std::vector<EventFunctionInfo>> m_eventFunctions;
    PortReceivers m_portReceivers[2];
    uint64_t m_methodsVersion = 0;       // of the type registry, when the receivers' methods were found
    std::vector<Platform::Value> m_args; // the one argument of a receiver's call
    std::map<std::string, float, std::less<>> m_pauseAnimInfos;
    std::map<std::string, bool, std::less<>> m_animFinishFlag;
    uint64_t m_commands = 0;  // plays, stops and clears so far: a callback's command is seen
    uint64_t m_receivers = 0; // changes of m_eventFunctions so far
};

} // namespace Basalt
