/*
 * Drives an event's state from attaching through start and stop to destruction, and converts
 * events to and from typed JSON. Each change of the finished state goes through SetFinished, which
 * tells the attached timeline so its count of unfinished events can end the play.
 */
#include "framework/animation/act/ActEvent.h"

#include "framework/animation/act/ActObject.h"

#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

namespace Basalt::Act {

void ActEvent::Init(ActObject* act, bool isIgnore)
{
    // Must run before the pointer changes: the old timeline then scans its whole list, as this
    // event reports elsewhere.
    if (m_actObj && m_actObj != act)
        m_actObj->NoteLeaving(*this);
    m_actObj = act;
    m_isIgnore = isIgnore;
    if (m_actObj)
        m_actObj->NoteAttached(*this);
    if (!m_isIgnore)
        LoadRes();
}

void ActEvent::SetFinished(bool finished)
{
    const bool was = m_isFinished;
    m_isFinished = finished;
    if (m_actObj && was != finished)
        m_actObj->NoteFinished(*this, finished);
}

void ActEvent::LoadRes()
{
    if (m_hasLoadRes)
        return;
    // Set before the hook, so a LoadRes call from inside OnLoadRes returns at once.
    m_hasLoadRes = true;
    OnLoadRes();
}

void ActEvent::Start()
{
    m_hasTriggered = false;
    // Triggered at 0.2 and first stepped at 0.25, OnUpdate gets 0.05.
    m_lastUpdateTime = m_triggerTime;
    SetFinished(false);
    LoadRes();
}

void ActEvent::Stop(bool interrupt)
{
    if (m_isFinished || m_isIgnore)
        return;
    if (interrupt && m_hasTriggered && !m_canInterrupt)
        return;
    // Finished first, so a Stop from within OnStop does nothing.
    SetFinished(true);
    OnStop(interrupt);
}

void ActEvent::Destroy()
{
    Stop(true);
    OnRelease();
    m_hasLoadRes = false;
}

void ActEvent::SetIsIgnore(bool ignore)
{
    m_isIgnore = ignore;
    // OnStop is not called, and un-ignoring leaves the event idle until Start.
    SetFinished(true);
}

std::string ActEvent::KindName() const
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(*this);
    return type ? type->name : std::string();
}

void to_json(nlohmann::json& j, const ActEvent& evt) { Platform::TypeRegistry::WriteTyped(evt, j); }

std::shared_ptr<ActEvent> ActEventFromJson(const nlohmann::json& j, std::string* problem)
{
    std::unique_ptr<Platform::Object> made = Platform::TypeRegistry::ReadTyped(j, ActEvent::TYPE_NAME, problem);
    auto* evt = dynamic_cast<ActEvent*>(made.get());
    if (!evt) {
        if (made && problem) // registered under the base's name but not of its C++ type
            *problem = "the event kind is not an event";
        return nullptr;
    }
    // The shared pointer becomes the only owner; otherwise both would delete the event.
    made.release();
    return std::shared_ptr<ActEvent>(evt);
}

void RegisterActTypes()
{
    Platform::TypeRegistry::Register<ActEvent>(ActEvent::TYPE_NAME)
        .Field("m_triggerTime", &ActEvent::m_triggerTime)
        .Field("m_duration", &ActEvent::m_duration)
        .Field("m_isLoop", &ActEvent::m_isLoop)
        .Field("m_canInterrupt", &ActEvent::m_canInterrupt)
        .Field("m_enable", &ActEvent::m_enable);
}

} // namespace Basalt::Act
