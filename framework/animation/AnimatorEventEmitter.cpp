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

constexpr float WINDOW_END = 1.00001f;

// ---------------------------------------------------------------- variable fields by reflection

// How to read and replace one kind of variable field through its address.
struct FieldBinder {
    std::shared_ptr<NamedVariable> (*get)(void* field);
    void (*set)(void* field, const std::shared_ptr<NamedVariable>& variable);
};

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
    const FieldBinder* binder = nullptr;
};

// The class-wide cache from a type (by registered name) to its variable fields.
std::unordered_map<std::string, std::vector<VariableField>>& VariableFieldsLookup()
{
    static auto* s_lookup = new std::unordered_map<std::string, std::vector<VariableField>>();
    return *s_lookup;
}

const std::vector<VariableField>& VariableFieldsOf(const Platform::TypeInfo& type)
{
    auto& lookup = VariableFieldsLookup();
    if (const auto it = lookup.find(type.name); it != lookup.end())
        return it->second;
    std::vector<VariableField> fields;
    for (const Platform::FieldInfo* field : type.AllFields()) {
        if (!field->address)
            continue;
        if (field->type == std::type_index(typeid(VarOwnerDefault))) {
            fields.push_back({ field->name, true, nullptr });
        } else if (const auto b = Binders().find(field->type); b != Binders().end()) {
            fields.push_back({ field->name, false, &b->second });
        }
    }
    return lookup.emplace(type.name, std::move(fields)).first->second;
}

int32_t WholePart(float normalizedTime)
{
    return static_cast<int32_t>(std::trunc(normalizedTime));
}

} // namespace

// ---------------------------------------------------------------- life

AnimatorEventEmitter::AnimatorEventEmitter()
    : m_lastLayerState(1)
    , m_nextLayerState(1)
{
}

AnimatorEventEmitter::~AnimatorEventEmitter()
{
    if (current == this)
        current = nullptr;
}

void AnimatorEventEmitter::OnCreate()
{
    m_animator = GetComponent<Platform::Animator>();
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
    m_states.Clear();
    m_variables.reset();
    // Moved out first: an event's Destroy may reach back into the emitter.
    KeepFiringName();
    auto dict = std::move(m_dataDict);
    m_dataDict.clear();
    ++m_generation;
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
    AnimatorEventAsset* source = dataSource.Get();
    KeepFiringName();
    if (!source) {
        m_states.Clear();
        if (m_variables)
            m_variables->Clear();
        m_dataDict.clear();
        ++m_generation;
        return false;
    }
    if (m_states.Count() > 0 && !force)
        return false;
    JsonUtil::Init();
    std::optional<AnimatorStates> states = AnimatorStates::FromJson(source->stateJson);
    if (!states) {
        Log::AnimatorEvent().Error("Failed to Load AnimatorStates on {0}.", source->Name());
        m_states.Clear();
        m_dataDict.clear();
        ++m_generation;
        return false;
    }
    m_states = std::move(*states);
    std::optional<Variables> variables = Variables::FromJson(source->variableJson);
    m_variables = std::make_shared<Variables>(variables ? std::move(*variables) : Variables {});

    if (preloadAllTemplates) {
        // Restored, not cleared: a forced reload may come from inside the per-frame step.
        AnimatorEventEmitter* outer = current;
        current = this;
        m_states.Preload();
        current = outer;
    }

    if (AnimatorEventAsset* extension = extensionData.Get()) {
        if (std::optional<AnimatorStates> extra = AnimatorStates::FromJson(extension->stateJson)) {
            for (auto& state : extra->states)
                m_states.Add(std::move(state));
            if (std::optional<Variables> extraVariables = Variables::FromJson(extension->variableJson))
                for (auto& variable : extraVariables->variables) {
                    if (!variable)
                        continue;
                    const NamedVariable& v = *variable;
                    if (!m_variables->GetVariable(variable->name, typeid(v)))
                        m_variables->variables.push_back(std::move(variable));
                }
        }
    }

    m_dataDict.clear();
    ++m_generation;
    for (const auto& state : m_states.states) {
        if (!state)
            continue;
        const auto [it, added] = m_dataDict.emplace(state->stateNameHash, IndexedState { state, {} });
        if (!added)
            Log::AnimatorEvent().Error("{0} - {1}({2}) and {3}({4}) has same hash!", GetGameObject().Name(), state->name,
                state->index, it->second.state->name, it->second.state->index);
    }

    AddGlobalVariables();
    BindVariableFields();
    for (auto& [key, entry] : m_dataDict) {
        entry.hasEvents = entry.state->events.has_value();
        if (entry.hasEvents)
            for (const auto& evt : *entry.state->events)
                entry.times.push_back(evt ? evt->normalizedTime : 0.0f);
    }
    return true;
}

void AnimatorEventEmitter::AddGlobalVariables()
{
    if (!m_variables)
        m_variables = std::make_shared<Variables>();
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

void AnimatorEventEmitter::BindObject(Platform::Object& object)
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(object);
    if (!type || !m_variables)
        return;
    auto bind = [this](const FieldBinder& binder, void* address) {
        std::shared_ptr<NamedVariable> held = binder.get(address);
        if (!held || !held->useVariable)
            return;
        const NamedVariable& h = *held;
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

void AnimatorEventEmitter::LoadTemplates(const std::vector<std::string>* stateNames)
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
        if (state->name == stateName && state->index == stateIndex)
            state->Preload();
    }
    current = outer;
}

// ---------------------------------------------------------------- variants and delays

float AnimatorEventEmitter::GetDetectRange(std::string_view stateName, int32_t stateIndex) const
{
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
    const int32_t h = Platform::Animator::StringToHash(stateName);
    if (Platform::Animator* animator = m_animator.Get())
        if (animator->GetLayerCount() > 0 && animator->GetCurrentAnimatorStateInfo(0).shortNameHash == h)
            return;
    m_indexMap[h] = index;
}

bool AnimatorEventEmitter::HasDelayEvent(std::string_view stateName, int32_t& stateIndex) const
{
    for (const DelayItem& item : m_delayList)
        if (item.state && item.state->name == stateName) {
            stateIndex = item.state->index;
            return true;
        }
    return false;
}

void AnimatorEventEmitter::UseVariantOf(int32_t shortNameHash)
{
    if (m_indexMap.empty()) {
        m_firingIndex = 0;
        return;
    }
    const auto it = m_indexMap.find(shortNameHash);
    m_firingIndex = it == m_indexMap.end() ? 0 : it->second;
}

void AnimatorEventEmitter::KeepFiringName()
{
    if (m_firingName && m_firingName != &m_firingStateName) {
        m_firingStateName = *m_firingName;
        m_firingName = &m_firingStateName;
    }
}

void AnimatorEventEmitter::ReportExit()
{
    if (m_handler && m_firingName) {
        // A copy: the handler may change what the emitter holds.
        const std::string name = *m_firingName;
        ++m_callouts;
        m_handler->OnStateExit(name);
    }
}

// ---------------------------------------------------------------- the per-frame step

void AnimatorEventEmitter::Tick(float deltaTime)
{
    Platform::Animator* animator = m_animator.Get();
    if (!animator)
        return;
    AnimatorEventEmitter* outer = current;
    current = this;
    const size_t layers = static_cast<size_t>(animator->GetLayerCount());
    if (m_lastLayerState.size() < layers)
        m_lastLayerState.resize(layers);
    if (m_nextLayerState.size() < layers)
        m_nextLayerState.resize(layers);
    // A handler or an event may destroy the animator or change its controller: after any call
    // out of the emitter, read both again.
    size_t layerCount = layers;
    uint32_t seen = m_callouts;
    auto refresh = [&] {
        if (m_callouts == seen)
            return animator != nullptr;
        seen = m_callouts;
        animator = m_animator.Get();
        layerCount = animator ? static_cast<size_t>(animator->GetLayerCount()) : 0;
        return animator != nullptr;
    };
    for (size_t layer = 0; layer < layers; ++layer) {
        if (!refresh() || layerCount <= layer)
            break;
        m_firingLayer = static_cast<int32_t>(layer);
        ProcessCurrent(*animator, static_cast<int>(layer));
        if (refresh() && animator->IsInTransition(static_cast<int>(layer)))
            ProcessNext(*animator, static_cast<int>(layer));
    }
    RunDelayPass(deltaTime);
    current = outer;
}

void AnimatorEventEmitter::ProcessCurrent(Platform::Animator& animator, int layer)
{
    const Platform::AnimatorStateInfo cur = animator.GetCurrentAnimatorStateInfo(layer);
    const Platform::AnimatorStateInfo last = m_lastLayerState[layer];
    m_fireStateLength = cur.length;
    const int32_t lastLoops = WholePart(last.normalizedTime);
    const int32_t curLoops = WholePart(cur.normalizedTime);
    const float lastFrac = last.normalizedTime - static_cast<float>(lastLoops);
    const float curFrac = cur.normalizedTime - static_cast<float>(curLoops);

    if (cur.fullPathHash == last.fullPathHash) {
        UseVariantOf(cur.shortNameHash);
        if (cur.loop) {
            if (curLoops - lastLoops >= 2 || curLoops - lastLoops <= -2) {
                // Several loops in one frame: every event once, not once per window.
                FireWindow(cur.fullPathHash, 0, WINDOW_END, false);
            } else if (lastLoops != curLoops) {
                FireWindow(cur.fullPathHash, lastFrac, WINDOW_END, false);
                FireWindow(cur.fullPathHash, 0, curFrac, false);
            } else {
                FireWindow(cur.fullPathHash, lastFrac, curFrac, false);
            }
        } else {
            const float s = std::clamp(last.normalizedTime, 0.0f, 1.0f);
            const float t = std::clamp(cur.normalizedTime, 0.0f, 1.0f);
            if (lastLoops == 0 && curLoops == 0) {
                if (s != t)
                    FireWindow(cur.fullPathHash, s, t, false);
            } else if (lastLoops == 0 && curLoops >= 1) {
                m_fireStateLength = last.length;
                UseVariantOf(last.shortNameHash);
                FireWindow(cur.fullPathHash, s, WINDOW_END, false);
            }
        }
    } else {
        if (!last.loop && lastLoops == 0) {
            m_fireStateLength = last.length;
            UseVariantOf(last.shortNameHash);
            FireWindow(last.fullPathHash, lastFrac, WINDOW_END, true);
        }
        const Platform::AnimatorStateInfo followed = m_nextLayerState[layer];
        if (followed.fullPathHash == cur.fullPathHash) {
            ClearFiringName();
            m_fireStateLength = cur.length;
            UseVariantOf(cur.shortNameHash);
            FireWindow(cur.fullPathHash, followed.normalizedTime, curFrac, false);
        } else {
            ReportExit();
            ClearFiringName();
            m_fireStateLength = cur.length;
            UseVariantOf(last.shortNameHash);
            if (last.normalizedTime < 1)
                StopEvents(last.fullPathHash);
            UseVariantOf(cur.shortNameHash);
            FireWindow(cur.fullPathHash, 0, curFrac, false);
        }
        m_nextLayerState[layer] = cur;
    }
    m_lastLayerState[layer] = cur;
}

void AnimatorEventEmitter::ProcessNext(Platform::Animator& animator, int layer)
{
    const Platform::AnimatorStateInfo nxt = animator.GetNextAnimatorStateInfo(layer);
    m_fireStateLength = nxt.length;
    const Platform::AnimatorStateInfo followed = m_nextLayerState[layer];
    if (followed.fullPathHash == nxt.fullPathHash) {
        UseVariantOf(nxt.shortNameHash);
        FireWindow(nxt.fullPathHash, followed.normalizedTime, nxt.normalizedTime, false);
    } else {
        ReportExit();
        ClearFiringName();
        const Platform::AnimatorStateInfo now = m_lastLayerState[layer];
        UseVariantOf(now.shortNameHash);
        if (now.normalizedTime < 1)
            StopEvents(now.fullPathHash);
        UseVariantOf(nxt.shortNameHash);
        FireWindow(nxt.fullPathHash, 0, nxt.normalizedTime, false);
    }
    m_nextLayerState[layer] = nxt;
}

void AnimatorEventEmitter::FireWindow(int32_t fullPathHash, float start, float end, bool criticalOnly)
{
    const int32_t variant = m_firingIndex;
    const auto found = m_dataDict.find(StateKey(fullPathHash, variant));
    if (found == m_dataDict.end())
        return;
    const IndexedState& entry = found->second;
    if (!entry.hasEvents)
        return;
    AnimatorState* state = entry.state.get();
    // Taken before the first call out of the emitter (a handler or an event may reload or clear
    // the data); until then nothing can change the lookup, and a frame that fires nothing pays
    // for no reference count.
    std::shared_ptr<AnimatorState> hold;
    auto keep = [&] {
        if (!hold)
            hold = entry.state;
    };
    bool entered = false;
    if (m_handler && !m_firingName) {
        const size_t layer = static_cast<size_t>(m_firingLayer);
        if (fullPathHash != m_lastLayerState[layer].fullPathHash && fullPathHash != m_nextLayerState[layer].fullPathHash) {
            keep();
            const std::string name = state->name;
            ++m_callouts;
            m_handler->OnStateEnter(name);
            entered = true;
        }
    }
    SetFiringName(state->name);
    m_firingState = state;
    const float length = m_fireStateLength;
    if (variant < 1) {
        // Nothing fires in an empty window, and nothing is scheduled from one that ends by 1.
        if (!(start < end) && !(end > 1)) {
            m_firingState = nullptr;
            return;
        }
        const uint32_t generation = m_generation;
        const size_t count = entry.times.size();
        const float* t = entry.times.data();
        for (size_t i = 0; i < count; ++i) {
            const float at = t[i];
            const bool inWindow = start <= at && at < end;
            if (!inWindow && !(end > 1 && at > 1))
                continue;
            // A Start may have cleared or replaced the list meanwhile.
            if (!state->events || i >= state->events->size())
                break;
            AnimatorEvent* evt = (*state->events)[i].get();
            if (!evt || !evt->isEnable || (criticalOnly && !evt->critical))
                continue;
            keep();
            if (!inWindow) {
                m_delayList.push_back({ (at - 1) * length, hold, (*state->events)[i] });
                continue;
            }
            const std::shared_ptr<AnimatorEvent> evtHold = (*state->events)[i];
            m_firingState = state;
            FireEvent(*evtHold);
            if (m_generation != generation) {
                // The data was reloaded or dropped: the index went with it; the rest of the
                // held state's list is tested on its events.
                for (size_t j = i + 1; state->events && j < state->events->size(); ++j) {
                    const std::shared_ptr<AnimatorEvent> rest = (*state->events)[j];
                    if (!rest || !rest->isEnable || (criticalOnly && !rest->critical))
                        continue;
                    if (start <= rest->normalizedTime && rest->normalizedTime < end) {
                        m_firingState = state;
                        FireEvent(*rest);
                    } else if (end > 1 && rest->normalizedTime > 1) {
                        m_delayList.push_back({ (rest->normalizedTime - 1) * length, hold, rest });
                    }
                }
                break;
            }
        }
    } else if (entered) {
        for (size_t i = 0; state->events && i < state->events->size(); ++i) {
            AnimatorEvent* evt = (*state->events)[i].get();
            if (!evt || !evt->isEnable || (criticalOnly && !evt->critical))
                continue;
            m_delayList.push_back({ (evt->normalizedTime - end) * length, hold, (*state->events)[i] });
        }
    }
    m_firingState = nullptr;
}

void AnimatorEventEmitter::FireEvent(AnimatorEvent& evt)
{
    ++m_callouts;
    if (!evt.condition.Test(m_animator.Get()))
        return;
    if (evt.owner.ownerOption == OwnerDefaultOption::SpecifySceneObject) {
        const std::shared_ptr<VarSceneObjects> list = evt.owner.sceneObject;
        if (!list)
            return;
        for (int i = 0; i < list->Count(); ++i) {
            Platform::GameObject* target = list->At(i);
            if (!target)
                continue;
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

void AnimatorEventEmitter::StopEvents(int32_t fullPathHash)
{
    const auto found = m_dataDict.find(StateKey(fullPathHash, m_firingIndex));
    if (found == m_dataDict.end() || !found->second.state->events)
        return;
    const std::shared_ptr<AnimatorState> state = found->second.state;
    for (size_t i = 0; state->events && i < state->events->size(); ++i) {
        const std::shared_ptr<AnimatorEvent>& slot = (*state->events)[i];
        if (slot && slot->isEnable && slot->stopByAnimator) {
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
        item.time -= deltaTime;
        if (item.time > 0) {
            ++i;
            continue;
        }
        DelayItem due = std::move(item);
        m_delayList.erase(m_delayList.begin() + static_cast<std::ptrdiff_t>(i));
        if (!due.state || !due.evt)
            continue;
        m_firingState = due.state.get();
        SetFiringName(due.state->name);
        m_firingIndex = due.state->index;
        FireEvent(*due.evt);
        m_firingState = nullptr;
        m_firingIndex = 0;
        m_firingStateName.clear();
        m_firingName = &m_firingStateName;
    }
}

// ---------------------------------------------------------------- registration

void RegisterAnimationTypes()
{
    Act::RegisterActTypes();
    RegisterPlayableAnimationTypes();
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
            return AnimatorEventAsset::Parse(name, bytes, error);
        });
}

} // namespace Basalt
