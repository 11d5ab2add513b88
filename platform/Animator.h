#pragma once
// The animator: runs an animator controller's layered state machines on a scene object.
//
//     auto* animator = go->AddComponent<Platform::Animator>();
//     animator->SetController(*controller, { idleClip, runClip });   // AnimatorController.h
//     animator->SetFloat("Speed", 3);                                 // Idle -> Run, by its transition
//     Platform::AnimatorStateInfo now = animator->GetCurrentAnimatorStateInfo(0);
//     if (now.shortNameHash == Platform::Animator::StringToHash("Run")) { ... }
//     animator->CrossFade("Idle", 0.2f);                              // from code, over 0.2 s
//
// Every enabled animator on an active object advances once per frame by the scaled delta, in
// the engine's animation phase: after the per-frame hooks and the frame routines, before the
// late hooks (Engine.h). Update(dt) advances by hand (tools and benchmarks drive it that way).
//
// Per layer, in layer order, one step of dt seconds:
//   1. In a transition: source and target advance; when the transition's time (scaled seconds)
//      reaches its duration the target becomes the current state. A running transition is never
//      interrupted by another authored transition (only Play and CrossFade from code replace it).
//   2. Not in a transition (also right after one completed): the current state advances, then
//      the transitions are tested, any-state transitions first, then those from the current
//      state, each list in authored order; the first whose conditions all hold and whose exit
//      time (if any) the current state's normalized time has reached starts. It consumes every
//      trigger its conditions name. An any-state transition never starts into the state that
//      is already current. A duration of 0 switches at once. The target starts at the
//      transition's offset.
// Normalized time advances by dt × state speed ÷ clip length; its whole part counts completed
// loops, its fraction is the place in the loop. A non-looping state holds its last frame, and its
// normalized time keeps growing past 1. A state's length is clip length ÷ state speed.
// A state without a clip (or whose clip was not given to SetController) plays as a
// non-looping clip of 1 second: its normalized time grows by dt × speed, its length is
// 1 ÷ speed, so exit times work on it as on any other non-looping state.
//
// State hashes: the full-path hash is StringToHash(layer name + "." + state name), the short-name
// hash StringToHash(state name). StringToHash is FNV-1a (32 bits: offset basis 2166136261, prime
// 16777619) over the UTF-8 bytes, read as a signed 32-bit integer. Stored data holds these
// values, so the function never changes.
//
// Parameters are read and written by name or by name hash. An unknown parameter, or one of
// another type than the call's, warns on the console and changes nothing (reads give 0 / false).
// Without a controller there are no layers and no parameters.
//
// Played by a graph: while the animator is the target of an animation output (PlayableGraph.h)
// its own states stand still (snapshots, transitions and parameters keep their values) and
// each animation step evaluates the output instead, while the output's graph plays;
// GetGraphClips() reports what that evaluation found. Once the output is gone it runs its own
// states again.
#include "platform/Component.h"
#include "platform/PlayableGraph.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform {

class AnimationClip;
class AnimatorController;
enum class AnimatorParameterType : int32_t;

// A snapshot of one state of a layer.
struct AnimatorStateInfo {
    int32_t fullPathHash = 0;
    int32_t shortNameHash = 0;
    float normalizedTime = 0; // whole part: completed loops; fraction: place in the loop
    float length = 0;         // seconds of one pass: clip length ÷ speed
    float speed = 0;
    bool loop = false;

    // True when name is the state's short name or its full path ("Base Layer.Idle").
    bool IsName(std::string_view name) const;
};

// The running transition of a layer; all zero when there is none.
struct AnimatorTransitionInfo {
    int32_t targetFullPathHash = 0;
    float normalizedTime = 0; // 0..1: how far the transition has run
    float duration = 0;       // seconds
    bool anyState = false;
    bool fromCode = false;    // started by CrossFade
};

class Animator final : public Component {
public:
    static int32_t StringToHash(std::string_view name);

    Animator();
    ~Animator() override;

    // Replaces the controller: parameters take their defaults, every layer starts in its default
    // state at normalized time 0. States find their clips among `clips` by clip name; a state whose
    // clip is missing warns on the console and plays without a clip. The controller's content
    // is copied: the assets may go away afterwards.
    void SetController(const AnimatorController& controller, const std::vector<const AnimationClip*>& clips = {});
    void ClearController();
    bool HasController() const { return m_layerCount > 0; }
    const std::string& ControllerName() const { return m_controllerName; }

    // Multiplies every state's speed (1 by default).
    float speed = 1;

    int GetLayerCount() const { return m_layerCount; }
    std::string GetLayerName(int layer) const;
    // -1 for an unknown layer.
    int GetLayerIndex(std::string_view name) const;

    // Zero snapshots for a layer out of range; the next state is zero while not in a transition.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;

    // Parameters.
    struct Parameter {
        std::string name;
        int32_t nameHash = 0;
        AnimatorParameterType type;
        float floatValue = 0;
        int32_t intValue = 0;
        bool boolValue = false; // Bool and Trigger
    };
    const std::vector<Parameter>& Parameters() const { return m_parameters; }
    const Parameter* FindParameter(std::string_view name) const;
    const Parameter* FindParameter(int32_t nameHash) const;

    float GetFloat(std::string_view name) const;
    float GetFloat(int32_t nameHash) const;
    void SetFloat(std::string_view name, float value);
    void SetFloat(int32_t nameHash, float value);
    int32_t GetInteger(std::string_view name) const;
    int32_t GetInteger(int32_t nameHash) const;
    void SetInteger(std::string_view name, int32_t value);
    void SetInteger(int32_t nameHash, int32_t value);
    bool GetBool(std::string_view name) const;
    bool GetBool(int32_t nameHash) const;
    void SetBool(std::string_view name, bool value);
    void SetBool(int32_t nameHash, bool value);
    void SetTrigger(std::string_view name);
    void SetTrigger(int32_t nameHash);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int32_t nameHash);

    // Plays a state at once (by short name or full path; layer -1: the first layer that has
    // it), from normalizedTime, ending any transition. An unknown state warns and changes nothing.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
    void Play(int32_t stateHash, int layer = -1, float normalizedTime = 0);
    // Starts a transition from the current state into the named one over durationSeconds, the
    // target starting at normalizedTimeOffset. Replaces a running transition.
    void CrossFade(std::string_view stateName, float durationSeconds, int layer = -1, float normalizedTimeOffset = 0);
    void CrossFade(int32_t stateHash, float durationSeconds, int layer = -1, float normalizedTimeOffset = 0);

    // One animation step of dt scaled seconds (the engine calls it in the animation phase).
    void Update(float deltaTime);

    // True while an animation output drives this animator.
    bool IsPlayedByGraph() const { return m_playableBinding != 0; }
    // Every clip the bound output's last evaluation reached, with its time, effective weight and
    // body mask; empty when not bound.
    const std::vector<AnimationClipSample>& GetGraphClips() const { return m_graphClips; }
    // The output binding, kept by PlayableGraph (0: none). Not for other callers.
    uint64_t PlayableBinding() const { return m_playableBinding; }
    void SetPlayableBinding(uint64_t binding);

    void OnEnable() override;
    void OnDisable() override;

private:
    Parameter* Lookup(std::string_view name, AnimatorParameterType type, const char* operation);
    Parameter* Lookup(int32_t hash, AnimatorParameterType type, const char* operation);
    const Parameter* Lookup(std::string_view name, AnimatorParameterType type, const char* operation) const;
    const Parameter* Lookup(int32_t hash, AnimatorParameterType type, const char* operation) const;
    bool FindState(std::string_view name, int32_t hash, int layer, int& outLayer, int& outState, const char* operation) const;
    void StartTransition(int layer, int target, float duration, float offset, bool anyState, bool fromCode);

    struct LayerRuntime;
    std::vector<LayerRuntime> m_layers;
    std::vector<Parameter> m_parameters;
    std::unordered_map<int32_t, int> m_parameterByHash;
    std::string m_controllerName;
    int m_layerCount = 0;
    uint64_t m_playableBinding = 0;
    std::vector<AnimationClipSample> m_graphClips;
};

} // namespace Platform
