#pragma once
// ActObject: an action (a skill, a cast, a hit reaction) as a timeline of events that game code
// plays on an owner scene object and advances with the time steps it hands in.
//
//     Basalt::Act::ActObject act;
//     act.Init("Slash", hero, text, nullptr);           // text: {"events":[ ... ]} (below)
//     act.AddParam("combo", 2);
//     act.Play(1.0f, [](Basalt::Act::ActObject& a) { /* ended; parameters still readable */ });
//     every frame: act.Update(Platform::Time::DeltaTime());
//     act.Stop(true);                                   // interrupt what may be interrupted
//
// The timeline text is a JSON object {"events":[ <event>, ... ]}, each event in the polymorphic
// form of ActEvent.h, the kinds being the game module's, registered by name. GetEventsString()
// writes that form, indented. Init with an empty text keeps the current list. A text that does
// not parse, or that holds an item which is not a registered kind (or a field that does not
// fit), is logged on the Act logger at Error as
//     "ActObject.Init() - Failed to read the events of \"{name}\": {reason}"
// and the current list is kept.
//
// The clock. Play resets every event that is not ignored and starts the clock at 0. Update(dt)
// advances it by speed × dt and updates every event in list order; once every event is finished
// the play ends. Stop(false) ends the play at once; Stop(true) stops what may be interrupted and
// the play goes on until the rest finishes. Ending a play: the timeline stops playing, the
// finish callback is taken (so it runs once) and called with the timeline, and afterwards the
// parameters and targets are cleared — unless the callback started a new play, whose
// callback, parameters and targets stay. Pause reaches the unfinished events only; the clock
// itself is not paused (a caller that pauses stops calling Update).
//
// A step visits only the events that are due: the timeline keeps the list of the events due and
// still running and its events in the order of their trigger times; a step walks that short
// list, adds the events whose trigger time came, and looks at every event only when one is
// started again or attached. The events report their finish, so the end of a play needs no
// walk either. Trigger times are taken when a play starts: change them between plays. (An
// event listed twice, or attached to another timeline since, makes every step look at every
// event, as a plain walk does.)
//
// Hooks may stop, pause, destroy, replay or step their own timeline, or give it a new list
// (Init), while it walks its events: the walk ends at once when the play ended or restarted or a
// newer step ran (it covered the rest), and events replaced meanwhile are kept alive until the
// walk is over. A nested Destroy does nothing more.
// The ActObject itself must outlive the calls into it (do not free it from its own hook).
// Events it lets go of (a new list, or the timeline destroyed) no longer name it (ActObj null).
#include "framework/animation/act/ActEvent.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <vector>

namespace Basalt::Act {

// Event types by exact type, as the ignore filter and StopEvents take them.
using ActEventTypes = std::unordered_set<std::type_index>;
template <class... Kinds>
ActEventTypes TypesOf() { return { std::type_index(typeid(Kinds))... }; }

class ActObject {
    // What every step reads comes first, together: thousands of timelines step every frame,
    // and a step is mostly waiting for memory.
    // Every event by trigger time (ties in list order).
    struct Pending {
        ActEvent* evt;
        float triggerTime;
        uint32_t index; // in the list
    };
    // The events due and running, in list order, with their list indices (which place newly
    // due events); kept in the object up to a handful.
    class LiveList {
    public:
        LiveList() = default;
        LiveList(const LiveList&) = delete;
        LiveList& operator=(const LiveList&) = delete;
        size_t size() const { return m_size; }
        ActEvent* operator[](size_t i) const { return m_data[i]; }
        uint32_t Index(size_t i) const { return m_index[i]; }
        void Set(size_t i, ActEvent* evt, uint32_t index)
        {
            m_data[i] = evt;
            m_index[i] = index;
        }
        void clear() { m_size = 0; }
        // Within the room reserved (every slot's worth).
        void push_back(ActEvent* evt, uint32_t index) { Set(m_size++, evt, index); }
        // Keeps the list in index order.
        void Insert(ActEvent* evt, uint32_t index);
        void resize_down(size_t n) { m_size = static_cast<uint32_t>(n); }
        void Reserve(size_t n);
        ActEvent* const* begin() const { return m_data; }
        ActEvent* const* end() const { return m_data + m_size; }

    private:
        static constexpr size_t INLINE = 8;
        ActEvent** m_data = m_inline;
        uint32_t* m_index = m_inlineIndex;
        uint32_t m_size = 0;
        uint32_t m_capacity = INLINE;
        ActEvent* m_inline[INLINE];
        uint32_t m_inlineIndex[INLINE];
        std::unique_ptr<ActEvent*[]> m_heap;
        std::unique_ptr<uint32_t[]> m_heapIndex;
    };
    bool m_enable = false;
    bool m_liveStale = true;  // the live list must be made again
    bool m_countStale = false; // m_unfinished must be counted again
    bool m_plain = false;     // every step scans every event (see RefreshSlots)
    int16_t m_walking = 0;    // Update walks in progress
    float m_curTime = 0;
    float m_simulationSpeed = 1;
    float m_nextDue = 0;        // trigger time of the next event waiting for it
    uint32_t m_unfinished = 0;  // events of the list not finished, as they report it
    uint32_t m_pendingPos = 0;  // of m_pending: the events before it are due
    uint32_t m_pendingCount = 0;
    Pending* m_pending = nullptr; // (in m_pendingStore)
    // Which play, list and step are in force: a hook that replays, replaces the list or steps
    // again is seen by the walk it interrupts (only equality matters: wrapping is harmless).
    uint32_t m_playSerial = 0;
    uint32_t m_listSerial = 0;
    uint32_t m_stepSerial = 0;
    LiveList m_live;

public:
    using FinishCallback = std::function<void(ActObject&)>;

    ActObject() = default;
    ~ActObject();
    ActObject(const ActObject&) = delete;
    ActObject& operator=(const ActObject&) = delete;

    // Sets the name and owner, reads the events of `content` (empty: keep the list) and attaches
    // every event; events of a type in ignoreFilter (exact type) are left out of this timeline.
    void Init(std::string name, Platform::GameObject* owner, std::string_view content, const ActEventTypes* ignoreFilter = nullptr);
    // The same with events made in code.
    void Init(std::string name, Platform::GameObject* owner, std::vector<std::shared_ptr<ActEvent>> events,
              const ActEventTypes* ignoreFilter = nullptr);

    void Play(float simulationSpeed = 1, FinishCallback onFinished = nullptr);
    void Update(float deltaTime);
    void Stop(bool interrupt);
    // While playing: Stop(true) on every event whose exact type is in the set.
    void StopEvents(const ActEventTypes& typeList);
    void Pause(bool isPause);
    // Ends the play if playing, then stops (with interrupt) and releases every event.
    void Destroy();

    // The largest trigger time + Duration over every event, ignored ones included; 0 for none.
    float Duration() const;

    // Parameters of one play: insert or replace; an empty std::any when missing.
    void AddParam(const std::string& key, std::any data) { m_paramDict[key] = std::move(data); }
    std::any GetParam(std::string_view key) const;
    bool HasParam(std::string_view key) const;

    std::string GetEventsString() const;

    const std::string& Name() const { return m_name; }
    bool Enable() const { return m_enable; }
    const std::vector<std::shared_ptr<ActEvent>>& EventList() const { return m_eventList; }
    Platform::GameObject* Owner() const { return m_owner.Get(); }
    void SetOwner(Platform::GameObject* owner) { m_owner = owner; }
    std::vector<Platform::Ref<Platform::GameObject>>& TargetList() { return m_targetList; }
    Platform::Vector3 TargetPosition() const { return m_targetPosition; }
    void SetTargetPosition(Platform::Vector3 p) { m_targetPosition = p; }
    float SimulationSpeed() const { return m_simulationSpeed; }
    float CurTime() const { return m_curTime; }

    Platform::Vector3 FriendCenter;
    Platform::Vector3 EnemyCenter;

private:
    friend class ActEvent;
    static constexpr uint32_t NOT_LISTED = UINT32_MAX; // an event's m_slot when not in the list
    // Each event with its trigger time as of the last Play, Init or rebuild, in list order.
    struct Slot {
        ActEvent* evt = nullptr;
        float triggerTime = 0;
    };
    std::unique_ptr<Pending[]> m_pendingStore;
    size_t m_pendingCapacity = 0;
    static bool IsOut(const ActEvent& evt) { return evt.m_isFinished || evt.m_isIgnore; }
    // What the events report: their finish, their attaching here and their leaving for
    // another timeline. The state stays in the event; the timeline keeps a count and knows
    // when to look again.
    void NoteFinished(const ActEvent& evt, bool finished);
    void NoteAttached(ActEvent& evt);
    void NoteLeaving(const ActEvent& evt);
    void RefreshSlots();
    // The live list made from every event, and the order by trigger time again.
    void RebuildLive(float time);
    // The events whose trigger time came since, into the live list.
    void Activate(float time);
    bool AllFinished();
    // The walk as a scan of every slot from `from` on; false when a hook ended it.
    bool Scan(size_t from, float time, uint32_t serial, uint32_t listSerial, uint32_t step);
    void Detach(ActEvent& evt);
    void Attach(const ActEventTypes* ignoreFilter);
    void ReplaceList(std::vector<std::shared_ptr<ActEvent>> events);
    void EndPlay();

    std::string m_name;
    std::vector<std::shared_ptr<ActEvent>> m_eventList;
    std::vector<Slot> m_slots;
    Platform::Ref<Platform::GameObject> m_owner;
    std::vector<Platform::Ref<Platform::GameObject>> m_targetList;
    Platform::Vector3 m_targetPosition;
    FinishCallback m_onFinished;
    std::map<std::string, std::any, std::less<>> m_paramDict;

    bool m_destroying = false;
    std::vector<std::vector<std::shared_ptr<ActEvent>>> m_retired; // lists replaced during a walk
};

} // namespace Basalt::Act
