#pragma once
// ActEvent: the abstract base of the events of an action timeline (ActObject.h).
//
// Writing a kind (the game module does it): derive, override OnTrigger and what else it needs,
// register it with the base and its public fields:
//
//     class SlashEvent final : public Basalt::Act::ActEvent {
//     public:
//         float damage = 10;
//         void OnTrigger() override { Hit(ActObj()->Owner(), damage); }
//         void OnStop(bool interrupt) override { if (interrupt) CancelTrail(); }
//     };
//     Basalt::Act::RegisterActTypes();                                     // the base, once
//     Platform::TypeRegistry::Register<SlashEvent, Basalt::Act::ActEvent>("Games.SlashEvent")
//         .Field("damage", &SlashEvent::damage);
//
// Stored form: one JSON object per event, in the polymorphic form of the other lists of kinds
// (AnimatorEvent.h, Variables.h): "$type" names the registered kind, every other key a
// registered field — the base's m_triggerTime, m_duration, m_isLoop, m_canInterrupt, m_enable
// and the kind's own:
//     {"$type":"Games.SlashEvent","m_triggerTime":0.2,"m_duration":0.5,"m_isLoop":false,
//      "m_canInterrupt":true,"m_enable":true,"damage":25}
// Missing fields keep the kind's defaults; unknown keys are ignored.
//
// Per play an event waits for its trigger time, is triggered (OnTrigger once) and updated
// (OnUpdate with the time since its last update, the first measured from the trigger time)
// while its resources are ready and it is enabled, and finishes by time (trigger time +
// Duration) unless it loops, or by a stop. A disabled event, or one whose resources never
// become ready, is never triggered but still finishes by time. A stop with interrupt leaves a
// triggered event that cannot be interrupted running. Hooks in slot order: Duration, OnLoadRes,
// IsResReady, OnTrigger, OnUpdate, OnStop, OnRelease, Pause. A hook may stop, pause or destroy
// its own timeline; an event that a hook stopped gets no further hook in that step.
#include "platform/Object.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Basalt::Act {

class ActObject;

class ActEvent : public Platform::Object {
    // Declared in this order on purpose: what a step reads comes first, right after the
    // object's own header, so that with the vtable pointer it fits the object's first 32
    // bytes — one cache line for most events. Timelines step thousands of events per frame,
    // each its own heap object, and that line is most of the cost of a step.
    bool m_isFinished : 1 = true;
    bool m_isIgnore : 1 = false;
    bool m_hasTriggered : 1 = false;
    bool m_hasLoadRes : 1 = false;

public:
    static constexpr const char* TYPE_NAME = "Basalt.Act.ActEvent";

    bool m_enable = true;
    bool m_isLoop = false;
    float m_triggerTime = 0;
    float m_duration = 0.5f;

private:
    float m_lastUpdateTime = 0;

public:
    bool m_canInterrupt = true;

    ~ActEvent() override = default;

    virtual float Duration() const { return m_duration; }
    virtual void OnLoadRes() {}
    virtual bool IsResReady() const { return true; }
    virtual void OnTrigger() = 0;
    virtual void OnUpdate(float /*deltaTime*/) {}
    virtual void OnStop(bool /*interrupt*/) {}
    virtual void OnRelease() {}
    virtual void Pause(bool /*isPause*/) {}

    // Attaches to a timeline; an event that is not ignored requests its resources.
    void Init(ActObject* act, bool isIgnore);
    // Resets for a new play (not triggered, not finished, last update at the trigger time) and
    // requests the resources if not yet done.
    void Start();
    void Stop(bool interrupt);
    // Stop with interrupt, OnRelease, and forget that the resources were requested.
    void Destroy();
    void Update(float time);
    // Requests the resources once (OnLoadRes).
    void LoadRes();

    bool IsFinished() const { return m_isFinished; }
    bool IsIgnore() const { return m_isIgnore; }
    // Stores the value and marks the event finished, for either value.
    void SetIsIgnore(bool ignore);
    bool HasTriggered() const { return m_hasTriggered; }
    bool HasLoadRes() const { return m_hasLoadRes; }
    float LastUpdateTime() const { return m_lastUpdateTime; }
    ActObject* ActObj() const { return m_actObj; }

    // The registered name of the kind ("" when unregistered).
    std::string KindName() const;

protected:
    ActEvent() = default;

private:
    friend class ActObject;
    // Tells the timeline when the value changes: it keeps a count of its unfinished events.
    void SetFinished(bool finished);

    ActObject* m_actObj = nullptr;
    uint32_t m_slot = 0; // its place in its timeline's list
};

// The stored form above; null for an event of an unregistered kind.
void to_json(nlohmann::json& json, const ActEvent& evt);
// Inline: every timeline's step runs it for every due event.
inline void ActEvent::Update(float time)
{
    if (m_isFinished || m_isIgnore || time < m_triggerTime)
        return;
    if (m_enable && IsResReady()) {
        if (!m_hasTriggered) {
            m_hasTriggered = true;
            OnTrigger();
            if (m_isFinished) // its hook stopped it (or its timeline)
                return;
        }
        OnUpdate(time - m_lastUpdateTime);
        m_lastUpdateTime = time;
        if (m_isFinished)
            return;
    }
    if (m_isLoop)
        return;
    if (time >= m_triggerTime + Duration() && !m_isFinished && !m_isIgnore) {
        SetFinished(true);
        OnStop(false);
    }
}

// Null, and the reason, for an item that is not an object, a "$type" that is not a registered
// kind of ActEvent that can be made, or a field value that does not fit its field.
std::shared_ptr<ActEvent> ActEventFromJson(const nlohmann::json& json, std::string* problem = nullptr);

// Registers "Basalt.Act.ActEvent" with its fields. Call once at start-up; again is harmless.
void RegisterActTypes();

} // namespace Basalt::Act
