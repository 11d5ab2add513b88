#include "framework/animation/act/ActObject.h"

#include "framework/diagnostics/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace Basalt::Act {

namespace {

// The events of a timeline text; false with the reason when it cannot be used as a whole.
bool ReadEvents(std::string_view content, std::vector<std::shared_ptr<ActEvent>>& out, std::string& why)
{
    const nlohmann::json doc = nlohmann::json::parse(content, nullptr, false);
    if (doc.is_discarded()) {
        why = "the text is not JSON";
        return false;
    }
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array()) {
        why = "the text is not an object with a list \"events\"";
        return false;
    }
    for (const nlohmann::json& item : doc["events"]) {
        auto evt = ActEventFromJson(item, &why);
        if (!evt)
            return false;
        out.push_back(std::move(evt));
    }
    return true;
}

// What a step reads of an event: its vtable pointer and its state, at its start.
inline void Prefetch(const ActEvent* evt)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(evt);
#else
    (void)evt;
#endif
}

} // namespace

ActObject::~ActObject()
{
    // Events may outlive their timeline (whoever made them may keep them): they let go of it.
    for (const auto& evt : m_eventList)
        Detach(*evt);
    for (const auto& list : m_retired)
        for (const auto& evt : list)
            Detach(*evt);
}

void ActObject::Detach(ActEvent& evt)
{
    if (evt.m_actObj == this)
        evt.m_actObj = nullptr;
}

void ActObject::Init(std::string name, Platform::GameObject* owner, std::string_view content, const ActEventTypes* ignoreFilter)
{
    m_name = std::move(name);
    m_owner = owner;
    if (!content.empty()) {
        std::vector<std::shared_ptr<ActEvent>> events;
        std::string why;
        if (ReadEvents(content, events, why)) {
            ReplaceList(std::move(events));
        } else {
            Log::Act().Error("ActObject.Init() - Failed to read the events of \"{0}\": {1}", m_name, why);
        }
    }
    Attach(ignoreFilter);
}

void ActObject::Init(std::string name, Platform::GameObject* owner, std::vector<std::shared_ptr<ActEvent>> events,
                     const ActEventTypes* ignoreFilter)
{
    m_name = std::move(name);
    m_owner = owner;
    std::erase(events, nullptr);
    ReplaceList(std::move(events));
    Attach(ignoreFilter);
}

void ActObject::ReplaceList(std::vector<std::shared_ptr<ActEvent>> events)
{
    ++m_listSerial;
    if (m_walking > 0) {
        m_retired.push_back(std::move(m_eventList)); // its events let go when the walk is over
    } else {
        for (const auto& evt : m_eventList)
            if (std::find(events.begin(), events.end(), evt) == events.end())
                Detach(*evt);
    }
    m_eventList = std::move(events);
    RefreshSlots();
}

void ActObject::LiveList::Reserve(size_t n)
{
    if (n <= m_capacity)
        return;
    auto bigger = std::make_unique<ActEvent*[]>(n);
    std::copy(m_data, m_data + m_size, bigger.get());
    m_heap = std::move(bigger);
    m_data = m_heap.get();
    m_capacity = static_cast<uint32_t>(n);
}

void ActObject::RefreshSlots()
{
    const size_t n = m_eventList.size();
    m_slots.resize(n);
    m_unfinished = 0;
    for (size_t i = 0; i < n; ++i) {
        ActEvent& evt = *m_eventList[i];
        if (evt.m_actObj == this)
            evt.m_slot = static_cast<uint32_t>(i);
        m_slots[i] = { &evt, evt.m_triggerTime, evt.m_isFinished || evt.m_isIgnore, evt.m_isFinished };
        m_unfinished += evt.m_isFinished ? 0 : 1;
    }
    m_duplicates = false;
    if (n > 1) {
        std::vector<const ActEvent*> seen;
        seen.reserve(n);
        for (const Slot& slot : m_slots)
            seen.push_back(slot.evt);
        std::sort(seen.begin(), seen.end());
        m_duplicates = std::adjacent_find(seen.begin(), seen.end()) != seen.end();
    }
    // Room for every event at once: a step never allocates.
    m_live.clear();
    m_live.Reserve(n);
    m_liveStale = true;
}

void ActObject::SetSlot(size_t i, const ActEvent& evt)
{
    Slot& slot = m_slots[i];
    const bool skip = evt.m_isFinished || evt.m_isIgnore;
    if (slot.finished != evt.m_isFinished)
        m_unfinished += evt.m_isFinished ? -1 : 1;
    if (slot.skip && !skip)
        m_liveStale = true; // started (again): it may be due already
    slot = { const_cast<ActEvent*>(&evt), evt.m_triggerTime, skip, evt.m_isFinished };
    if (!skip)
        m_nextDue = std::min(m_nextDue, slot.triggerTime);
}

void ActObject::NoteState(const ActEvent& evt)
{
    const size_t slot = evt.m_slot;
    if (!m_duplicates && slot < m_slots.size() && m_slots[slot].evt == &evt) {
        SetSlot(slot, evt);
        return;
    }
    // Attached just now, or listed more than once: every slot that holds it.
    bool found = false;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].evt != &evt)
            continue;
        if (!found)
            const_cast<ActEvent&>(evt).m_slot = static_cast<uint32_t>(i);
        found = true;
        SetSlot(i, evt);
    }
}

size_t ActObject::SlotOf(const ActEvent& evt) const
{
    if (evt.m_actObj == this && evt.m_slot < m_slots.size() && m_slots[evt.m_slot].evt == &evt)
        return evt.m_slot;
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].evt == &evt)
            return i;
    return m_slots.size(); // not listed (cannot happen for an event of the live list)
}

void ActObject::RebuildLive(float time)
{
    m_live.clear();
    float next = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        if (slot.skip)
            continue;
        if (time >= slot.triggerTime)
            m_live.push_back(slot.evt);
        else
            next = std::min(next, slot.triggerTime);
    }
    m_nextDue = next;
    m_liveStale = false;
}

bool ActObject::Scan(size_t from, float time, uint32_t serial, uint32_t listSerial, uint32_t step)
{
    for (size_t i = from; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        if (slot.skip || time < slot.triggerTime)
            continue;
        ActEvent& evt = *slot.evt;
        evt.Update(time);
        if (!m_enable || serial != m_playSerial || listSerial != m_listSerial || step != m_stepSerial)
            return false;
        SetSlot(i, evt);
    }
    return true;
}

void ActObject::Attach(const ActEventTypes* ignoreFilter)
{
    RefreshSlots();
    // By index and by a copy of each event: an OnLoadRes hook may change the list.
    for (size_t i = 0; i < m_eventList.size(); ++i) {
        const std::shared_ptr<ActEvent> evt = m_eventList[i];
        const bool ignore = ignoreFilter && ignoreFilter->contains(std::type_index(typeid(*evt)));
        evt->Init(this, ignore);
    }
    RefreshSlots();
}

void ActObject::Play(float simulationSpeed, FinishCallback onFinished)
{
    ++m_playSerial;
    m_curTime = 0;
    m_enable = true;
    m_simulationSpeed = simulationSpeed;
    m_onFinished = std::move(onFinished);
    const uint32_t serial = m_playSerial;
    for (size_t i = 0; i < m_eventList.size() && serial == m_playSerial; ++i) {
        const std::shared_ptr<ActEvent> evt = m_eventList[i];
        if (!evt->IsIgnore())
            evt->Start();
    }
    if (serial == m_playSerial)
        RefreshSlots();
}

void ActObject::Update(float deltaTime)
{
    if (!m_enable)
        return;
    m_curTime += m_simulationSpeed * deltaTime;
    const uint32_t serial = m_playSerial;
    const float time = m_curTime;
    // Raw pointers and no reference counting per event: this runs for every live timeline every
    // frame. A hook that replaces the list parks the old one in m_retired until the walk ends.
    const uint32_t listSerial = m_listSerial;
    // A hook that steps its own timeline makes a newer step, which covers the rest of this one.
    const uint32_t step = ++m_stepSerial;
    ++m_walking;
    if (m_walking > 1 || m_duplicates) {
        // A hook stepping its own timeline (the outer walk keeps the live list), or an event
        // listed twice: a plain scan of every slot.
        Scan(0, time, serial, listSerial, step);
        m_liveStale = true;
    } else {
        // Waiting, finished and ignored events would do nothing: only the live list is walked,
        // made again from the slots when a trigger time is reached or an event started again.
        if (m_liveStale || time >= m_nextDue)
            RebuildLive(time);
        // Each event is an object of its own somewhere on the heap: asked for all at once.
        for (const ActEvent* evt : m_live)
            Prefetch(evt);
        size_t kept = 0;
        const size_t count = m_live.size();
        for (size_t k = 0; k < count; ++k) {
            ActEvent& evt = *m_live[k];
            evt.Update(time);
            if (!m_enable || serial != m_playSerial || listSerial != m_listSerial || step != m_stepSerial) {
                m_liveStale = true;
                break;
            }
            if (m_liveStale) {
                // A hook started an event again or re-attached the timeline: the rest of the
                // walk scans every slot, as the list may be missing some.
                Scan(SlotOf(evt) + 1, time, serial, listSerial, step);
                m_liveStale = true;
                break;
            }
            if (!evt.m_isFinished && !evt.m_isIgnore)
                m_live[kept++] = &evt;
            else if (const size_t i = SlotOf(evt); evt.m_actObj != this && i < m_slots.size())
                SetSlot(i, evt); // attached to another timeline since, it told that one
        }
        if (!m_liveStale)
            m_live.resize_down(kept);
    }
    --m_walking;
    // Only a walk during which the list was replaced (a new list serial) can have parked one.
    if (m_walking == 0 && listSerial != m_listSerial && !m_retired.empty()) {
        for (const auto& list : m_retired)
            for (const auto& evt : list)
                if (std::find(m_eventList.begin(), m_eventList.end(), evt) == m_eventList.end())
                    Detach(*evt);
        m_retired.clear();
    }
    if (!m_enable || serial != m_playSerial)
        return;
    if (m_unfinished == 0)
        EndPlay();
}

void ActObject::Stop(bool interrupt)
{
    if (!m_enable)
        return;
    const uint32_t serial = m_playSerial;
    for (size_t i = 0; i < m_eventList.size(); ++i) {
        const std::shared_ptr<ActEvent> evt = m_eventList[i];
        evt->Stop(interrupt);
        if (!m_enable || serial != m_playSerial)
            return; // a hook ended or restarted the play
    }
    if (!interrupt)
        EndPlay();
}

void ActObject::StopEvents(const ActEventTypes& typeList)
{
    if (!m_enable)
        return;
    const uint32_t serial = m_playSerial;
    for (size_t i = 0; i < m_eventList.size() && m_enable && serial == m_playSerial; ++i) {
        const std::shared_ptr<ActEvent> evt = m_eventList[i];
        if (typeList.contains(std::type_index(typeid(*evt))))
            evt->Stop(true);
    }
}

void ActObject::Pause(bool isPause)
{
    for (size_t i = 0; i < m_eventList.size(); ++i) {
        const std::shared_ptr<ActEvent> evt = m_eventList[i];
        if (!evt->IsFinished())
            evt->Pause(isPause);
    }
}

void ActObject::EndPlay()
{
    m_enable = false;
    // Taken before the call, so it runs once and a new play it starts keeps its own callback.
    FinishCallback callback = std::move(m_onFinished);
    m_onFinished = nullptr;
    const uint32_t serial = m_playSerial;
    if (callback)
        callback(*this);
    if (serial == m_playSerial) {
        m_paramDict.clear();
        m_targetList.clear();
    }
}

void ActObject::Destroy()
{
    if (m_destroying)
        return;
    m_destroying = true;
    if (m_enable)
        EndPlay();
    // A copy: OnStop and OnRelease hooks may give the timeline a new list.
    const std::vector<std::shared_ptr<ActEvent>> events = m_eventList;
    for (const auto& evt : events)
        evt->Destroy();
    m_destroying = false;
}

float ActObject::Duration() const
{
    float longest = 0;
    for (const auto& evt : m_eventList)
        longest = std::max(longest, evt->m_triggerTime + evt->Duration());
    return longest;
}

std::any ActObject::GetParam(std::string_view key) const
{
    const auto it = m_paramDict.find(key);
    return it == m_paramDict.end() ? std::any() : it->second;
}

bool ActObject::HasParam(std::string_view key) const
{
    return m_paramDict.find(key) != m_paramDict.end();
}

std::string ActObject::GetEventsString() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& evt : m_eventList) {
        nlohmann::json j;
        to_json(j, *evt);
        list.push_back(std::move(j));
    }
    return nlohmann::json { { "events", std::move(list) } }.dump(4);
}

} // namespace Basalt::Act
