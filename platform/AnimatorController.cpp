/*
 * Turns the JSON text of an animator controller into a checked description in memory, and writes
 * such a description back as JSON. Parsing takes the parameters first, then the layers, and within
 * a layer the states before the transitions, because conditions need the parameters' types and
 * transitions name states. One Reader is handed down through the reading functions and holds the
 * first problem; a false result travels back up to Parse, which then returns null with an error
 * text instead of a half-read controller. The same name tables serve reading and writing, so the
 * two directions agree on the spelling.
 */
#include "platform/AnimatorController.h"

#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

namespace Platform {

namespace {

using nlohmann::json;

// One row of a name table. The enum value is kept as an int32_t so that the same lookups work for
// both enums.
struct Named {
    const char* name;
    int32_t value;
};

// These spellings are the ones in the JSON text: renaming one makes text that was written earlier
// fail to parse.
constexpr Named PARAMETER_TYPES[] = {
    { "Float", static_cast<int32_t>(AnimatorParameterType::Float) },
    { "Int", static_cast<int32_t>(AnimatorParameterType::Int) },
    { "Bool", static_cast<int32_t>(AnimatorParameterType::Bool) },
    { "Trigger", static_cast<int32_t>(AnimatorParameterType::Trigger) },
};

constexpr Named CONDITION_MODES[] = {
    { "True", static_cast<int32_t>(AnimatorConditionMode::True) },
    { "False", static_cast<int32_t>(AnimatorConditionMode::False) },
    { "Greater", static_cast<int32_t>(AnimatorConditionMode::Greater) },
    { "Less", static_cast<int32_t>(AnimatorConditionMode::Less) },
    { "Equals", static_cast<int32_t>(AnimatorConditionMode::Equals) },
    { "NotEqual", static_cast<int32_t>(AnimatorConditionMode::NotEqual) },
    { "Trigger", static_cast<int32_t>(AnimatorConditionMode::Trigger) },
};

// Searches the table by value. A value without a row gives "?", which ValueOf finds in neither
// table, so text written with it does not parse again.
template <size_t N>
const char* NameOf(const Named (&table)[N], int32_t value)
{
    for (const Named& n : table)
        if (n.value == value)
            return n.name;
    return "?";
}

// The match is exact, including case: "float" is not "Float". On failure out keeps its old value.
template <size_t N>
bool ValueOf(const Named (&table)[N], std::string_view name, int32_t& out)
{
    for (const Named& n : table)
        if (name == n.name) {
            out = n.value;
            return true;
        }
    return false;
}

// Decides which tests a parameter type allows. A Float has no Equals or NotEqual, only Greater and
// Less; an Int takes all four. ReadCondition relies on this to refuse a mismatch while loading.
bool ModeFits(AnimatorParameterType type, AnimatorConditionMode mode)
{
    switch (type) {
    case AnimatorParameterType::Float:
        return mode == AnimatorConditionMode::Greater || mode == AnimatorConditionMode::Less;
    case AnimatorParameterType::Int:
        return mode == AnimatorConditionMode::Greater || mode == AnimatorConditionMode::Less
            || mode == AnimatorConditionMode::Equals || mode == AnimatorConditionMode::NotEqual;
    case AnimatorParameterType::Bool:
        return mode == AnimatorConditionMode::True || mode == AnimatorConditionMode::False;
    case AnimatorParameterType::Trigger:
        return mode == AnimatorConditionMode::Trigger;
    }
    // Reached only by a type value outside the four enumerators.
    return false;
}

// A reader that stops at the first problem and keeps the reason.
class Reader {
public:
    std::string problem;

    // Always returns false, so a caller can record the problem and leave in one return statement.
    // Only the first reason is kept; a later call does not overwrite it.
    bool Fail(std::string why)
    {
        if (problem.empty())
            problem = std::move(why);
        return false;
    }

    // Reads a text member. A missing or null optional member succeeds and leaves out untouched, so
    // the caller's default stands. A member of another type fails even when it is optional, while
    // an empty text fails only when it is required.
    bool Text(const json& object, const char* key, std::string& out, bool required, std::string_view where)
    {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return !required || Fail(std::string(where) + ": \"" + key + "\" is missing");
        // Checked before get, which throws on a value of the wrong type; problems here are
        // reported through Fail, not by exceptions.
        if (!it->is_string())
            return Fail(std::string(where) + ": \"" + key + "\" must be a text");
        out = it->get<std::string>();
        if (required && out.empty())
            return Fail(std::string(where) + ": \"" + key + "\" is empty");
        return true;
    }

    // Reads an optional number into out, which keeps the caller's default when the member is
    // missing or null. The upper bound is 1e9; inclusive says whether minimum itself is allowed.
    // With minimum 0, a speed of 0 is refused (exclusive) but a duration of 0 passes (inclusive).
    bool Number(const json& object, const char* key, float& out, float minimum, bool inclusive, std::string_view where)
    {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return true;
        if (!it->is_number())
            return Fail(std::string(where) + ": \"" + key + "\" must be a number");
        // The range holds for the float kept, not the number written: a speed of 1e-60 is a
        // speed of 0 once it is a float.
        float v = 0;
        if (!FieldCodec::Read(*it, v) || v > 1e9f || (inclusive ? v < minimum : v <= minimum))
            return Fail(std::string(where) + ": \"" + key + "\" is out of range");
        out = v;
        return true;
    }

    // Returns null only after recording a problem. A missing or null member gives a shared empty
    // array, so callers simply loop zero times. Any other result points into the parsed document
    // and is valid only as long as that document lives.
    const json* Array(const json& object, const char* key, std::string_view where)
    {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            static const json empty = json::array();
            return &empty;
        }
        if (!it->is_array()) {
            Fail(std::string(where) + ": \"" + key + "\" must be an array");
            return nullptr;
        }
        return &*it;
    }
};

// Fills p from one JSON object. On failure p may be partly filled, and the caller drops it.
bool ReadParameter(Reader& r, const json& j, AnimatorControllerParameter& p)
{
    if (!j.is_object())
        return r.Fail("a parameter is not an object");
    if (!r.Text(j, "name", p.name, true, "parameter"))
        return false;
    // From here on messages can name the parameter, since its name is now known to be present and
    // not empty.
    const std::string where = "parameter \"" + p.name + "\"";
    std::string type;
    if (!r.Text(j, "type", type, true, where))
        return false;
    int32_t value = 0;
    if (!ValueOf(PARAMETER_TYPES, type, value))
        return r.Fail(where + ": unknown type \"" + type + "\"");
    p.type = static_cast<AnimatorParameterType>(value);
    const auto def = j.find("default");
    // Without a default the value p was constructed with stays.
    if (def == j.end() || def->is_null())
        return true;
    switch (p.type) {
    case AnimatorParameterType::Float:
        if (!FieldCodec::Read(*def, p.defaultFloat))
            return r.Fail(where + ": \"default\" must be a number a float holds");
        return true;
    case AnimatorParameterType::Int:
        // Tests how the number was parsed, not just its value: 3 is an integer, while 3.0 is
        // floating point and is refused here.
        if (!def->is_number_integer() || def->get<int64_t>() < INT32_MIN || def->get<int64_t>() > INT32_MAX)
            return r.Fail(where + ": \"default\" must be a 32-bit whole number");
        p.defaultInt = static_cast<int32_t>(def->get<int64_t>());
        return true;
    case AnimatorParameterType::Bool:
    case AnimatorParameterType::Trigger:
        if (!def->is_boolean())
            return r.Fail(where + ": \"default\" must be true or false");
        p.defaultBool = def->get<bool>();
        return true;
    }
    return true;
}

// Reads one condition and checks it against the parameter it names, so parameters must already be
// complete. The result depends on that type: it limits the modes and decides how the threshold is
// read.
bool ReadCondition(Reader& r, const json& j, const std::vector<AnimatorControllerParameter>& parameters,
                   AnimatorCondition& c, std::string_view where)
{
    if (!j.is_object())
        return r.Fail(std::string(where) + ": a condition is not an object");
    if (!r.Text(j, "parameter", c.parameter, true, where))
        return false;
    const AnimatorControllerParameter* p = nullptr;
    // The loop does not stop at a match, which makes no difference because Parse has already
    // refused repeated names.
    for (const auto& candidate : parameters)
        if (candidate.name == c.parameter)
            p = &candidate;
    if (!p)
        return r.Fail(std::string(where) + ": unknown parameter \"" + c.parameter + "\"");
    std::string mode;
    if (!r.Text(j, "mode", mode, true, where))
        return false;
    int32_t value = 0;
    // An unknown mode and a known mode of the wrong type share one message. The order matters:
    // value is meaningful for ModeFits only once ValueOf has succeeded.
    if (!ValueOf(CONDITION_MODES, mode, value) || !ModeFits(p->type, static_cast<AnimatorConditionMode>(value)))
        return r.Fail(std::string(where) + ": mode \"" + mode + "\" does not fit the " + AnimatorParameterTypeName(p->type)
                      + " parameter \"" + c.parameter + "\"");
    c.mode = static_cast<AnimatorConditionMode>(value);
    // Bool and Trigger conditions need no threshold; one present in the text is ignored.
    if (p->type == AnimatorParameterType::Float || p->type == AnimatorParameterType::Int) {
        const auto t = j.find("threshold");
        if (t == j.end() || !t->is_number())
            return r.Fail(std::string(where) + ": \"threshold\" must be a number");
        if (p->type == AnimatorParameterType::Int) {
            // Kept whole: a float would round thresholds beyond 2^24 to a neighbour, and
            // INT32_MAX up to a value no int holds.
            int32_t whole = 0;
            if (!FieldCodec::Read(*t, whole)) {
                const double v = t->get<double>();
                // Second chance for a number the codec refused. 1e3 parses as 1000.0, equals its
                // floor and is in range, so it becomes 1000; 2.5 differs from its floor 2 and
                // fails. The range test must come before the cast, which is undefined for a double
                // outside int32_t. A double holds both limits exactly.
                if (v != std::floor(v) || v < INT32_MIN || v > INT32_MAX)
                    return r.Fail(std::string(where) + ": \"threshold\" of an Int parameter must be a 32-bit whole number");
                whole = static_cast<int32_t>(v);
            }
            c.threshold = whole;
        } else {
            // A float parameter is compared as a float: the threshold is the float nearest it.
            float threshold = 0;
            if (!FieldCodec::Read(*t, threshold))
                return r.Fail(std::string(where) + ": \"threshold\" must be a number a float holds");
            c.threshold = threshold;
        }
    }
    return true;
}

// Reads one layer in dependency order: states, default state, transitions. The set of state names
// built in the first step is what the other two are checked against.
bool ReadLayer(Reader& r, const json& j, const std::vector<AnimatorControllerParameter>& parameters, AnimatorLayerDesc& layer)
{
    if (!j.is_object())
        return r.Fail("a layer is not an object");
    if (!r.Text(j, "name", layer.name, true, "layer"))
        return false;
    const std::string where = "layer \"" + layer.name + "\"";
    const json* states = r.Array(j, "states", where);
    if (!states)
        return false;
    if (states->empty())
        return r.Fail(where + ": no states");
    std::set<std::string, std::less<>> names;
    for (const json& s : *states) {
        if (!s.is_object())
            return r.Fail(where + ": a state is not an object");
        AnimatorStateDesc state;
        if (!r.Text(s, "name", state.name, true, where + ", state"))
            return false;
        const std::string at = where + ", state \"" + state.name + "\"";
        // State names must be unique within their layer, since defaultState, "from" and "to" refer
        // to states by name alone. Two layers may use the same state name.
        if (!names.insert(state.name).second)
            return r.Fail(at + ": repeated");
        std::string clip;
        // The contains test has to come first: operator[] on a const json must not be given a
        // missing key. A missing or null clip means a state without a clip, but an empty text is
        // an error, because Text is called with required set.
        if (s.contains("clip") && !s["clip"].is_null()) {
            if (!r.Text(s, "clip", clip, true, at))
                return false;
            state.clip = clip;
        }
        if (!r.Number(s, "speed", state.speed, 0, false, at))
            return false;
        layer.states.push_back(std::move(state));
    }
    if (!r.Text(j, "defaultState", layer.defaultState, false, where))
        return false;
    // A missing, null or empty defaultState selects the first state in authored order, so a layer
    // that was read always has a valid default. front() is safe to call because an empty state
    // list was refused above.
    if (layer.defaultState.empty())
        layer.defaultState = layer.states.front().name;
    else if (!names.contains(layer.defaultState))
        return r.Fail(where + ": default state \"" + layer.defaultState + "\" is not one of its states");
    const json* transitions = r.Array(j, "transitions", where);
    if (!transitions)
        return false;
    for (const json& t : *transitions) {
        if (!t.is_object())
            return r.Fail(where + ": a transition is not an object");
        AnimatorTransitionDesc tr;
        // A missing, null or false "any" all mean an ordinary transition, which then must have a
        // "from".
        if (const auto any = t.find("any"); any != t.end() && !any->is_null()) {
            if (!any->is_boolean())
                return r.Fail(where + ": \"any\" must be true or false");
            tr.anyState = any->get<bool>();
        }
        if (!r.Text(t, "to", tr.to, true, where + ", transition"))
            return false;
        const std::string at = where + ", transition to \"" + tr.to + "\"";
        if (!names.contains(tr.to))
            return r.Fail(at + ": no such state");
        // A transition starts either from any state or from one named state. Giving both is
        // refused rather than letting one win silently; a null "from" beside "any" is tolerated.
        if (tr.anyState) {
            if (t.contains("from") && !t["from"].is_null())
                return r.Fail(at + ": \"from\" and \"any\" together");
        } else {
            if (!r.Text(t, "from", tr.from, true, at))
                return false;
            if (!names.contains(tr.from))
                return r.Fail(at + ": no state \"" + tr.from + "\" to start from");
        }
        // -1 marks "not given". Number accepts nothing below 0, so a value still negative
        // afterwards was absent. This keeps an exit time of 0 distinct from no exit time.
        float exitTime = -1;
        if (!r.Number(t, "exitTime", exitTime, 0, true, at))
            return false;
        if (exitTime >= 0)
            tr.exitTime = exitTime;
        if (!r.Number(t, "duration", tr.duration, 0, true, at) || !r.Number(t, "offset", tr.offset, 0, true, at))
            return false;
        const json* conditions = r.Array(t, "conditions", at);
        if (!conditions)
            return false;
        for (const json& c : *conditions) {
            AnimatorCondition condition;
            if (!ReadCondition(r, c, parameters, condition, at))
                return false;
            tr.conditions.push_back(std::move(condition));
        }
        // Authored order is kept because it decides which transition is tested first at run time.
        layer.transitions.push_back(std::move(tr));
    }
    return true;
}

} // namespace

const char* AnimatorParameterTypeName(AnimatorParameterType type)
{
    return NameOf(PARAMETER_TYPES, static_cast<int32_t>(type));
}

const char* AnimatorConditionModeName(AnimatorConditionMode mode)
{
    return NameOf(CONDITION_MODES, static_cast<int32_t>(mode));
}

// Takes the parts as they are, without checks. Unique names, existing target states and fitting
// modes are guaranteed by Parse, so code that builds a controller directly must ensure them
// itself.
AnimatorController::AnimatorController(std::string name, std::vector<AnimatorControllerParameter> parameters,
                                       std::vector<AnimatorLayerDesc> layers)
    : Object(std::move(name)), m_parameters(std::move(parameters)), m_layers(std::move(layers))
{
}

// Returns null on any problem, with the reason in error if that is not null. On success error is
// left untouched, so the result, not the text, tells whether parsing worked.
std::unique_ptr<AnimatorController> AnimatorController::Parse(std::string name, std::string_view text, std::string* error)
{
    Reader r;
    // Captures name by reference, so it must not run after name has been moved from; the only move
    // is in the final return.
    auto fail = [&]() -> std::unique_ptr<AnimatorController> {
        if (error)
            *error = "animator controller \"" + name + "\": " + r.problem;
        return nullptr;
    };
    // The false argument turns parse exceptions off: malformed text gives a discarded value, which
    // is tested next. Params and list below point into doc, so it has to outlive both loops.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        r.Fail("not a JSON object");
        return fail();
    }
    std::vector<AnimatorControllerParameter> parameters;
    const json* params = r.Array(doc, "parameters", "controller");
    if (!params)
        return fail();
    std::set<std::string, std::less<>> parameterNames;
    for (const json& p : *params) {
        AnimatorControllerParameter parameter;
        if (!ReadParameter(r, p, parameter))
            return fail();
        // The name is read from parameter before push_back moves it away; the set keeps its own
        // copy.
        if (!parameterNames.insert(parameter.name).second) {
            r.Fail("parameter \"" + parameter.name + "\" is repeated");
            return fail();
        }
        parameters.push_back(std::move(parameter));
    }
    std::vector<AnimatorLayerDesc> layers;
    const json* list = r.Array(doc, "layers", "controller");
    if (!list)
        return fail();
    if (list->empty()) {
        r.Fail("no layers");
        return fail();
    }
    std::set<std::string, std::less<>> layerNames;
    for (const json& l : *list) {
        AnimatorLayerDesc layer;
        if (!ReadLayer(r, l, parameters, layer))
            return fail();
        if (!layerNames.insert(layer.name).second) {
            r.Fail("layer \"" + layer.name + "\" is repeated");
            return fail();
        }
        layers.push_back(std::move(layer));
    }
    return std::make_unique<AnimatorController>(std::move(name), std::move(parameters), std::move(layers));
}

// Writes the form Parse reads. The controller's own name is not included, as Parse receives it
// separately. The ordered JSON type keeps members in the order they are assigned here.
std::string AnimatorController::ToJson() const
{
    nlohmann::ordered_json doc;
    doc["parameters"] = nlohmann::ordered_json::array();
    for (const auto& p : m_parameters) {
        nlohmann::ordered_json j;
        j["name"] = p.name;
        j["type"] = AnimatorParameterTypeName(p.type);
        switch (p.type) {
        case AnimatorParameterType::Float: j["default"] = p.defaultFloat; break;
        case AnimatorParameterType::Int: j["default"] = p.defaultInt; break;
        // Covers Bool and Trigger, which share defaultBool.
        default: j["default"] = p.defaultBool; break;
        }
        doc["parameters"].push_back(std::move(j));
    }
    doc["layers"] = nlohmann::ordered_json::array();
    for (const auto& layer : m_layers) {
        nlohmann::ordered_json l;
        l["name"] = layer.name;
        l["defaultState"] = layer.defaultState;
        l["states"] = nlohmann::ordered_json::array();
        for (const auto& s : layer.states) {
            nlohmann::ordered_json js;
            js["name"] = s.name;
            // An absent clip is written as an explicit null, which ReadLayer treats like a missing
            // member. The exit time below works the same way.
            js["clip"] = s.clip ? nlohmann::ordered_json(*s.clip) : nlohmann::ordered_json(nullptr);
            js["speed"] = s.speed;
            l["states"].push_back(std::move(js));
        }
        l["transitions"] = nlohmann::ordered_json::array();
        for (const auto& t : layer.transitions) {
            nlohmann::ordered_json jt;
            // Writes "any" or "from", never both, since ReadLayer refuses the pair.
            if (t.anyState)
                jt["any"] = true;
            else
                jt["from"] = t.from;
            jt["to"] = t.to;
            jt["exitTime"] = t.exitTime ? nlohmann::ordered_json(*t.exitTime) : nlohmann::ordered_json(nullptr);
            jt["duration"] = t.duration;
            jt["offset"] = t.offset;
            jt["conditions"] = nlohmann::ordered_json::array();
            for (const auto& c : t.conditions) {
                nlohmann::ordered_json jc;
                jc["parameter"] = c.parameter;
                jc["mode"] = AnimatorConditionModeName(c.mode);
                // Only the comparing modes carry a threshold. Greater 3 writes "threshold", while
                // True, False and Trigger leave it out, matching what ReadCondition asks for.
                if (c.mode != AnimatorConditionMode::True && c.mode != AnimatorConditionMode::False
                    && c.mode != AnimatorConditionMode::Trigger)
                    jc["threshold"] = c.threshold;
                jt["conditions"].push_back(std::move(jc));
            }
            l["transitions"].push_back(std::move(jt));
        }
        doc["layers"].push_back(std::move(l));
    }
    // Indents by two spaces. dump throws if a string is not valid UTF-8; the JSON parser has
    // already checked strings that came through Parse, but not those handed straight to the
    // constructor.
    return doc.dump(2);
}

} // namespace Platform
