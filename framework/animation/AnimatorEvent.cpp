/*
 * Moves events between memory and JSON. Reading has the type registry build the object named by
 * the JSON, then checks by cast that it really is an event before sharing it. For variable, owner
 * and condition fields the registry calls the codecs at the end, which pass the work to the Detail
 * functions or to the field type's own JSON functions.
 */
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

void to_json(nlohmann::json& j, const AnimatorEvent& evt) { Platform::TypeRegistry::WriteTyped(evt, j); }

std::shared_ptr<AnimatorEvent> AnimatorEventFromJson(const nlohmann::json& j, std::string* problem)
{
    std::unique_ptr<Platform::Object> made = Platform::TypeRegistry::ReadTyped(j, AnimatorEvent::TYPE_NAME, problem);
    auto* evt = dynamic_cast<AnimatorEvent*>(made.get());
    if (!evt) {
        if (made && problem) // registered under the base's name but not of its C++ type
            *problem = "the event kind is not an event";
        return nullptr;
    }
    // evt points at the same object, so made must let go before the shared pointer takes over;
    // otherwise both would delete it.
    made.release();
    return std::shared_ptr<AnimatorEvent>(evt);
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
        // The input is const, so the kind is filled in on a copy: {"value":1} in a VarFloat field
        // is read as if it had "$type":"VarFloat".
        nlohmann::json typed = in;
        typed["$type"] = std::string(kindName);
        read = NamedVariableFromJson(typed);
    }
    // The kind must match exactly: a VarInt in a VarFloat field is refused, and out keeps its old
    // value.
    if (!read || (!kindName.empty() && read->KindName() != kindName))
        return false;
    out = std::move(read);
    return true;
}

bool ReadOwnerField(const nlohmann::json& in, VarOwnerDefault& out)
{
    if (!in.is_object())
        return false;
    // Both shape checks come before from_json, so a refused value leaves out untouched. A missing
    // key passes.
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
