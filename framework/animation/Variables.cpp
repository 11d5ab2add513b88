/*
 * Holds a list of named, typed variables and turns it into JSON text and back. One table,
 * Codecs(), pairs each kind's "$type" name with a writer and a reader; to_json walks it by
 * run-time type and ReadItem by name, so a new kind needs an entry there to keep its value.
 * Reading is lenient: a value of the wrong form mostly becomes zero, false or none, and an item
 * that cannot be identified is skipped with a warning while the rest is kept. The lookups return
 * shared pointers, so a caller changes the stored variable itself.
 */
#include "framework/animation/Variables.h"

#include "framework/core/Culture.h"
#include "framework/core/GeneralUtils.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/JsonUtil.h"
#include "framework/diagnostics/Log.h"
#include "platform/JsonDepth.h"
#include "platform/TypeRegistry.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

namespace Basalt {

namespace {

using nlohmann::json;

// The exact kind of a variable (not a base or derived one).
bool IsExactly(const std::shared_ptr<NamedVariable>& variable, const std::type_info& kind)
{
    // A null entry matches no kind. Taking typeid of a reference gives the object's run-time type,
    // so an object of a derived class does not match its base.
    if (!variable)
        return false;
    const NamedVariable& object = *variable;
    return typeid(object) == kind;
}

// ---- Numbers and the vector texts ------------------------------------------------------------

// The shortest decimal text that reads back to the same float, whatever the current culture.
std::string FloatText(float value)
{
    return SafeFormat(*Culture::Invariant(), "{0}", value);
}

// As a JSON number: the double nearest to the float's shortest text, so 0.1f is stored as 0.1.
json FloatJson(float value)
{
    // Widening 0.1f directly gives about 0.10000000149; parsing its text "0.1" as a double gives
    // 0.1. The widened value stays as the result if the text does not parse.
    double number = static_cast<double>(value);
    const std::string text = FloatText(value);
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

float ParseFloat(std::string_view text)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed first: " +1.5
    // " is read as 1.5.
    const std::string trimmed = GeneralUtils::Trim(text);
    std::string_view digits = trimmed;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text has to be a number: "1.5x" gives 0, not 1.5. An empty text or one beyond a
    // float's range, such as "1e50", gives 0 too.
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value;
}

float ReadFloat(const json& value)
{
    if (value.is_number()) {
        // Like a text beyond a float's range: it does not parse (an infinity would be written
        // back as null).
        float f = 0;
        return Platform::FieldCodec::Read(value, f) ? f : 0;
    }
    if (value.is_string())
        return ParseFloat(value.get_ref<const std::string&>());
    return 0;
}

float ReadField(const json& object, const char* name)
{
    if (!object.is_object())
        return 0;
    // An absent field counts as 0, so a colour stored without "a" is read with alpha 0.
    const auto it = object.find(name);
    return it == object.end() ? 0 : ReadFloat(*it);
}

int32_t ReadInt(const json& value)
{
    if (value.is_number_integer()) {
        const auto wide = value.get<int64_t>();
        if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
            return 0;
        return static_cast<int32_t>(wide);
    }
    if (value.is_number_unsigned())
        return 0; // beyond int64, so beyond int32
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Written as a negated range test so that NaN fails it as well. Converting a double
        // outside int32 would be undefined, so 3e9 gives 0; within the range the fraction is cut
        // off, 2.9 to 2 and -2.9 to -2.
        if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()))
            return 0;
        return static_cast<int32_t>(d);
    }
    if (value.is_string())
        return GeneralUtils::ForceInt(value.get_ref<const std::string&>());
    return 0;
}

bool ReadBool(const json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string())
        return GeneralUtils::ForceBool(value.get_ref<const std::string&>());
    // Any number other than zero is true, 0.5 included; null, arrays and objects fall through to
    // false.
    if (value.is_number())
        return value.get<double>() != 0;
    return false;
}

// ---- One entry per kind ----------------------------------------------------------------------

struct KindCodec {
    // Compared with an item's "$type" in ReadItem, exactly and with case.
    std::string_view name;
    std::function<bool(const NamedVariable&, json&)> write; // false: not this kind
    std::function<std::shared_ptr<NamedVariable>(const json* value)> read; // value may be absent
};

template <class Kind> bool IsKind(const NamedVariable& v)
{
    return typeid(v) == typeid(Kind);
}

// Wraps two functions that know only the bare value into an entry that works on NamedVariable, so
// the table can hold all kinds side by side.
template <class Kind, class Write, class Read> KindCodec Codec(Write write, Read read)
{
    return KindCodec {
        Kind::KIND_NAME,
        [write](const NamedVariable& v, json& out) {
            // This check is what makes the static_cast below valid, and its false result lets
            // to_json go on to the next entry.
            if (!IsKind<Kind>(v))
                return false;
            out = write(static_cast<const Kind&>(v).value);
            return true;
        },
        [read](const json* value) -> std::shared_ptr<NamedVariable> {
            // Without a "value" the variable keeps its kind's default. A null that is present does
            // go through read, which turns it into 0 for a VarInt and into no text for a
            // VarString.
            auto variable = std::make_shared<Kind>();
            if (value != nullptr)
                read(*value, variable->value);
            return variable;
        },
    };
}

const std::vector<KindCodec>& Codecs()
{
    // Built on first use and never deleted, so the table is still there for code that runs while
    // static objects are being destroyed at exit.
    static const auto* s_codecs = new std::vector<KindCodec> {
        Codec<VarBool>([](bool v) { return json(v); }, [](const json& j, bool& v) { v = ReadBool(j); }),
        Codec<VarInt>([](int32_t v) { return json(v); }, [](const json& j, int32_t& v) { v = ReadInt(j); }),
        Codec<VarFloat>(
            [](float v) { return FloatJson(v); }, [](const json& j, float& v) { v = ReadFloat(j); }),
        Codec<VarString>([](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); },
            [](const json& j, std::optional<std::string>& v) {
                // Other values are not converted: the number 5 becomes no text, not "5". An empty
                // text stays an empty text, distinct from none.
                if (j.is_string())
                    v = j.get<std::string>();
                else
                    v = std::nullopt;
            }),
        // Vectors and rotations in the JSON utility's text forms ("x,y,z").
        Codec<VarVector2>([](Platform::Vector2 v) { return json(v); },
            [](const json& j, Platform::Vector2& v) { v = j.get<Platform::Vector2>(); }),
        Codec<VarVector3>([](Platform::Vector3 v) { return json(v); },
            [](const json& j, Platform::Vector3& v) { v = j.get<Platform::Vector3>(); }),
        Codec<VarQuaternion>([](Platform::Quaternion v) { return json(v); },
            [](const json& j, Platform::Quaternion& v) { v = j.get<Platform::Quaternion>(); }),
        Codec<VarColor>(
            [](Color v) {
                // A braced list whose elements are all pairs starting with a text becomes a JSON
                // object, not an array.
                return json { { "r", FloatJson(v.r) }, { "g", FloatJson(v.g) }, { "b", FloatJson(v.b) },
                    { "a", FloatJson(v.a) } };
            },
            [](const json& j, Color& v) {
                v = { ReadField(j, "r"), ReadField(j, "g"), ReadField(j, "b"), ReadField(j, "a") };
            }),
        Codec<VarRect>(
            [](Rect v) {
                return json { { "x", FloatJson(v.x) }, { "y", FloatJson(v.y) },
                    { "width", FloatJson(v.width) }, { "height", FloatJson(v.height) } };
            },
            [](const json& j, Rect& v) {
                v = { ReadField(j, "x"), ReadField(j, "y"), ReadField(j, "width"), ReadField(j, "height") };
            }),
        // References are not stored: written as nothing, read back as none.
        Codec<VarMaterial>([](const auto&) { return json(nullptr); }, [](const json&, auto&) {}),
        Codec<VarTexture>([](const auto&) { return json(nullptr); }, [](const json&, auto&) {}),
        Codec<VarObject>([](const auto&) { return json(nullptr); }, [](const json&, auto&) {}),
        Codec<VarSceneObject>([](const auto&) { return json(nullptr); }, [](const json&, auto&) {}),
        Codec<VarSceneObjects>([](const auto&) { return json::array(); }, [](const json&, auto&) {}),
    };
    return *s_codecs;
}

// Returns null and puts the reason in problem instead of logging, so each caller can word its own
// warning, with or without an item index.
std::shared_ptr<NamedVariable> ReadItem(const json& item, std::string& problem)
{
    if (!item.is_object()) {
        problem = "not an object";
        return nullptr;
    }
    const auto type = item.find("$type");
    if (type == item.end() || !type->is_string()) {
        problem = "no \"$type\"";
        return nullptr;
    }
    const std::string& kind = type->get_ref<const std::string&>();
    for (const KindCodec& codec : Codecs()) {
        if (codec.name != kind)
            continue;
        const auto value = item.find("value");
        auto variable = codec.read(value == item.end() ? nullptr : &*value);
        // "useVariable" and "name" are optional and keep the new variable's defaults when absent.
        // A name that is not a text is ignored without rejecting the item.
        if (const auto use = item.find("useVariable"); use != item.end())
            variable->useVariable = ReadBool(*use);
        if (const auto name = item.find("name"); name != item.end() && name->is_string())
            variable->name = name->get<std::string>();
        return variable;
    }
    problem = "unknown \"$type\" \"" + kind + "\"";
    return nullptr;
}

} // namespace

// ---- Variables -------------------------------------------------------------------------------

void Variables::AddVariables(std::shared_ptr<NamedVariable> var)
{
    if (!var)
        return;
    // The first variable of a name wins, whatever its kind; a second one is dropped silently. Only
    // this method checks that: from_json appends directly, so repeated names in a text, or in a
    // list filled by hand, do occur.
    for (const auto& existing : variables)
        if (existing && existing->name == var->name)
            return;
    variables.push_back(std::move(var));
}

std::vector<std::shared_ptr<NamedVariable>> Variables::GetNames(const std::type_info& kind) const
{
    // Collects the variables themselves, not their names, in list order; the result is empty when
    // none is exactly of the kind.
    std::vector<std::shared_ptr<NamedVariable>> found;
    for (const auto& v : variables)
        if (IsExactly(v, kind))
            found.push_back(v);
    return found;
}

std::shared_ptr<NamedVariable> Variables::GetVariable(std::string_view name) const
{
    for (const auto& v : variables)
        if (v && v->name == name)
            return v;
    return nullptr;
}

std::shared_ptr<NamedVariable> Variables::GetVariable(std::string_view name, const std::type_info& kind) const
{
    // Passes over variables of the same name but another kind, unlike GetInt, GetFloat and
    // GetVector3.
    for (const auto& v : variables)
        if (IsExactly(v, kind) && v->name == name)
            return v;
    return nullptr;
}

namespace {
// Takes the first variable of the name and only then checks its kind. With a VarInt "hp" ahead of
// a VarFloat "hp", GetFloat("hp") is null, while GetVariable("hp", typeid(VarFloat)) finds the
// second.
template <class Kind> std::shared_ptr<Kind> FirstOfNameIfKind(const Variables& vars, std::string_view name)
{
    auto v = vars.GetVariable(name);
    return IsExactly(v, typeid(Kind)) ? std::static_pointer_cast<Kind>(v) : nullptr;
}
} // namespace

std::shared_ptr<VarInt> Variables::GetInt(std::string_view name) const
{
    return FirstOfNameIfKind<VarInt>(*this, name);
}
std::shared_ptr<VarFloat> Variables::GetFloat(std::string_view name) const
{
    return FirstOfNameIfKind<VarFloat>(*this, name);
}
std::shared_ptr<VarVector3> Variables::GetVector3(std::string_view name) const
{
    return FirstOfNameIfKind<VarVector3>(*this, name);
}

std::string Variables::ToJson() const
{
    json j;
    to_json(j, *this);
    // dump throws when a name or a text value is not valid UTF-8.
    return j.dump();
}

std::optional<Variables> Variables::FromJson(std::string_view text)
{
    // Bounded before parsing: reading an item copies it, once per level of its nesting.
    if (Platform::JsonNestingDepth(text, Platform::MAX_DOCUMENT_NESTING) > Platform::MAX_DOCUMENT_NESTING) {
        Log::AnimatorEvent().Warning("Variables.FromJson() - the text nests deeper than {0} levels", Platform::MAX_DOCUMENT_NESTING);
        return std::nullopt;
    }
    // The last argument turns parse exceptions off; a syntax error comes back as a discarded
    // value, tested next.
    const json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::AnimatorEvent().Warning("Variables.FromJson() - the text is not a JSON object");
        return std::nullopt;
    }
    Variables vars;
    // An object without a "variables" array still succeeds, with an empty list; only text that is
    // no object, or nests too deep, gives nullopt.
    from_json(j, vars);
    return vars;
}

// ---- JSON ------------------------------------------------------------------------------------

void to_json(json& j, const NamedVariable& variable)
{
    j = json::object();
    j["$type"] = std::string(variable.KindName());
    j["useVariable"] = variable.useVariable;
    j["name"] = variable.name;
    json value;
    // Stops at the first entry that accepts the variable. If none does, value is still null and is
    // stored so.
    for (const KindCodec& codec : Codecs())
        if (codec.write(variable, value))
            break;
    j["value"] = std::move(value);
}

std::shared_ptr<NamedVariable> NamedVariableFromJson(const json& j)
{
    std::string problem;
    auto variable = ReadItem(j, problem);
    if (!variable)
        Log::AnimatorEvent().Warning("NamedVariable.FromJson() - skipped a variable: {0}", problem);
    return variable;
}

void to_json(json& j, const Variables& vars)
{
    json list = json::array();
    for (const auto& v : vars.variables) {
        // Null entries are left out, so positions in the JSON list can differ from those in
        // variables.
        if (!v)
            continue;
        json item;
        to_json(item, *v);
        list.push_back(std::move(item));
    }
    // The single pair in braces makes an object with one key, the form from_json looks for.
    j = json { { "variables", std::move(list) } };
}

void from_json(const json& j, Variables& vars)
{
    // Emptied before any check, so unusable JSON leaves an empty list and not the earlier
    // variables.
    vars.variables.clear();
    if (!j.is_object())
        return;
    const auto list = j.find("variables");
    if (list == j.end() || !list->is_array())
        return;
    // Goes by index so that the warning can name the item. If the second of three items is bad,
    // "item 1" is reported and two variables remain.
    for (size_t i = 0; i < list->size(); ++i) {
        std::string problem;
        if (auto variable = ReadItem((*list)[i], problem))
            vars.variables.push_back(std::move(variable));
        else
            Log::AnimatorEvent().Warning("Variables.FromJson() - skipped item {0}: {1}", i, problem);
    }
}

void to_json(json& j, const VarOwnerDefault& owner)
{
    j = json::object();
    j["ownerOption"] = static_cast<int32_t>(owner.ownerOption);
    // The cast selects the NamedVariable overload, which still finds the real kind by run-time
    // type. For scene objects the stored value is an empty array; only the name and the
    // useVariable flag carry information.
    if (owner.sceneObject)
        to_json(j["sceneObject"], static_cast<const NamedVariable&>(*owner.sceneObject));
    else
        j["sceneObject"] = nullptr;
}

void from_json(const json& j, VarOwnerDefault& owner)
{
    // Both members are reset first, so a missing or malformed part gives the defaults and nothing
    // of the old state survives.
    owner.ownerOption = OwnerDefaultOption::UseOwner;
    owner.sceneObject = nullptr;
    if (!j.is_object())
        return;
    // Only 1 selects the specified object; 0, 2 or an unreadable option keeps UseOwner.
    if (const auto option = j.find("ownerOption"); option != j.end() && ReadInt(*option) == 1)
        owner.ownerOption = OwnerDefaultOption::SpecifySceneObject;
    // The kind is fixed here, so "$type" is not checked, and "value" is ignored because references
    // are not stored. A null "sceneObject" leaves the pointer null, which matches what to_json
    // writes for one.
    if (const auto scene = j.find("sceneObject"); scene != j.end() && scene->is_object()) {
        auto list = std::make_shared<VarSceneObjects>();
        if (const auto use = scene->find("useVariable"); use != scene->end())
            list->useVariable = ReadBool(*use);
        if (const auto name = scene->find("name"); name != scene->end() && name->is_string())
            list->name = name->get<std::string>();
        owner.sceneObject = std::move(list);
    }
}

} // namespace Basalt
