#include "framework/animation/act/ActEvent.h"

#include "framework/animation/act/ActObject.h"

#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

namespace Basalt::Act {

void ActEvent::Init(ActObject* act, bool isIgnore)
{
    m_actObj = act;
    m_isIgnore = isIgnore;
    NoteState();
    if (!m_isIgnore)
        LoadRes();
}

void ActEvent::SetFinished(bool finished)
{
    m_isFinished = finished;
    NoteState();
}

void ActEvent::NoteState()
{
    if (m_actObj)
        m_actObj->NoteState(*this);
}

void ActEvent::LoadRes()
{
    if (m_hasLoadRes)
        return;
    m_hasLoadRes = true;
    OnLoadRes();
}

void ActEvent::Start()
{
    m_hasTriggered = false;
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
    SetFinished(true);
}

std::string ActEvent::KindName() const
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(*this);
    return type ? type->name : std::string();
}

void to_json(nlohmann::json& j, const ActEvent& evt)
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(evt);
    if (!type) {
        j = nullptr;
        return;
    }
    j = nlohmann::json::object();
    j["$type"] = type->name;
    for (const Platform::FieldInfo* field : type->AllFields())
        field->get(evt, j[field->name]);
}

std::shared_ptr<ActEvent> ActEventFromJson(const nlohmann::json& j, std::string* problem)
{
    auto fail = [problem](std::string why) -> std::shared_ptr<ActEvent> {
        if (problem)
            *problem = std::move(why);
        return nullptr;
    };
    if (!j.is_object())
        return fail("an event is not an object");
    const auto kind = j.find("$type");
    if (kind == j.end() || !kind->is_string())
        return fail("an event without \"$type\"");
    const std::string& name = kind->get_ref<const std::string&>();
    const Platform::TypeInfo* type = Platform::TypeRegistry::Find(name);
    const Platform::TypeInfo* base = Platform::TypeRegistry::Find(ActEvent::TYPE_NAME);
    if (!type || !base || !type->IsA(*base) || !type->construct)
        return fail("\"" + name + "\" is not a registered event kind");
    std::unique_ptr<Platform::Object> made = type->construct();
    auto* evt = dynamic_cast<ActEvent*>(made.get());
    if (!evt)
        return fail("\"" + name + "\" is not a registered event kind");
    made.release();
    std::shared_ptr<ActEvent> shared(evt);
    for (const Platform::FieldInfo* field : type->AllFields()) {
        const auto value = j.find(field->name);
        if (value == j.end())
            continue;
        if (!field->set(*evt, *value, nullptr))
            return fail("\"" + name + "\": field \"" + field->name + "\" does not fit its value");
    }
    return shared;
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
