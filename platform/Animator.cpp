/*
 * Runs a layered state machine over clips by moving time alone; times are normalized, so 1 is one
 * pass through a clip. SetController turns a controller's names into hashes and indices and puts
 * each layer in its default state. Play and CrossFade move a layer from code, the parameter
 * accessors change shared values, and Update advances every layer and tests its transitions
 * against those values. While a playable graph is bound and can be evaluated, it takes the place
 * of that step. Before SetController there are no layers or parameters, so lookups just warn and
 * answer defaults.
 */
#include "platform/Animator.h"

#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/Console.h"
#include "platform/Engine.h"

#include <cmath>

namespace Platform {

namespace {

constexpr uint32_t FNV_OFFSET_BASIS = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

std::string HashText(int32_t hash) { return std::to_string(hash); }

} // namespace

// 32-bit FNV-1a over the name's bytes. The sum is kept unsigned so that the multiplication wraps
// in a defined way, and is turned signed at the end, so negative hashes are normal: an empty name
// gives -2128831035.
int32_t Animator::StringToHash(std::string_view name)
{
    uint32_t h = FNV_OFFSET_BASIS;
    for (char c : name) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed and flip
        // the upper 24 bits, giving another hash than on platforms where char is unsigned.
        h ^= static_cast<uint8_t>(c);
        h *= FNV_PRIME;
    }
    return static_cast<int32_t>(h);
}

// True for both spellings: state "Run" on layer "Base" answers to "Run" and to "Base.Run".
bool AnimatorStateInfo::IsName(std::string_view name) const
{
    const int32_t h = Animator::StringToHash(name);
    return h == fullPathHash || h == shortNameHash;
}

// One layer as Update needs it: first the authored part, with names replaced by indices that hold
// until the controller is set again, then the layer's present position.
struct Animator::LayerRuntime {
    struct State {
        std::string name;
        int32_t fullPathHash = 0;
        int32_t shortNameHash = 0;
        // The default serves a state without a clip: it takes one second per pass, and the
        // division by the length in Update stays valid.
        float clipLength = 1;
        float speed = 1;
        bool loop = false;
    };
    struct Condition {
        int parameter = -1;
        AnimatorConditionMode mode = AnimatorConditionMode::Greater;
        double threshold = 0; // as AnimatorCondition keeps it
    };
    // Units are mixed here: exitTime and offset are normalized times of the source and the target
    // state, while duration is in seconds.
    struct Transition {
        bool anyState = false;
        int from = -1;
        int to = -1;
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 0;
        float duration = 0;
        float offset = 0;
    };

    std::string name;
    std::vector<State> states;
    std::vector<Transition> transitions; // any-state ones first, then the others, each in authored order
    int defaultState = 0;

    // current is the state being played, and during a transition the one being left. The fields
    // from target on describe the running transition and mean nothing unless inTransition is set;
    // target is -1 then.
    int current = 0;
    float currentTime = 0;
    bool inTransition = false;
    int target = -1;
    float targetTime = 0;
    float elapsed = 0;
    float duration = 0;
    bool anyState = false;
    bool fromCode = false;

    // The fourth value is the seconds one pass takes at the state's own speed: a clip of 0.8
    // seconds at speed 2 gives 0.4. The animator's overall speed is not counted in. SetController
    // keeps s.speed above 0 for this division.
    AnimatorStateInfo Snapshot(int state, float time) const
    {
        const State& s = states[state];
        return { s.fullPathHash, s.shortNameHash, time, s.clipLength / s.speed, s.speed, s.loop };
    }
};

// Constructor and destructor are defined below LayerRuntime because building and destroying the
// layer list needs the complete type.
Animator::Animator() = default;

Animator::~Animator() = default;


// Tells the current engine that this animator is live; OnDisable takes that back. Without an
// engine both do nothing.
void Animator::OnEnable()
{
    if (Engine* engine = Engine::Current())
        engine->SetAnimatorLive(this, true);
}

void Animator::OnDisable()
{
    if (Engine* engine = Engine::Current())
        engine->SetAnimatorLive(this, false);
}

// m_layerCount is kept beside the layer list, so the two must be reset together. The playable
// binding and speed are left as they are.
void Animator::ClearController()
{
    m_layers.clear();
    m_layerCount = 0;
    m_parameters.clear();
    m_parameterByHash.clear();
    m_controllerName.clear();
}

// Starts over completely: positions, running transitions and parameter values are lost, even when
// the same controller is set again. Parameters are built before the layers because conditions
// store indices into them. Clip lengths and loop flags are copied, so neither the controller nor
// the clips are needed after the call.
void Animator::SetController(const AnimatorController& controller, const std::vector<const AnimationClip*>& clips)
{
    ClearController();
    m_controllerName = controller.Name();
    for (const auto& p : controller.Parameters()) {
        Parameter param { p.name, StringToHash(p.name), p.type, p.defaultFloat, p.defaultInt, p.defaultBool };
        // The size before push_back is the index the parameter is about to get, so this line must
        // come first.
        m_parameterByHash.emplace(param.nameHash, static_cast<int>(m_parameters.size()));
        m_parameters.push_back(std::move(param));
    }
    // A linear search by name, acceptable because it runs at setup; Update then goes by index.
    auto parameterIndex = [&](const std::string& name) {
        for (size_t i = 0; i < m_parameters.size(); ++i)
            if (m_parameters[i].name == name)
                return static_cast<int>(i);
        return -1;
    };
    for (const AnimatorLayerDesc& desc : controller.Layers()) {
        LayerRuntime layer;
        layer.name = desc.name;
        auto stateIndex = [&](const std::string& name) {
            for (size_t i = 0; i < desc.states.size(); ++i)
                if (desc.states[i].name == name)
                    return static_cast<int>(i);
            return -1;
        };
        for (const AnimatorStateDesc& s : desc.states) {
            LayerRuntime::State state;
            state.name = s.name;
            // The layer's name is part of the full path, so states called "Run" on two layers can
            // be told apart.
            state.fullPathHash = StringToHash(desc.name + "." + s.name);
            state.shortNameHash = StringToHash(s.name);
            // Zero, negative and NaN speeds all become 1, since Snapshot divides by this value.
            state.speed = s.speed > 0 ? s.speed : 1;
            if (s.clip) {
                const AnimationClip* found = nullptr;
                // Null entries are skipped. There is no break, so of several clips with the same
                // name the last one counts.
                for (const AnimationClip* clip : clips)
                    if (clip && clip->Name() == *s.clip)
                        found = clip;
                if (found) {
                    state.clipLength = found->Length();
                    state.loop = found->IsLooping();
                } else {
                    // Not a failure: the state stays usable with the default length of one second
                    // and no looping, so transitions by exit time still come due.
                    Console::LogWarning("Animator.SetController() - state \"" + desc.name + "." + s.name + "\" of \""
                                        + controller.Name() + "\" names the clip \"" + *s.clip
                                        + "\", which was not given; it plays without a clip.");
                }
            }
            layer.states.push_back(std::move(state));
        }
        // An unknown default state gives -1, which max turns into the first state.
        layer.defaultState = std::max(0, stateIndex(desc.defaultState));
        // Two passes put the any-state transitions in front, and Update takes the first that
        // holds, so this order is their priority. Authored as A from Run, B any, C from Idle, D
        // any, they are stored as B, D, A, C.
        for (int pass = 0; pass < 2; ++pass)
            for (const AnimatorTransitionDesc& t : desc.transitions) {
                if (t.anyState != (pass == 0))
                    continue;
                LayerRuntime::Transition tr;
                tr.anyState = t.anyState;
                tr.from = t.anyState ? -1 : stateIndex(t.from);
                tr.to = stateIndex(t.to);
                tr.hasExitTime = t.exitTime.has_value();
                tr.exitTime = t.exitTime.value_or(0);
                tr.duration = t.duration;
                tr.offset = t.offset;
                for (const AnimatorCondition& c : t.conditions)
                    tr.conditions.push_back({ parameterIndex(c.parameter), c.mode, c.threshold });
                // A transition that names an unknown state is dropped here without a message, so
                // Update can use its indices unchecked. An any-state one has -1 as its source by
                // design.
                if (tr.to >= 0 && (tr.anyState || tr.from >= 0))
                    layer.transitions.push_back(std::move(tr));
            }
        layer.current = layer.defaultState;
        m_layers.push_back(std::move(layer));
    }
    m_layerCount = static_cast<int>(m_layers.size());
}

std::string Animator::GetLayerName(int layer) const
{
    return layer >= 0 && layer < GetLayerCount() ? m_layers[layer].name : std::string();
}

// An unknown name gives -1, which Play and CrossFade take to mean every layer, so check the answer
// before passing it on.
int Animator::GetLayerIndex(std::string_view name) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// During a transition this is still the state being left; the target becomes current when the
// duration is over. An unknown layer gives a default info.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const
{
    if (layer < 0 || layer >= GetLayerCount())
        return {};
    const LayerRuntime& l = m_layers[layer];
    return l.Snapshot(l.current, l.currentTime);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const
{
    if (layer < 0 || layer >= GetLayerCount() || !m_layers[layer].inTransition)
        return {};
    const LayerRuntime& l = m_layers[layer];
    return l.Snapshot(l.target, l.targetTime);
}

bool Animator::IsInTransition(int layer) const
{
    return layer >= 0 && layer < GetLayerCount() && m_layers[layer].inTransition;
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const
{
    if (!IsInTransition(layer))
        return {};
    const LayerRuntime& l = m_layers[layer];
    // With 0.1 of 0.25 seconds elapsed the progress is 0.4. StartTransition switches at once when
    // there is no positive duration, so a running transition has one and the other branch is a
    // guard.
    const float progress = l.duration > 0 ? std::min(1.0f, l.elapsed / l.duration) : 1.0f;
    return { l.states[l.target].fullPathHash, progress, l.duration, l.anyState, l.fromCode };
}

// ---------------------------------------------------------------- parameters

const Animator::Parameter* Animator::FindParameter(std::string_view name) const
{
    // The pointer leads into m_parameters and holds until the controller is set or cleared.
    for (const Parameter& p : m_parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

const Animator::Parameter* Animator::FindParameter(int32_t nameHash) const
{
    const auto it = m_parameterByHash.find(nameHash);
    return it == m_parameterByHash.end() ? nullptr : &m_parameters[it->second];
}

namespace {
// Tells the two causes of a failed lookup apart: no such parameter, or one of another type.
void WarnParameter(const char* operation, const std::string& which, const Animator::Parameter* found,
                   AnimatorParameterType wanted)
{
    if (!found)
        Console::LogWarning(std::string("Animator.") + operation + "() - parameter " + which + " does not exist.");
    else
        Console::LogWarning(std::string("Animator.") + operation + "() - parameter " + which + " is a "
                            + AnimatorParameterTypeName(found->type) + ", not a " + AnimatorParameterTypeName(wanted) + ".");
}
} // namespace

// The check behind the accessors. The type must match exactly and nothing is converted: GetFloat
// on an Int parameter warns and answers 0.
const Animator::Parameter* Animator::Lookup(std::string_view name, AnimatorParameterType type, const char* operation) const
{
    const Parameter* p = FindParameter(name);
    if (p && p->type == type)
        return p;
    WarnParameter(operation, "\"" + std::string(name) + "\"", p, type);
    return nullptr;
}

const Animator::Parameter* Animator::Lookup(int32_t hash, AnimatorParameterType type, const char* operation) const
{
    const Parameter* p = FindParameter(hash);
    if (p && p->type == type)
        return p;
    WarnParameter(operation, "with hash " + HashText(hash), p, type);
    return nullptr;
}

// Forwards to the const overload so that the check and the warning exist once. Casting const away
// is allowed because this object is not const here.
Animator::Parameter* Animator::Lookup(std::string_view name, AnimatorParameterType type, const char* operation)
{
    return const_cast<Parameter*>(static_cast<const Animator*>(this)->Lookup(name, type, operation));
}

Animator::Parameter* Animator::Lookup(int32_t hash, AnimatorParameterType type, const char* operation)
{
    return const_cast<Parameter*>(static_cast<const Animator*>(this)->Lookup(hash, type, operation));
}

// Writes the accessors once for both kinds of key; the type of Key picks the Lookup overload.
// After a failed lookup a getter answers 0 or false and a setter changes nothing. A trigger is
// stored in boolValue like a Bool but keeps its own type, so GetBool does not read it. Once set it
// stays set until a transition uses it or ResetTrigger clears it.
#define MORROW_ANIMATOR_ACCESSORS(Key)                                                                      \
    float Animator::GetFloat(Key key) const                                                                 \
    {                                                                                                       \
        const Parameter* p = Lookup(key, AnimatorParameterType::Float, "GetFloat");                         \
        return p ? p->floatValue : 0.0f;                                                                    \
    }                                                                                                       \
    void Animator::SetFloat(Key key, float value)                                                           \
    {                                                                                                       \
        if (Parameter* p = Lookup(key, AnimatorParameterType::Float, "SetFloat"))                           \
            p->floatValue = value;                                                                          \
    }                                                                                                       \
    int32_t Animator::GetInteger(Key key) const                                                             \
    {                                                                                                       \
        const Parameter* p = Lookup(key, AnimatorParameterType::Int, "GetInteger");                         \
        return p ? p->intValue : 0;                                                                         \
    }                                                                                                       \
    void Animator::SetInteger(Key key, int32_t value)                                                       \
    {                                                                                                       \
        if (Parameter* p = Lookup(key, AnimatorParameterType::Int, "SetInteger"))                           \
            p->intValue = value;                                                                            \
    }                                                                                                       \
    bool Animator::GetBool(Key key) const                                                                   \
    {                                                                                                       \
        const Parameter* p = Lookup(key, AnimatorParameterType::Bool, "GetBool");                           \
        return p && p->boolValue;                                                                           \
    }                                                                                                       \
    void Animator::SetBool(Key key, bool value)                                                             \
    {                                                                                                       \
        if (Parameter* p = Lookup(key, AnimatorParameterType::Bool, "SetBool"))                             \
            p->boolValue = value;                                                                           \
    }                                                                                                       \
    void Animator::SetTrigger(Key key)                                                                      \
    {                                                                                                       \
        if (Parameter* p = Lookup(key, AnimatorParameterType::Trigger, "SetTrigger"))                       \
            p->boolValue = true;                                                                            \
    }                                                                                                       \
    void Animator::ResetTrigger(Key key)                                                                    \
    {                                                                                                       \
        if (Parameter* p = Lookup(key, AnimatorParameterType::Trigger, "ResetTrigger"))                     \
            p->boolValue = false;                                                                           \
    }

// The first set compares names one by one; the second finds a parameter through the hash index,
// with hashes from StringToHash.
MORROW_ANIMATOR_ACCESSORS(std::string_view)
MORROW_ANIMATOR_ACCESSORS(int32_t)
#undef MORROW_ANIMATOR_ACCESSORS

// ---------------------------------------------------------------- playing from code

bool Animator::FindState(std::string_view name, int32_t hash, int layer, int& outLayer, int& outState,
                         const char* operation) const
{
    // A negative layer searches all layers, and the first match wins: "Run" present on layers 0
    // and 1 is found on layer 0, while a full path such as "Upper.Run" reaches the other. On
    // failure the two results are left untouched.
    for (int l = 0; l < GetLayerCount(); ++l) {
        if (layer >= 0 && l != layer)
            continue;
        const auto& states = m_layers[l].states;
        for (size_t s = 0; s < states.size(); ++s)
            if (states[s].fullPathHash == hash || states[s].shortNameHash == hash) {
                outLayer = l;
                outState = static_cast<int>(s);
                return true;
            }
    }
    // The callers that have just a hash pass an empty name, and the warning then shows the hash.
    const std::string which = name.empty() ? "with hash " + HashText(hash) : "\"" + std::string(name) + "\"";
    Console::LogWarning(std::string("Animator.") + operation + "() - no state " + which
                        + (layer >= 0 ? " on layer " + std::to_string(layer) : std::string()) + ".");
    return false;
}

// Jumps at once and drops any running transition. normalizedTime 0.5 starts halfway through the
// clip. Transitions out of the new state are first tested in the next Update.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime)
{
    int l = 0, s = 0;
    if (!FindState(stateName, StringToHash(stateName), layer, l, s, "Play"))
        return;
    LayerRuntime& rt = m_layers[l];
    rt.inTransition = false;
    rt.target = -1;
    rt.current = s;
    rt.currentTime = normalizedTime;
}

// The same jump for a hash computed beforehand, which saves hashing the name at each call.
void Animator::Play(int32_t stateHash, int layer, float normalizedTime)
{
    int l = 0, s = 0;
    if (!FindState({}, stateHash, layer, l, s, "Play"))
        return;
    LayerRuntime& rt = m_layers[l];
    rt.inTransition = false;
    rt.target = -1;
    rt.current = s;
    rt.currentTime = normalizedTime;
}

// The duration is in seconds but the offset is a normalized time of the target. A duration of 0 or
// less switches at once, as Play does.
void Animator::CrossFade(std::string_view stateName, float durationSeconds, int layer, float normalizedTimeOffset)
{
    int l = 0, s = 0;
    if (FindState(stateName, StringToHash(stateName), layer, l, s, "CrossFade"))
        StartTransition(l, s, durationSeconds, normalizedTimeOffset, false, true);
}

void Animator::CrossFade(int32_t stateHash, float durationSeconds, int layer, float normalizedTimeOffset)
{
    int l = 0, s = 0;
    if (FindState({}, stateHash, layer, l, s, "CrossFade"))
        StartTransition(l, s, durationSeconds, normalizedTimeOffset, false, true);
}

// Shared by CrossFade and Update; the caller has already checked both indices. The negated test
// also sends a NaN duration to the immediate switch, so elapsed can always reach the duration of a
// transition that does start.
void Animator::StartTransition(int layer, int target, float duration, float offset, bool anyState, bool fromCode)
{
    LayerRuntime& rt = m_layers[layer];
    if (!(duration > 0)) {
        rt.inTransition = false;
        rt.target = -1;
        rt.current = target;
        rt.currentTime = offset;
        return;
    }
    // Replaces a running transition without finishing it: halfway from Idle to Run, a cross-fade
    // to Jump goes on from Idle, and Run is dropped.
    rt.inTransition = true;
    rt.target = target;
    rt.targetTime = offset;
    rt.elapsed = 0;
    rt.duration = duration;
    rt.anyState = anyState;
    rt.fromCode = fromCode;
}

// ---------------------------------------------------------------- the animation step

void Animator::SetPlayableBinding(uint64_t binding)
{
    // 0 means no graph. The clips of the last evaluation are then cleared, so they do not outlive
    // the binding. The state machine is not reset and goes on from where it stood.
    m_playableBinding = binding;
    if (binding == 0)
        m_graphClips.clear();
}

void Animator::Update(float deltaTime)
{
    // A zero, negative or non-finite step moves nothing, but the rest still runs, so a trigger set
    // during a pause can start its transition.
    if (!(deltaTime > 0) || !std::isfinite(deltaTime))
        deltaTime = 0;
    // A bound graph replaces the state machine for this step. When its output can no longer be
    // evaluated, the binding is dropped and the layers take over in the same call, so no step is
    // lost.
    if (m_playableBinding != 0) {
        if (Detail::EvaluateBoundOutput(m_playableBinding, deltaTime, m_graphClips))
            return;
        SetPlayableBinding(0);
    }
    // speed scales the clips but not the transitions, which count deltaTime itself: at speed 2 a
    // transition of 0.25 seconds still takes 0.25 seconds.
    const float rate = deltaTime * speed;
    for (int l = 0; l < GetLayerCount(); ++l) {
        LayerRuntime& rt = m_layers[l];
        auto advance = [&](int state, float& time) {
            const LayerRuntime::State& s = rt.states[state];
            // With a rate of 0.1, state speed 2 and a clip of 0.8 seconds the time grows by 0.25.
            // It is not wrapped, looping or not: 2.5 means halfway through the third pass.
            time += rate * s.speed / s.clipLength;
        };
        advance(rt.current, rt.currentTime);
        if (rt.inTransition) {
            advance(rt.target, rt.targetTime);
            rt.elapsed += deltaTime;
            // Other transitions are not tested while one runs, so just Play, CrossFade or a new
            // controller can interrupt it.
            if (rt.elapsed < rt.duration)
                continue;
            // The target keeps the time it gathered during the transition. The code then falls
            // through, so a transition out of the new state can start in this same step.
            rt.inTransition = false;
            rt.current = rt.target;
            rt.currentTime = rt.targetTime;
            rt.target = -1;
        }
        for (const LayerRuntime::Transition& t : rt.transitions) {
            // An any-state transition into the current state is skipped, or it would restart that
            // state again and again while its conditions hold.
            if (t.anyState ? t.to == rt.current : t.from != rt.current)
                continue;
            // As time is not wrapped, an exit time of 0.9 stays reached in all later passes, not
            // just near the end of each.
            if (t.hasExitTime && rt.currentTime < t.exitTime)
                continue;
            // Stays true for an empty condition list, so such a transition waits for its exit time
            // alone, or starts at once if it has none.
            bool holds = true;
            for (const LayerRuntime::Condition& c : t.conditions) {
                const Parameter& p = m_parameters[c.parameter];
                switch (c.mode) {
                case AnimatorConditionMode::True: holds = p.boolValue; break;
                case AnimatorConditionMode::False: holds = !p.boolValue; break;
                case AnimatorConditionMode::Trigger: holds = p.boolValue; break;
                case AnimatorConditionMode::Greater:
                    // An Int is compared as a double, which holds every 32-bit value exactly; a
                    // float could not tell 16777217 from 16777216.
                    holds = p.type == AnimatorParameterType::Int ? p.intValue > c.threshold : p.floatValue > c.threshold;
                    break;
                case AnimatorConditionMode::Less:
                    holds = p.type == AnimatorParameterType::Int ? p.intValue < c.threshold : p.floatValue < c.threshold;
                    break;
                // Equality works on the whole number: the threshold is cut, so 3.0 is compared as
                // 3.
                case AnimatorConditionMode::Equals: holds = p.intValue == static_cast<int32_t>(c.threshold); break;
                case AnimatorConditionMode::NotEqual: holds = p.intValue != static_cast<int32_t>(c.threshold); break;
                }
                if (!holds)
                    break;
            }
            if (!holds)
                continue;
            // Triggers are used up once every condition has held; one that waits for another
            // condition stays set. Layers share the parameters, so a trigger taken by layer 0 is
            // already cleared when layer 1 is tested in this step.
            for (const LayerRuntime::Condition& c : t.conditions)
                if (c.mode == AnimatorConditionMode::Trigger)
                    m_parameters[c.parameter].boolValue = false;
            StartTransition(l, t.to, t.duration, t.offset, t.anyState, false);
            // At most one transition starts per layer and step. Even after an immediate switch,
            // the new state's own transitions wait for the next Update.
            break;
        }
    }
}

} // namespace Platform
