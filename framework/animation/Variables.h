#pragma once

// Variables: an ordered list of named variables (NamedVariable.h), as an animator event emitter
// keeps it in its event data and its events look variables up in it.
//
//   Basalt::Variables vars;
//   vars.AddVariables(std::make_shared<Basalt::VarFloat>("speed"));
//   vars.AddVariables(std::make_shared<Basalt::VarInt>("speed"));   // ignored: the name is taken
//   std::shared_ptr<Basalt::VarFloat> speed = vars.GetFloat("speed");
//
// Names compare exactly. AddVariables keeps the first variable of a name, of whatever kind.
// GetVariable(name) is the first variable of that name; GetVariable<Kind>(name) the first of that
// name whose kind is exactly Kind. GetInt/GetFloat/GetVector3 take the first variable of the name
// and give it only when it is of the asked kind (a later one of that kind is not sought).
// Look-ups that find nothing give null.
//
// Stored form: JSON text, written and read by ToJson/FromJson (or nlohmann's to_json/from_json):
//
//   {"variables":[{"$type":"VarFloat","useVariable":false,"name":"speed","value":2.5},
//                 {"$type":"VarVector3","useVariable":true,"name":"dir","value":"0,1,0"}]}
//
// "$type" is the kind's class name, so a read list keeps each item's kind. Values: booleans,
// numbers and texts as JSON values (a VarString that is none as null); vectors and rotations in
// the text forms of JsonUtil.h ("x,y", "x,y,z", "x,y,z,w"); colours
// {"r","g","b","a"} and rectangles {"x","y","width","height"} as objects. Engine object and
// scene object references are not stored: written as null (a list as []), read back as none.
// Reading skips items it cannot use (no or an unknown "$type") with a warning on the
// AnimatorEvent logger and keeps the rest; numbers that do not parse read as 0 (so do numbers
// beyond a float's range for float values). A text nested deeper than 64 levels is refused whole
// (platform/JsonDepth.h).

#include "framework/animation/NamedVariable.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Basalt {

class Variables {
public:
    std::vector<std::shared_ptr<NamedVariable>> variables;

    void Clear() { variables.clear(); }
    // Appends var unless a variable of the same name is already there (then nothing changes).
    void AddVariables(std::shared_ptr<NamedVariable> var);

    // Every variable of exactly this kind, in list order.
    std::vector<std::shared_ptr<NamedVariable>> GetNames(const std::type_info& kind) const;
    template <class Kind> std::vector<std::shared_ptr<Kind>> GetNames() const
    {
        std::vector<std::shared_ptr<Kind>> found;
        for (const auto& v : GetNames(typeid(Kind)))
            found.push_back(std::static_pointer_cast<Kind>(v));
        return found;
    }

    std::shared_ptr<NamedVariable> GetVariable(std::string_view name) const;
    std::shared_ptr<NamedVariable> GetVariable(std::string_view name, const std::type_info& kind) const;
    template <class Kind> std::shared_ptr<Kind> GetVariable(std::string_view name) const
    {
        return std::static_pointer_cast<Kind>(GetVariable(name, typeid(Kind)));
    }

    std::shared_ptr<VarInt> GetInt(std::string_view name) const;
    std::shared_ptr<VarFloat> GetFloat(std::string_view name) const;
    std::shared_ptr<VarVector3> GetVector3(std::string_view name) const;

    std::string ToJson() const;
    // None (and a warning on AnimatorEvent) when the text is not JSON or not an object.
    static std::optional<Variables> FromJson(std::string_view json);
};

// The JSON forms above, for code that stores variables inside its own JSON.
void to_json(nlohmann::json& json, const NamedVariable& variable);
// A variable of the kind "$type" names; null for an item that cannot be used.
std::shared_ptr<NamedVariable> NamedVariableFromJson(const nlohmann::json& json);
void to_json(nlohmann::json& json, const Variables& variables);
void from_json(const nlohmann::json& json, Variables& variables);
// {"ownerOption":0,"sceneObject":{...}}; a missing or null sceneObject reads as none.
void to_json(nlohmann::json& json, const VarOwnerDefault& owner);
void from_json(const nlohmann::json& json, VarOwnerDefault& owner);

} // namespace Basalt
