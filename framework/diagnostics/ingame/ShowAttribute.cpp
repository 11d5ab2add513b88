/*
 * Holds a display name, a type and an optional visibility condition, and evaluates that condition
 * against a live object. IsVisible finds the named field through the type registry and compares
 * its value, as JSON, with the accepted ones.
 */
#include "framework/diagnostics/ingame/ShowAttribute.h"

#include <nlohmann/json.hpp>

namespace Basalt {

namespace {

// Converts whichever alternative is held to its own JSON kind, so the number 1 does not equal the
// string "1".
nlohmann::json ToJson(const ShowValue& value)
{
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value.Get());
}

} // namespace

ShowAttribute::ShowAttribute(std::string name) : m_name(std::move(name)) {}

ShowAttribute::ShowAttribute(std::type_index type) : m_type(type) {}

ShowAttribute::ShowAttribute(std::string name, std::type_index type) : m_name(std::move(name)), m_type(type) {}

ShowAttribute::ShowAttribute(std::string name, std::string visibleField, std::vector<ShowValue> visibleValue)
    : m_name(std::move(name))
    , m_visibleField(std::move(visibleField))
    , m_visibleValue(std::move(visibleValue))
{ }

bool ShowAttribute::IsVisible(const Platform::Object& obj) const
{
    // A condition needs both a field name and at least one value; lacking either, the answer is
    // visible.
    if (m_visibleField.empty() || m_visibleValue.empty())
        return true;
    const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(obj);
    const Platform::FieldInfo* field = type ? type->FindField(m_visibleField) : nullptr;
    // An unregistered type, an unknown field or one without a getter hides the item instead of
    // showing it.
    if (!field || !field->get)
        return false;
    nlohmann::json current;
    field->get(obj, current);
    // One match is enough: accepted values 1 and 2 show the item when the field holds 2.
    for (const ShowValue& value : m_visibleValue)
        if (current == ToJson(value))
            return true;
    return false;
}

} // namespace Basalt
