/*
 * Fires the events attached to animator states as playback passes their normalized times. LoadData
 * parses the asset's texts, indexes the states by hash, flattens their events into parallel tables
 * and points variable fields at one shared set. On each late update Tick compares every layer's
 * sample with the one kept in its track, turns the difference into time windows, and FireWindow
 * fires what lies inside or puts it on the delay list, which is worked off last. Handlers and
 * events may reload data, destroy the animator or run a nested step, so a generation number, a
 * callout counter and a store of retired tables keep the running step valid.
 */
#include "framework/animation/AnimatorEventEmitter.h"

#include "framework/animation/PlayableAnimation.h"
#include "framework/animation/act/ActEvent.h"
#include "framework/animation/AnimatorEventKinds.h"

#include "framework/data/JsonUtil.h"
#include "framework/diagnostics/Log.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"
#include "platform/bundle/Assets.h"

#include <algorithm>
#include <cmath>
#include <typeindex>

namespace Basalt {

namespace {

// Windows are half-open, so an end just above 1 takes in an event at exactly 1. Being above 1, it
// also tells FireWindow to schedule the events that lie past the end of the state.
constexpr float WINDOW_END = 1.00001f;

// ---------------------------------------------------------------- variable fields by reflection

// How to read and replace one kind of variable field through its address.
struct FieldBinder {
    std::shared_ptr<NamedVariable> (*get)(void* field);
    // The cast behind this is unchecked: the variable must be of the field's kind. BindObject sees
    // to that by looking up the shared variable with the held one's own type.
    void (*set)(void* field, const std::shared_ptr<NamedVariable>& variable);
};

// The lambdas capture nothing, so they convert to plain function pointers with Kind fixed at
// compile time; the void pointer must address a shared_ptr of exactly that Kind.
template <class Kind>
FieldBinder BinderOf()
{
    return {
        [](void* field) -> std::shared_ptr<NamedVariable> { return *static_cast<std::shared_ptr<Kind>*>(field); },
        [](void* field, const std::shared_ptr<NamedVariable>& variable) {
            *static_cast<std::shared_ptr<Kind>*>(field) = std::static_pointer_cast<Kind>(variable);
        },
    };
}

const std::unordered_map<std::type_index, FieldBinder>& Binders()
{
    // Allocated once and not freed, so the FieldBinder addresses kept in the field cache hold
    // until the process ends. A field whose kind is absent from this table is not bound.
    static const auto* s_binders = new std::unordered_map<std::type_index, FieldBinder> {
        { typeid(std::shared_ptr<NamedVariable>), BinderOf<NamedVariable>() },
        { typeid(std::shared_ptr<VarBool>), BinderOf<VarBool>() },
        { typeid(std::shared_ptr<VarInt>), BinderOf<VarInt>() },
        { typeid(std::shared_ptr<VarFloat>), BinderOf<VarFloat>() },
        { typeid(std::shared_ptr<VarString>), BinderOf<VarString>() },
        { typeid(std::shared_ptr<VarVector2>), BinderOf<VarVector2>() },
        { typeid(std::shared_ptr<VarVector3>), BinderOf<VarVector3>() },
        { typeid(std::shared_ptr<VarQuaternion>), BinderOf<VarQuaternion>() },
        { typeid(std::shared_ptr<VarColor>), BinderOf<VarColor>() },
        { typeid(std::shared_ptr<VarRect>), BinderOf<VarRect>() },
        { typeid(std::shared_ptr<VarMaterial>), BinderOf<VarMaterial>() },
        { typeid(std::shared_ptr<VarTexture>), BinderOf<VarTexture>() },
        { typeid(std::shared_ptr<VarObject>), BinderOf<VarObject>() },
        { typeid(std::shared_ptr<VarSceneObject>), BinderOf<VarSceneObject>() },
        { typeid(std::shared_ptr<VarSceneObjects>), BinderOf<VarSceneObjects>() },
    };
    return *s_binders;
}

// A type's variable fields, by name: the registry answers the field itself on every use, so an
// entry stays right when a game module's types are unregistered and registered again.
struct VariableField {
    std::string name;
    bool owner = false; // VarOwnerDefault
    // Points into the Binders table; null for an owner field, whose binder BindObject picks
    // itself.
    const FieldBinder* binder = nullptr;
};

// The class-wide cache from a type (by registered name) to its variable fields.
std::unordered_map<std::string, std::vector<VariableField>>& VariableFieldsLookup()
{
    static auto* s_lookup = new std::unordered_map<std::string, std::vector<VariableField>>();
    return *s_lookup;
}

// Scans a type's fields on first use and answers from the cache afterwards, also when the result
// is empty. The returned reference survives later insertions, since an unordered_map does not move
// its elements when it grows.
const std::vector<VariableField>& VariableFieldsOf(const Platform::TypeInfo& type)
{
    auto& lookup = VariableFieldsLookup();
    if (const auto it = lookup.find(type.name); it != lookup.end())
        return it->second;
    std::vector<VariableField> fields;
    for (const Platform::FieldInfo* field : type.AllFields()) {
        if (!field->address)
            continue;
        // An owner is not a variable itself but contains one, so it is recorded with a flag in
        // place of a binder.
        if (field->type == std::type_index(typeid(VarOwnerDefault))) {
            fields.push_back({ field->name, true, nullptr });
        } else if (const auto b = Binders().find(field->type); b != Binders().end()) {
            fields.push_back({ field->name, false, &b->second });
        }
    }
    return lookup.emplace(type.name, std::move(fields)).first->second;
}

// Rounds toward zero: 2.75 gives 2, leaving the fraction 0.75 to the caller, and -0.25 gives 0,
// leaving -0.25.
int32_t WholePart(float normalizedTime)
{
    return static_cast<int32_t>(std::trunc(normalizedTime));
}

} // namespace

// ---------------------------------------------------------------- life

AnimatorEventEmitter::AnimatorEventEmitter() = default;

AnimatorEventEmitter::~AnimatorEventEmitter()
{
    // Keeps the shared current pointer from outliving the emitter it names.
    if (current == this)
        current = nullptr;
}

void AnimatorEventEmitter::OnCreate()
{
    m_animator = GetComponent<Platform::Animator>();
    // The handle was just replaced, so the cached raw pointer must be looked up again at the next
    // step.
    ForgetAnimator();
    if (preloadAllTemplates)
        LoadData(false);
}

void AnimatorEventEmitter::OnLateUpdate()
{
    Tick(Platform::Time::DeltaTime());
}

void AnimatorEventEmitter::OnDestroy()
{
    dataSource.Reset();
    m_animator.Reset();
    ForgetAnimator();
    m_states.Clear();
    m_variables.reset();
    // Moved out first: an event's Destroy may reach back into the emitter.
    KeepFiringName();
    // With the map moved away, DropLookup still empties the event tables and starts a new
    // generation, so a lookup made from inside an event's Destroy finds nothing.
    auto dict = std::move(m_dataDict);
    DropLookup();
    for (auto& [key, entry] : dict)
        if (entry.state)
            entry.state->Clear();
    m_delayList.clear();
    if (current == this)
        current = nullptr;
}

// ---------------------------------------------------------------- loading

bool AnimatorEventEmitter::LoadData(bool force)
{
    // The answer is true only when data was loaded by this call. False covers a missing source,
    // states that do not parse, and an unforced call while states are already present.
    AnimatorEventAsset* source = dataSource.Get();
    KeepFiringName();
    if (!source) {
        m_states.Clear();
        if (m_variables)
            m_variables->Clear();
        DropLookup();
        return false;
    }
    // Makes the unforced call cheap to repeat, which lets both LoadTemplates functions start with
    // it.
    if (m_states.Count() > 0 && !force)
        return false;
    JsonUtil::Init();
    std::optional<AnimatorStates> states = AnimatorStates::FromJson(source->stateJson);
    if (!states) {
        Log::AnimatorEvent().Error("Failed to Load AnimatorStates on {0}.", source->Name());
        m_states.Clear();
        DropLookup();
        return false;
    }
    m_states = std::move(*states);
    std::optional<Variables> variables = Variables::FromJson(source->variableJson);
    // Unreadable variables do not fail the load: the states are kept with an empty set, and
    // variable fields then keep their own values.
    m_variables = std::make_shared<Variables>(variables ? std::move(*variables) : Variables {});

    if (preloadAllTemplates) {
        // Restored, not cleared: a forced reload may come from inside the per-frame step.
        AnimatorEventEmitter* outer = current;
        current = this;
        m_states.Preload();
        current = outer;
    }

    // The extension adds to the main data without overriding it. Its states go behind the main
    // ones, so on equal hashes the main state wins below, and its variables are taken only where
    // the main set has none of that name and kind.
    if (AnimatorEventAsset* extension = extensionData.Get()) {
        if (std::optional<AnimatorStates> extra = AnimatorStates::FromJson(extension->stateJson)) {
            for (auto& state : extra->states)
                m_states.Add(std::move(state));
            if (std::optional<Variables> extraVariables = Variables::FromJson(extension->variableJson))
                for (auto& variable : extraVariables->variables) {
                    if (!variable)
                        continue;
                    // typeid on a reference to a polymorphic object gives its real kind, not
                    // NamedVariable.
                    const NamedVariable& v = *variable;
                    if (!m_variables->GetVariable(variable->name, typeid(v)))
                        m_variables->variables.push_back(std::move(variable));
                }
        }
    }

    // Until here the old lookup still held the previous states. Inside a step it is set aside
    // rather than freed, because FireWindow may be holding raw pointers into it.
    DropLookup();
    for (const auto& state : m_states.states) {
        if (!state)
            continue;
        // emplace keeps the first state of a hash. A later one is reported and stays in m_states,
        // but playback cannot reach it through the lookup.
        const auto [it, added] = m_dataDict.emplace(state->stateNameHash, IndexedState { state, {} });
        if (!added)
            Log::AnimatorEvent().Error("{0} - {1}({2}) and {3}({4}) has same hash!", GetGameObject().Name(), state->name,
                state->index, it->second.state->name, it->second.state->index);
    }

    // Comes before the binding, so that an event field using the variable "Owner" finds it in the
    // shared set.
    AddGlobalVariables();
    BindVariableFields();
    // Counted first so that the two tables are allocated once. Entries hold no null state, as
    // those were skipped above.
    size_t total = 0;
    for (auto& [key, entry] : m_dataDict)
        if (entry.state->events)
            total += entry.state->events->size();
    m_eventTimes.reserve(total);
    m_eventList.reserve(total);
    for (auto& [key, entry] : m_dataDict) {
        // Tells a state without a list from one with an empty list: Find treats the first as
        // missing, while the second can still be entered and reported.
        entry.hasEvents = entry.state->events.has_value();
        // Each state's events form one run in the tables: with lists of 3 and 2 events, the runs
        // are first 0, count 3 and first 3, count 2.
        entry.first = static_cast<uint32_t>(m_eventTimes.size());
        if (entry.hasEvents)
            for (const auto& evt : *entry.state->events) {
                // A null event keeps its place with time 0, so that index i in the run matches
                // index i in the state's own list, as FireWindow expects.
                m_eventTimes.push_back(evt ? evt->normalizedTime : 0.0f);
                m_eventList.push_back(evt);
            }
        entry.count = static_cast<uint32_t>(m_eventTimes.size()) - entry.first;
    }
    // Must follow the filling: it takes the tables' final addresses and makes the tracks' cached
    // lookups stale.
    TableChanged();
    return true;
}

void AnimatorEventEmitter::AddGlobalVariables()
{
    if (!m_variables)
        m_variables = std::make_shared<Variables>();
    // Data that brings its own "Owner" keeps it, and repeated calls add nothing.
    if (m_variables->GetVariable("Owner"))
        return;
    auto owner = std::make_shared<VarSceneObject>("Owner");
    owner->useVariable = true;
    owner->value = &GetGameObject();
    m_variables->variables.push_back(std::move(owner));
}

void AnimatorEventEmitter::BindVariableFields()
{
    for (const auto& state : m_states.states) {
        if (!state || !state->events)
            continue;
        for (const auto& evt : *state->events)
            if (evt)
                BindObject(*evt);
    }
}

// Replaces the object's variable fields by the shared variables of the same name, so two events
// that use "shake" hold one object and see the same value. An object of an unregistered type is
// left as it is.
void AnimatorEventEmitter::BindObject(Platform::Object& object)
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(object);
    if (!type || !m_variables)
        return;
    auto bind = [this](const FieldBinder& binder, void* address) {
        std::shared_ptr<NamedVariable> held = binder.get(address);
        // A field that is empty or carries its own literal value stays unbound.
        if (!held || !held->useVariable)
            return;
        const NamedVariable& h = *held;
        // Without a shared variable of that name and kind the field keeps the one it was read
        // with.
        if (std::shared_ptr<NamedVariable> shared = m_variables->GetVariable(held->name, typeid(h)))
            binder.set(address, shared);
    };
    for (const VariableField& f : VariableFieldsOf(*type)) {
        const Platform::FieldInfo* field = type->FindField(f.name);
        if (!field || !field->address)
            continue;
        void* address = field->address(object);
        if (f.owner) {
            // The owner's own variable field: its scene-object list.
            auto& owner = *static_cast<VarOwnerDefault*>(address);
            bind(Binders().at(typeid(std::shared_ptr<VarSceneObjects>)), &owner.sceneObject);
        } else {
            bind(*f.binder, address);
        }
    }
}

void AnimatorEventEmitter::SaveData()
{
    AnimatorEventAsset* source = dataSource.Get();
    if (!source)
        return;
    // "Owner" points at the live scene object, so it is taken out before the variables are written
    // and put back at the end.
    if (m_variables) {
        auto& list = m_variables->variables;
        const auto owner = std::find_if(list.begin(), list.end(), [](const auto& v) { return v && v->name == "Owner"; });
        if (owner != list.end())
            list.erase(owner);
    }
    for (const auto& state : m_states.states)
        if (state && state->events)
            std::stable_sort(state->events->begin(), state->events->end(), [](const auto& a, const auto& b) {
                return (a ? a->normalizedTime : 0) < (b ? b->normalizedTime : 0);
            });
    source->stateJson = m_states.ToJson();
    source->variableJson = m_variables ? m_variables->ToJson() : Variables {}.ToJson();
    AddGlobalVariables();
}

// Preloads the states whose name is listed, whatever their index; a null list means every state
// that has events.
void AnimatorEventEmitter::LoadTemplates(const std::vector<std::string>* stateNames)
{
    LoadData(false);
    if (m_states.Count() == 0) {
        Log::AnimatorEvent().Error("event data is null!");
        return;
    }
    // Set so that code run by Preload can tell which emitter it works for. The previous value is
    // put back because this may run inside another emitter's step.
    AnimatorEventEmitter* outer = current;
    current = this;
    // Walks by index and holds its own reference, because Preload runs event code that may change
    // the state list or drop the state.
    for (size_t i = 0; i < m_states.states.size(); ++i) {
        std::shared_ptr<AnimatorState> state = m_states.states[i];
        if (!state)
            continue;
        if (!state->events) {
            Log::AnimatorEvent().Error("LoadTemplates - event load failed. ({0})", state->name);
            continue;
        }
        if (!stateNames || std::find(stateNames->begin(), stateNames->end(), state->name) != stateNames->end())
            state->Preload();
    }
    current = outer;
}

void AnimatorEventEmitter::LoadTemplates(std::string_view stateName, int32_t stateIndex)
{
    LoadData(false);
    if (m_states.Count() == 0) {
        Log::AnimatorEvent().Error("event data is null!");
        return;
    }
    AnimatorEventEmitter* outer = current;
    current = this;
    for (size_t i = 0; i < m_states.states.size(); ++i) {
        std::shared_ptr<AnimatorState> state = m_states.states[i];
        if (!state)
            continue;
        if (!state->events) {
            Log::AnimatorEvent().Error("LoadTemplates - event load failed. ({0})", state->name);
            continue;
        }
        // Name and index must both match, so this loads one variant where the other overload loads
        // them all.
        if (state->name == stateName && state->index == stateIndex)
            state->Preload();
    }
    current = outer;
}

// ---------------------------------------------------------------- variants and delays

float AnimatorEventEmitter::GetDetectRange(std::string_view stateName, int32_t stateIndex) const
{
    // Answers the range of the first enabled hit event in a state matching both name and index.
    // Disabled hit events are passed over, and 0 means none was found.
    for (const auto& state : m_states.states) {
        if (!state)
            continue;
        if (!state->events) {
            Log::AnimatorEvent().Error("LoadTemplates - event load failed. ({0})", state->name);
            continue;
        }
        if (state->name != stateName || state->index != stateIndex)
            continue;
        for (const auto& evt : *state->events)
            if (const auto* hit = dynamic_cast<const HitDetectEvent*>(evt.get()); hit && hit->isEnable)
                return hit->GetRange();
    }
    return 0;
}

void AnimatorEventEmitter::SetStateIndex(std::string_view stateName, int32_t index)
{
    // Choices are stored under the hash of the short name, so one choice applies to that name on
    // all layers.
    const int32_t h = Platform::Animator::StringToHash(stateName);
    // Ignored while layer 0 is playing this very state: a change of variant would make the next
    // window look up a different event list halfway through.
    if (Platform::Animator* animator = m_animator.Get())
        if (animator->GetLayerCount() > 0 && animator->GetCurrentAnimatorStateInfo(0).shortNameHash == h)
            return;
    m_indexMap[h] = index;
    // Until a variant is first chosen, UseVariantOf can skip the map lookup.
    m_anyVariant = true;
}

bool AnimatorEventEmitter::HasDelayEvent(std::string_view stateName, int32_t& stateIndex) const
{
    // Reports the first pending item of that name; stateIndex is left untouched when there is
    // none.
    for (const DelayItem& item : m_delayList)
        if (item.state && item.state->name == stateName) {
            stateIndex = item.state->index;
            return true;
        }
    return false;
}

// Selects the index that FireWindow and StopEvents combine with the path hash to find a state. It
// must therefore be called before them, with the short hash of the state they are about to handle;
// an unlisted name gives variant 0.
void AnimatorEventEmitter::UseVariantOf(int32_t shortNameHash)
{
    if (!m_anyVariant) {
        m_firingIndex = 0;
        return;
    }
    const auto it = m_indexMap.find(shortNameHash);
    m_firingIndex = it == m_indexMap.end() ? 0 : it->second;
}

void AnimatorEventEmitter::KeepFiringName()
{
    // The firing name may point straight into a state. Copying the text into the emitter's own
    // string first lets that state be freed; a null pointer, meaning no state is being named,
    // stays null.
    if (m_firingName && m_firingName != &m_firingStateName) {
        m_firingStateName = *m_firingName;
        m_firingName = &m_firingStateName;
    }
}

void AnimatorEventEmitter::ReportExit()
{
    // Without a firing name there is no state to leave, so nothing is reported.
    if (m_handler && m_firingName) {
        // A copy: the handler may change what the emitter holds.
        const std::string name = *m_firingName;
        ++m_callouts;
        m_handler->OnStateExit(name);
    }
}

// ---------------------------------------------------------------- the per-frame step

Platform::Animator* AnimatorEventEmitter::LiveAnimator()
{
    const uint64_t destroyed = Platform::Object::DestroyedCount();
    // The cached pointer can only go stale when some object is destroyed, so the handle is asked
    // again only after the process-wide count has moved.
    if (destroyed != m_destroyedSeen) {
        m_animatorSeen = m_animator.Get();
        m_destroyedSeen = destroyed;
    }
    return m_animatorSeen;
}

void AnimatorEventEmitter::ForgetAnimator()
{
    m_animatorSeen = nullptr;
    // The largest count serves as a mark that differs from a real one, which forces the next
    // LiveAnimator to ask the handle.
    m_destroyedSeen = ~uint64_t { 0 };
}

void AnimatorEventEmitter::GrowTracks(size_t layers)
{
    // The inline tracks past the count were never used: they are still as constructed.
    if (layers > INLINE_LAYERS) {
        auto grown = std::make_unique<LayerTrack[]>(layers);
        // Copied before the assignment below, which frees the previous heap array that m_tracks
        // may still point to. References to tracks taken earlier are invalid from then on.
        std::copy(m_tracks, m_tracks + m_trackCount, grown.get());
        m_heapTracks = std::move(grown);
        m_tracks = m_heapTracks.get();
    }
    m_trackCount = static_cast<uint32_t>(layers);
}

void AnimatorEventEmitter::DropLookup()
{
    if (m_stepDepth > 0) {
        // The step may still be reading it (a handler or a Start reloads): kept until it ends.
        m_retired.push_back({ std::move(m_dataDict), std::move(m_eventTimes), std::move(m_eventList) });
    }
    // A moved-from container has no specified content, so all three are cleared in either case.
    m_dataDict.clear();
    m_eventTimes.clear();
    m_eventList.clear();
    TableChanged();
}

void AnimatorEventEmitter::TableChanged()
{
    // FireWindow reads through these raw pointers, which must be taken again whenever the vectors
    // are refilled, moved or emptied.
    m_times = m_eventTimes.data();
    m_events = m_eventList.data();
    // Every cached lookup is stale.
    if (++m_generation == 0)
        m_generation = 1;
}

// Looks a state up through the firing layer's own two-slot cache. Two slots let the current state
// and the transition's target alternate without reaching the hash map. The reference points into
// the track, so callers copy what they need before calling out.
const AnimatorEventEmitter::CachedLookup& AnimatorEventEmitter::Find(int32_t key)
{
    LayerTrack& track = Track(static_cast<size_t>(m_firingLayer));
    // A track filled under an older generation may hold pointers into dropped data, so both its
    // slots are emptied first.
    if (track.generation == m_generation) {
        for (uint8_t i = 0; i < 2; ++i)
            if (track.lookups[i].filled && track.lookups[i].key == key) {
                track.newest = i;
                return track.lookups[i];
            }
    } else {
        track.generation = m_generation;
        track.lookups[0].filled = track.lookups[1].filled = false;
    }
    // Replaces the slot not used last: after A, then B, a lookup of C evicts A.
    const uint8_t slot = track.newest ^ 1;
    CachedLookup& c = track.lookups[slot];
    // A miss is cached as well, with a null state, so a state without events costs the map lookup
    // once and not on every frame.
    c = { nullptr, key, 0, 0, true };
    // The entry's state and events stay put until the lookup is rebuilt or dropped, which changes
    // the generation.
    if (const auto found = m_dataDict.find(key); found != m_dataDict.end() && found->second.hasEvents)
        c = { found->second.state.get(), key, found->second.first, found->second.count, true };
    track.newest = slot;
    return c;
}

void AnimatorEventEmitter::Tick(float deltaTime)
{
    // Without an animator the whole step is skipped, the delay list included: its items wait
    // without losing time.
    Platform::Animator* animator = LiveAnimator();
    if (!animator)
        return;
    AnimatorEventEmitter* outer = current;
    current = this;
    // Events can run a nested step. While the depth is above 0, DropLookup retires tables instead
    // of freeing them.
    ++m_stepDepth;
    const size_t layers = static_cast<size_t>(animator->GetLayerCount());
    if (m_trackCount < layers)
        GrowTracks(layers);
    // A handler or an event may destroy the animator or change its controller: after any call
    // out of the emitter, read both again.
    size_t layerCount = layers;
    uint32_t seen = m_callouts;
    auto refresh = [&] {
        // No callout since the last look means that neither the animator nor its layer count needs
        // reading again.
        if (m_callouts == seen)
            return animator != nullptr;
        seen = m_callouts;
        animator = LiveAnimator();
        layerCount = animator ? static_cast<size_t>(animator->GetLayerCount()) : 0;
        return animator != nullptr;
    };
    // Bounded by the count the tracks were sized for: layers that appear during the step wait for
    // the next one, and layers that vanish end the loop.
    for (size_t layer = 0; layer < layers; ++layer) {
        if (!refresh() || layerCount <= layer)
            break;
        m_firingLayer = static_cast<int32_t>(layer);
        // Goes before ProcessNext, which reads the sample stored here as the state being left.
        ProcessCurrent(*animator, static_cast<int>(layer));
        if (refresh() && animator->IsInTransition(static_cast<int>(layer)))
            ProcessNext(*animator, static_cast<int>(layer));
    }
    // Runs after the layers, so an item scheduled in this frame is already charged this frame's
    // time: 0.05 s with a step of 0.016 s leaves 0.034 s.
    RunDelayPass(deltaTime);
    // Only the outermost step may free retired tables, since an outer FireWindow can still be
    // reading them.
    if (--m_stepDepth == 0 && !m_retired.empty()) {
        // The firing name may name a state that goes with them.
        KeepFiringName();
        m_retired.clear();
    }
    current = outer;
}

// Tracks are indexed afresh after every call that may call out: a Start may run a step that
// grows them.
void AnimatorEventEmitter::ProcessCurrent(Platform::Animator& animator, int layer)
{
    const size_t l = static_cast<size_t>(layer);
    const Platform::AnimatorStateInfo cur = animator.GetCurrentAnimatorStateInfo(layer);
    // A copy, because the windows below may call out and the tracks may move.
    const Platform::AnimatorStateInfo last = Track(l).last;
    // FireWindow uses this to turn normalized time past the end into seconds, so it has to belong
    // to the state whose window is fired.
    m_fireStateLength = cur.length;
    const int32_t lastLoops = WholePart(last.normalizedTime);
    const int32_t curLoops = WholePart(cur.normalizedTime);
    const float lastFrac = last.normalizedTime - static_cast<float>(lastLoops);
    const float curFrac = cur.normalizedTime - static_cast<float>(curLoops);

    if (cur.fullPathHash == last.fullPathHash) {
        UseVariantOf(cur.shortNameHash);
        if (cur.loop) {
            // Going from 0.9 to 3.2 gives 3 - 0 loops and fires the full range once. A jump back
            // by two or more loops is treated alike.
            if (curLoops - lastLoops >= 2 || curLoops - lastLoops <= -2) {
                // Several loops in one frame: every event once, not once per window.
                FireWindow(cur.fullPathHash, 0, WINDOW_END, false);
            } else if (lastLoops != curLoops) {
                // The loop wrapped: from 0.8 to 1.1 the windows are 0.8 up to the end and then 0
                // to 0.1, so events fire in playing order.
                FireWindow(cur.fullPathHash, lastFrac, WINDOW_END, false);
                FireWindow(cur.fullPathHash, 0, curFrac, false);
            } else {
                // An event exactly at curFrac is left to the next frame, whose window starts
                // there, so it fires once and not twice.
                FireWindow(cur.fullPathHash, lastFrac, curFrac, false);
            }
        } else {
            const float s = std::clamp(last.normalizedTime, 0.0f, 1.0f);
            const float t = std::clamp(cur.normalizedTime, 0.0f, 1.0f);
            // Within the first pass the window is simply the distance moved; a paused state, with
            // s equal to t, has none.
            if (lastLoops == 0 && curLoops == 0) {
                if (s != t)
                    FireWindow(cur.fullPathHash, s, t, false);
            } else if (lastLoops == 0 && curLoops >= 1) {
                // The frame that crosses the end: from 0.95 to 1.02 the window runs from 0.95
                // through 1 and schedules the events past 1. Later frames start with lastLoops at
                // 1 or more and match neither branch, so the ending is handled once.
                m_fireStateLength = last.length;
                UseVariantOf(last.shortNameHash);
                FireWindow(cur.fullPathHash, s, WINDOW_END, false);
            }
        }
    } else {
        // A one-shot state was left before it finished. Its remaining events are dropped except
        // the critical ones, which are fired or scheduled now.
        if (!last.loop && lastLoops == 0) {
            m_fireStateLength = last.length;
            UseVariantOf(last.shortNameHash);
            FireWindow(last.fullPathHash, lastFrac, WINDOW_END, true);
        }
        // Read from the track only now, since the window above may have called out.
        const FollowedTarget followed = Track(l).next;
        // The new state was already followed as a transition target: its entry was handled and its
        // events fired up to the stored time. With 0.3 stored and 0.35 now, only 0.3 to 0.35 is
        // left.
        if (followed.fullPathHash == cur.fullPathHash) {
            ClearFiringName();
            m_fireStateLength = cur.length;
            UseVariantOf(cur.shortNameHash);
            FireWindow(cur.fullPathHash, followed.normalizedTime, curFrac, false);
        } else {
            // A switch with no transition seen before it. The exit report needs the old name, so
            // it precedes the clearing, and the cleared name is what lets FireWindow report the
            // entry.
            ReportExit();
            ClearFiringName();
            m_fireStateLength = cur.length;
            // StopEvents looks up the old state, so the old state's variant has to be selected for
            // it and the new one's afterwards.
            UseVariantOf(last.shortNameHash);
            if (last.normalizedTime < 1)
                StopEvents(last.fullPathHash);
            UseVariantOf(cur.shortNameHash);
            FireWindow(cur.fullPathHash, 0, curFrac, false);
        }
        // Stored after the windows: FireWindow recognizes a newly entered state by its hash
        // differing from both the old last and the old next.
        Track(l).next = { cur.fullPathHash, cur.normalizedTime };
    }
    Track(l).last = cur;
}

void AnimatorEventEmitter::ProcessNext(Platform::Animator& animator, int layer)
{
    const size_t l = static_cast<size_t>(layer);
    const Platform::AnimatorStateInfo nxt = animator.GetNextAnimatorStateInfo(layer);
    m_fireStateLength = nxt.length;
    const FollowedTarget followed = Track(l).next;
    // The same target as before: the window continues from where the previous one stopped.
    if (followed.fullPathHash == nxt.fullPathHash) {
        UseVariantOf(nxt.shortNameHash);
        FireWindow(nxt.fullPathHash, followed.normalizedTime, nxt.normalizedTime, false);
    } else {
        // A transition counts as leaving the current state at its start, not its end. When the
        // target later becomes current, ProcessCurrent finds it in next and reports no second
        // exit.
        ReportExit();
        ClearFiringName();
        // ProcessCurrent stored this frame's current state here, so this is the state being left.
        const Platform::AnimatorStateInfo now = Track(l).last;
        UseVariantOf(now.shortNameHash);
        if (now.normalizedTime < 1)
            StopEvents(now.fullPathHash);
        UseVariantOf(nxt.shortNameHash);
        FireWindow(nxt.fullPathHash, 0, nxt.normalizedTime, false);
    }
    Track(l).next = { nxt.fullPathHash, nxt.normalizedTime };
}

// Fires the state's events with start <= time < end. An end above 1 also schedules those past 1,
// and criticalOnly passes over the rest. It relies on the caller having set the firing layer, the
// variant and the state length.
void AnimatorEventEmitter::FireWindow(int32_t fullPathHash, float start, float end, bool criticalOnly)
{
    const int32_t variant = m_firingIndex;
    const CachedLookup& found = Find(StateKey(fullPathHash, variant));
    if (!found.state)
        return;
    // Runs inside the step only: the entry, its state and the event table stay readable until the
    // step ends even when a handler or an event reloads or drops the data (DropLookup), so a
    // frame pays for no reference count unless something outlives the step (a delayed item).
    // Copied out: a Start may run a step that grows the tracks.
    AnimatorState* state = found.state;
    const size_t count = found.count;
    const uint32_t first = found.first;
    // Compared after each callout: a changed number means the tables no longer belong to this
    // state.
    const uint32_t generation = m_generation;
    bool entered = false;
    // An entry is reported when the caller cleared the firing name and the layer's track knows the
    // state neither as last nor as next.
    if (m_handler && !m_firingName) {
        const LayerTrack& track = Track(static_cast<size_t>(m_firingLayer));
        if (fullPathHash != track.last.fullPathHash && fullPathHash != track.next.fullPathHash) {
            const std::string name = state->name;
            ++m_callouts;
            m_handler->OnStateEnter(name);
            entered = true;
        }
    }
    SetFiringName(state->name);
    m_firingState = state;
    // Copied because a nested step overwrites the member.
    const float length = m_fireStateLength;
    if (variant < 1) {
        // Nothing fires in an empty window, and nothing is scheduled from one that ends by 1.
        if (!(start < end) && !(end > 1)) {
            m_firingState = nullptr;
            return;
        }
        if (m_generation != generation) {
            // The entry report reloaded or dropped the data: the held state's list is tested.
            FireRestOfList(*state, state->shared_from_this(), 0, start, end, criticalOnly, length);
            m_firingState = nullptr;
            return;
        }
        const float* times = m_times + first;
        const std::shared_ptr<AnimatorEvent>* events = m_events + first;
        for (size_t i = 0; i < count; ++i) {
            // Times come from the table, so a normalizedTime changed after loading takes effect
            // here at the next LoadData.
            const float at = times[i];
            const bool inWindow = start <= at && at < end;
            if (!inWindow && !(end > 1 && at > 1))
                continue;
            // The state's own list is what fires: game code or a Start may have cleared it or
            // taken events out or added some since the data loaded. While it keeps its length the
            // table's event is taken, which needs no reference count (an event put in the place
            // of another counts from the next LoadData).
            if (!state->events || i >= state->events->size())
                break;
            AnimatorEvent* evt = events[i].get();
            // Holds a reference when the list's length has changed, because the table then no
            // longer vouches for the event taken from the list.
            std::shared_ptr<AnimatorEvent> listed;
            if (state->events->size() != count) {
                listed = (*state->events)[i];
                evt = listed.get();
            }
            if (!evt || !evt->isEnable || (criticalOnly && !evt->critical))
                continue;
            if (!inWindow) {
                // The delay is in seconds from the end of the state: an event at 1.25 in a state
                // of 2 s waits 0.25 * 2 = 0.5 s.
                m_delayList.push_back(
                    { (at - 1) * length, state->shared_from_this(), listed ? std::move(listed) : events[i] });
                continue;
            }
            // Set again for each event, since a nested step in the previous one leaves it null.
            m_firingState = state;
            FireEvent(*evt);
            if (m_generation != generation) {
                // The data was reloaded or dropped: the rest of the held state's list is tested
                // on its events.
                FireRestOfList(*state, state->shared_from_this(), i + 1, start, end, criticalOnly, length);
                break;
            }
        }
    } else if (entered) {
        // Variants from 1 up do not use windows: on the reported entry the whole list goes to the
        // delay list and then runs on elapsed time. With an end of 0.1 and a length of 2 s, an
        // event at 0.5 waits 0.8 s; one before 0.1 gets a negative delay and is due in this step's
        // delay pass.
        for (size_t i = 0; state->events && i < state->events->size(); ++i) {
            AnimatorEvent* evt = (*state->events)[i].get();
            if (!evt || !evt->isEnable || (criticalOnly && !evt->critical))
                continue;
            m_delayList.push_back(
                { (evt->normalizedTime - end) * length, state->shared_from_this(), (*state->events)[i] });
        }
    }
    m_firingState = nullptr;
}

// Finishes a window after the data was replaced under it. It reads the held state's own list and
// the events' own times instead of the tables, and hold is the reference that scheduled items
// keep.
void AnimatorEventEmitter::FireRestOfList(AnimatorState& state, const std::shared_ptr<AnimatorState>& hold, size_t from,
                                          float start, float end, bool criticalOnly, float length)
{
    for (size_t j = from; state.events && j < state.events->size(); ++j) {
        // A counted copy: the event may be taken out of the list while its own Start runs.
        const std::shared_ptr<AnimatorEvent> rest = (*state.events)[j];
        if (!rest || !rest->isEnable || (criticalOnly && !rest->critical))
            continue;
        if (start <= rest->normalizedTime && rest->normalizedTime < end) {
            m_firingState = &state;
            FireEvent(*rest);
        } else if (end > 1 && rest->normalizedTime > 1) {
            m_delayList.push_back({ (rest->normalizedTime - 1) * length, hold, rest });
        }
    }
}

void AnimatorEventEmitter::FireEvent(AnimatorEvent& evt)
{
    // Raised before the condition is tested, so Tick reads the animator again even if the event
    // does not start; that costs one extra look.
    ++m_callouts;
    // Tested at the moment of firing, so a delayed event is judged by the animator's values when
    // it is due.
    if (!evt.condition.conditions.empty() && !evt.condition.Test(LiveAnimator()))
        return;
    if (evt.owner.ownerOption == OwnerDefaultOption::SpecifySceneObject) {
        // The reference keeps the list alive while a Start rebinds or clears the owner. With no
        // list nothing fires; there is no fallback to the emitter's own object.
        const std::shared_ptr<VarSceneObjects> list = evt.owner.sceneObject;
        if (!list)
            return;
        for (int i = 0; i < list->Count(); ++i) {
            Platform::GameObject* target = list->At(i);
            if (!target)
                continue;
            // The veto belongs to the target: its own emitter's handler is asked, not this one's,
            // and a refusal skips that target alone. A target without an emitter or handler is not
            // asked.
            if (auto* other = target->GetComponent<AnimatorEventEmitter>())
                if (other->m_handler && !other->m_handler->OnEventStart(evt))
                    continue;
            evt.Start(target);
        }
        return;
    }
    if (!m_handler || m_handler->OnEventStart(evt))
        evt.Start(&GetGameObject());
}

// Uses the variant in m_firingIndex, so UseVariantOf must have been called for the state being
// left.
void AnimatorEventEmitter::StopEvents(int32_t fullPathHash)
{
    // Inside the step only, like FireWindow: the state stays alive until it ends.
    AnimatorState* state = Find(StateKey(fullPathHash, m_firingIndex)).state;
    if (!state)
        return;
    for (size_t i = 0; state->events && i < state->events->size(); ++i) {
        const std::shared_ptr<AnimatorEvent>& slot = (*state->events)[i];
        // Whether the event has started is not tracked, so Stop can reach one whose time had not
        // come yet.
        if (slot && slot->isEnable && slot->stopByAnimator) {
            // Stop may change the list and with it the slot, so the event is held by a separate
            // reference.
            const std::shared_ptr<AnimatorEvent> hold = slot;
            ++m_callouts;
            hold->Stop();
        }
    }
}

void AnimatorEventEmitter::RunDelayPass(float deltaTime)
{
    // By index, taking each due item out before it fires: a Start may clear the list, add to
    // it or reload the data, and the item keeps its state and event alive meanwhile.
    for (size_t i = 0; i < m_delayList.size();) {
        DelayItem& item = m_delayList[i];
        // An item with 0.02 s left and steps of 0.016 s keeps 0.004 s after the first and fires in
        // the second.
        item.time -= deltaTime;
        if (item.time > 0) {
            ++i;
            continue;
        }
        // item refers into the vector and is invalid after the erase. The index stays put, because
        // the next item has moved into this place.
        DelayItem due = std::move(item);
        m_delayList.erase(m_delayList.begin() + static_cast<std::ptrdiff_t>(i));
        if (!due.state || !due.evt)
            continue;
        m_firingState = due.state.get();
        SetFiringName(due.state->name);
        // Gives the event the variant it was scheduled under, which may differ from the one chosen
        // by now.
        m_firingIndex = due.state->index;
        FireEvent(*due.evt);
        m_firingState = nullptr;
        m_firingIndex = 0;
        // The name belonged to due.state, which may be freed when due goes out of scope, so the
        // pointer moves to the emitter's own string.
        m_firingStateName.clear();
        m_firingName = &m_firingStateName;
    }
}

// ---------------------------------------------------------------- registration

void RegisterAnimationTypes()
{
    Act::RegisterActTypes();
    RegisterPlayableAnimationTypes();
    // The base and its fields are registered before RegisterAnimatorEventKinds adds kinds that
    // build on them.
    Platform::TypeRegistry::Register<AnimatorEvent>(AnimatorEvent::TYPE_NAME)
        .Field("owner", &AnimatorEvent::owner)
        .Field("normalizedTime", &AnimatorEvent::normalizedTime)
        .Field("critical", &AnimatorEvent::critical)
        .Field("isEnable", &AnimatorEvent::isEnable)
        .Field("stopByAnimator", &AnimatorEvent::stopByAnimator)
        .Field("condition", &AnimatorEvent::condition);
    Platform::TypeRegistry::Register<AnimatorEventEmitter, Platform::Component>(AnimatorEventEmitter::TYPE_NAME)
        .Field("preloadAllTemplates", &AnimatorEventEmitter::preloadAllTemplates)
        .Field("usePool", &AnimatorEventEmitter::usePool)
        .Field("preloadAmount", &AnimatorEventEmitter::preloadAmount);
    RegisterAnimatorEventKinds();
    Platform::RegisterAssetType(std::string(AnimatorEventAsset::TYPE_NAME),
        [](const std::string& name, std::string bytes, std::string* error) -> std::shared_ptr<Platform::Object> {
            // On bad bytes the result is null and error carries the reason from Parse.
            return AnimatorEventAsset::Parse(name, bytes, error);
        });
}

} // namespace Basalt
