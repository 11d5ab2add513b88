#pragma once
// ShowAttribute: marks a field for editing tools with a label, a type and a visibility condition.
//
// Attached when the field is registered (TypeRegistry.h):
//
//     Platform::TypeRegistry::Register<Spawner, Platform::Component>("Games.Spawner")
//         .Field("mode", &Spawner::mode, Basalt::ShowAttribute("Mode"))
//         .Field("radius", &Spawner::radius, Basalt::ShowAttribute("Radius", "mode", { Mode::Circle }))
//         .Field("label", &Spawner::label, Basalt::ShowAttribute("Label", "kind", { "text", 2 }));
//     const auto* show = info->FindField("radius")->Attribute<Basalt::ShowAttribute>();
//     if (show->IsVisible(spawner)) ...
//
// IsVisible(obj): true when no visibility field or no value list is set; otherwise the public
// field of that name is looked up on the object's registered type (own or inherited): a type or
// field it lacks gives false; the field's current value equal to any listed value gives true,
// else false. Values compare as JSON values, the way fields are read (numbers by value, so 2
// equals 2.0; an enumeration as its number; texts exactly).
#include "platform/TypeRegistry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

namespace Basalt {

// One value of a visibility list.
class ShowValue {
public:
    ShowValue(bool v) : m_value(v) {}
    ShowValue(int v) : m_value(int64_t(v)) {}
    ShowValue(int64_t v) : m_value(v) {}
    ShowValue(uint32_t v) : m_value(int64_t(v)) {}
    ShowValue(float v) : m_value(double(v)) {}
    ShowValue(double v) : m_value(v) {}
    ShowValue(const char* v) : m_value(std::string(v)) {}
    ShowValue(std::string v) : m_value(std::move(v)) {}
    template <class E>
        requires std::is_enum_v<E>
    ShowValue(E v) : m_value(int64_t(v)) {}

    const std::variant<bool, int64_t, double, std::string>& Get() const { return m_value; }

private:
    std::variant<bool, int64_t, double, std::string> m_value;
};

class ShowAttribute : public Platform::FieldAttribute {
public:
    explicit ShowAttribute(std::string name);
    explicit ShowAttribute(std::type_index type);
    ShowAttribute(std::string name, std::type_index type);
    ShowAttribute(std::string name, std::string visibleField, std::vector<ShowValue> visibleValue);

    const std::string& name() const { return m_name; }
    std::optional<std::type_index> type() const { return m_type; }
    const std::string& visibleField() const { return m_visibleField; }
    const std::vector<ShowValue>& visibleValue() const { return m_visibleValue; }

    bool IsVisible(const Platform::Object& obj) const;

private:
    std::string m_name;
    std::optional<std::type_index> m_type;
    std::string m_visibleField;
    std::vector<ShowValue> m_visibleValue;
};

} // namespace Basalt
