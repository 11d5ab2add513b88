#include "framework/animation/AnimatorEvent.h"

#include "framework/animation/Variables.h"
#include "platform/GameObject.h"

#include <nlohmann/json.hpp>

namespace Basalt {

Platform::GameObject* AnimatorEvent::FindInstance(std::string_view)
{
    return nullptr;
}

std::string AnimatorEvent::KindName() const
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(*this);
    return type ? type->name : std::string();
}

void to_json(nlohmann::json& j, const AnimatorEvent& evt)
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

std::shared_ptr<AnimatorEvent> AnimatorEventFromJson(const nlohmann::json& j, std::string* problem)
{
    auto fail = [problem](std::string why) -> std::shared_ptr<AnimatorEvent> {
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
    const Platform::TypeInfo* base = Platform::TypeRegistry::Find(AnimatorEvent::TYPE_NAME);
    if (!type || !base || !type->IsA(*base) || !type->construct)
        return fail("\"" + name + "\" is not a registered event kind");
    std::unique_ptr<Platform::Object> made = type->construct();
    auto* evt = dynamic_cast<AnimatorEvent*>(made.get());
    if (!evt)
        return fail("\"" + name + "\" is not a registered event kind");
    made.release();
    std::shared_ptr<AnimatorEvent> shared(evt);
    for (const Platform::FieldInfo* field : type->AllFields()) {
        const auto value = j.find(field->name);
        if (value == j.end())
            continue;
        if (!field->set(*evt, *value, nullptr))
            return fail("\"" + name + "\": field \"" + field->name + "\" does not fit its value");
    }
    return shared;
}

namespace Detail {

void WriteVariableField(nlohmann::json& out, const NamedVariable* variable)
{
    if (variable)
        to_json(out, *variable);
    else
        out = nullptr;
}

bool ReadVariableField(const nlohmann::json& in, std::string_view kindName, std::shared_ptr<NamedVariable>& out)
{
    if (in.is_null()) {
        out = nullptr;
        return true;
    }
    if (!in.is_object())
        return false;
    std::shared_ptr<NamedVariable> read;
    if (in.contains("$type") || kindName.empty()) {
        read = NamedVariableFromJson(in);
    } else {
        nlohmann::json typed = in;
        typed["$type"] = std::string(kindName);
        read = NamedVariableFromJson(typed);
    }
    if (!read || (!kindName.empty() && read->KindName() != kindName))
        return false;
    out = std::move(read);
    return true;
}

bool ReadOwnerField(const nlohmann::json& in, VarOwnerDefault& out)
{
    if (!in.is_object())
        return false;
    if (const auto option = in.find("ownerOption"); option != in.end() && !option->is_number_integer())
        return false;
    if (const auto list = in.find("sceneObject"); list != in.end() && !list->is_null() && !list->is_object())
        return false;
    from_json(in, out);
    return true;
}

} // namespace Detail

} // namespace Basalt

namespace Platform {

void FieldCodecFor<Basalt::VarOwnerDefault>::Write(nlohmann::json& out, const Basalt::VarOwnerDefault& value)
{
    Basalt::to_json(out, value);
}

bool FieldCodecFor<Basalt::VarOwnerDefault>::Read(const nlohmann::json& in, Basalt::VarOwnerDefault& value)
{
    return Basalt::Detail::ReadOwnerField(in, value);
}

void FieldCodecFor<Basalt::EventCondition>::Write(nlohmann::json& out, const Basalt::EventCondition& value)
{
    Basalt::to_json(out, value);
}

bool FieldCodecFor<Basalt::EventCondition>::Read(const nlohmann::json& in, Basalt::EventCondition& value)
{
    return Basalt::ReadEventCondition(in, value);
}

} // namespace Platform
