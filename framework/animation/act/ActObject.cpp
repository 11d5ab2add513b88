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
    for (const auto& evt : m_eventList)
        if (evt->m_actObj == this)
            evt->m_slot = NOT_LISTED; // (one that stays gets its place again below)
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
    auto biggerIndex = std::make_unique<uint32_t[]>(n);
    std::copy(m_data, m_data + m_size, bigger.get());
    std::copy(m_index, m_index + m_size, biggerIndex.get());
    m_heap = std::move(bigger);
    m_heapIndex = std::move(biggerIndex);
    m_data = m_heap.get();
    m_index = m_heapIndex.get();
    m_capacity = static_cast<uint32_t>(n);
}

void ActObject::LiveList::Insert(ActEvent* evt, uint32_t index)
{
    size_t j = m_size++;
    for (; j > 0 && m_index[j - 1] > index; --j)
        Set(j, m_data[j - 1], m_index[j - 1]);
    Set(j, evt, index);
}

void ActObject::RefreshSlots()
{
    const size_t n = m_eventList.size();
    m_slots.resize(n);
    m_plain = false;
    m_unfinished = 0;
    for (size_t i = 0; i < n; ++i) {
        ActEvent& evt = *m_eventList[i];
        if (evt.m_actObj == this)
            evt.m_slot = static_cast<uint32_t>(i);
        else
            m_plain = true; // it reports to another timeline (or none)
        m_slots[i] = { &evt, evt.m_triggerTime };
        m_unfinished += evt.m_isFinished ? 0 : 1;
    }
    m_countStale = false;
    // Room for every event at once: a step never allocates (nor a play, after the first).
    m_live.clear();
    m_live.Reserve(n);
    if (n > m_pendingCapacity) {
        m_pendingStore = std::make_unique<Pending[]>(n);
        m_pendingCapacity = n;
    }
    m_pending = m_pendingStore.get();
    m_pendingCount = static_cast<uint32_t>(n);
    m_liveStale = true;
    if (n > 1 && !m_plain) { // an event listed twice? (the order by trigger time is made anew anyway)
        for (size_t i = 0; i < n; ++i)
            m_pending[i].evt = m_slots[i].evt;
        std::sort(m_pending, m_pending + n, [](const Pending& a, const Pending& b) { return std::less<>()(a.evt, b.evt); });
        for (size_t i = 1; i < n && !m_plain; ++i)
            m_plain = m_pending[i - 1].evt == m_pending[i].evt;
    }
}

void ActObject::NoteFinished(const ActEvent& evt, bool finished)
{
    if (m_plain || evt.m_slot == NOT_LISTED)
        return; // a plain walk counts for itself
    if (!finished) {
        ++m_unfinished;
        m_liveStale = true; // started (again): it may be due already
    } else if (m_unfinished > 0) {
        --m_unfinished;
    } else {
        m_countStale = true;
    }
}

void ActObject::NoteAttached(ActEvent& evt)
{
    if (evt.m_slot >= m_slots.size() || m_slots[evt.m_slot].evt != &evt) {
        evt.m_slot = NOT_LISTED;
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].evt == &evt) {
                evt.m_slot = static_cast<uint32_t>(i);
                break;
            }
    }
    m_liveStale = true;
    m_countStale = true;
}

void ActObject::NoteLeaving(const ActEvent& evt)
{
    if (evt.m_slot < m_slots.size() && m_slots[evt.m_slot].evt == &evt)
        m_plain = true; // it reports elsewhere from now on
}

bool ActObject::AllFinished()
{
    if (m_plain || m_countStale) {
        m_unfinished = 0;
        for (const Slot& slot : m_slots)
            m_unfinished += slot.evt->m_isFinished ? 0 : 1;
        m_countStale = false;
    }
    return m_unfinished == 0;
}

namespace {
// Trigger times in order, one that is not a number last (it is never reached).
inline float OrderKey(float trigger) { return trigger == trigger ? trigger : std::numeric_limits<float>::infinity(); }
} // namespace

void ActObject::RebuildLive(float time)
{
    m_live.clear();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        slot.triggerTime = slot.evt->m_triggerTime;
        m_pending[i] = { slot.evt, slot.triggerTime, static_cast<uint32_t>(i) };
        if (!IsOut(*slot.evt) && time >= slot.triggerTime)
            m_live.push_back(slot.evt, static_cast<uint32_t>(i));
    }
    std::sort(m_pending, m_pending + m_pendingCount, [](const Pending& a, const Pending& b) {
        const float ta = OrderKey(a.triggerTime), tb = OrderKey(b.triggerTime);
        return ta < tb || (ta == tb && a.index < b.index);
    });
    m_pendingPos = 0;
    while (m_pendingPos < m_pendingCount && time >= m_pending[m_pendingPos].triggerTime)
        ++m_pendingPos;
    m_nextDue = m_pendingPos < m_pendingCount ? m_pending[m_pendingPos].triggerTime : std::numeric_limits<float>::infinity();
    m_liveStale = false;
}

void ActObject::Activate(float time)
{
    // (Each read from the event itself: it is stepped right after.)
    while (m_pendingPos < m_pendingCount) {
        const Pending& next = m_pending[m_pendingPos];
        if (!(time >= next.triggerTime))
            break;
        ++m_pendingPos;
        if (!IsOut(*next.evt))
            m_live.Insert(next.evt, next.index);
    }
    m_nextDue = m_pendingPos < m_pendingCount ? m_pending[m_pendingPos].triggerTime : std::numeric_limits<float>::infinity();
}

bool ActObject::Scan(size_t from, float time, uint32_t serial, uint32_t listSerial, uint32_t step)
{
    for (size_t i = from; i < m_slots.size(); ++i) {
        ActEvent& evt = *m_slots[i].evt;
        if (IsOut(evt) || time < m_slots[i].triggerTime)
            continue;
        evt.Update(time);
        if (!m_enable || serial != m_playSerial || listSerial != m_listSerial || step != m_stepSerial)
            return false;
        m_slots[i].triggerTime = evt.m_triggerTime;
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
    if (m_walking > 1 || m_plain) {
        // A hook stepping its own timeline (the outer walk keeps the live list), or a list
        // that a plain walk must take: a scan of every event.
        Scan(0, time, serial, listSerial, step);
        m_liveStale = true;
    } else {
        // Waiting, finished and ignored events would do nothing: only the live list is walked,
        // with the events whose trigger time came added, or made again when one was started.
        if (m_liveStale)
            RebuildLive(time);
        else if (time >= m_nextDue)
            Activate(time);
        // Each event is an object of its own somewhere on the heap: asked for all at once.
        for (const ActEvent* evt : m_live)
            Prefetch(evt);
        size_t kept = 0;
        const size_t count = m_live.size();
        for (size_t k = 0; k < count; ++k) {
            ActEvent& evt = *m_live[k];
            const uint32_t index = m_live.Index(k);
            evt.Update(time);
            if (!m_enable || serial != m_playSerial || listSerial != m_listSerial || step != m_stepSerial) {
                m_liveStale = true;
                break;
            }
            if (m_liveStale) {
                // A hook started an event again or re-attached one: the rest of the walk scans
                // every event, as the list may be missing some.
                Scan(size_t { index } + 1, time, serial, listSerial, step);
                m_liveStale = true;
                break;
            }
            if (!IsOut(evt)) {
                if (kept != k)
                    m_live.Set(kept, &evt, index);
                ++kept;
            }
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
    if (AllFinished())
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
