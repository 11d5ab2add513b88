/*
 * Runs a command-line tool around animation event assets: it hashes state names, builds an asset
 * from a JSON source, prints assets, controllers and clips, and plays assets or timelines on an
 * engine driven by a manual clock. Run picks the command from the first argument and turns
 * failures into exit codes: bad data travels as an exception, a malformed command line as
 * EXIT_USAGE. Building and simulating share the type registry, so event kinds must be registered
 * before event data is turned into objects. The state key, made from the hash of "layer.state" and
 * a variant number, ties an asset to its controller.
 */
#include "tools/animevents/AnimEventsTool.h"

#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/animation/AnimatorState.h"
#include "framework/animation/Variables.h"
#include "framework/animation/act/ActObject.h"
#include "platform/AnimationClip.h"
#include "platform/Animator.h"
#include "platform/AnimatorController.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"
#include "platform/hotcode/ModuleLoader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace AnimEvents {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Thrown by the helpers and commands for any input they refuse. It does not derive from
// std::exception, so only a handler naming this type catches it, as Run does.
struct BadInput {
    // The full text for the user; Run only puts the tool's name in front, so it has to say which
    // file or item is meant.
    std::string why;
};

// Returns the file's bytes unchanged. Binary mode matters because LoadKinds reads a module image
// through this function too, and newline translation would damage it.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BadInput { "cannot read " + path };
    std::ostringstream s;
    // An empty file inserts no characters and sets the fail bit on s, not on in; str() still
    // returns the empty text, so an empty file is not an error here.
    s << in.rdbuf();
    return s.str();
}

// Writes a neighbouring ".tmp" file first and then renames it over the target, so a write that
// fails halfway leaves an earlier file at path as it was.
void WriteText(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename, since some platforms refuse to
        // rename an open file. The explicit flush makes a late write error, such as a full disk,
        // show up before the target is replaced.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush())
            throw BadInput { "cannot write " + path };
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec)
        throw BadInput { "cannot write " + path + ": " + ec.message() };
}

// Parses without exceptions: a syntax error yields a discarded value, which becomes a BadInput
// carrying the name of the file or member instead of nlohmann's own message.
json ParseJson(const std::string& text, const std::string& what)
{
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
        throw BadInput { what + " is not JSON" };
    return doc;
}

// Six significant digits without trailing zeros: 0.5 gives "0.5", 1.0 gives "1" and 1234567 gives
// "1.23457e+06". Used for values as they stand in the data.
std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Three decimals in every case, for times: 1.0 / 30 gives "0.033" and 2 gives "2.000". Output too
// long for the buffer is cut, not overrun.
std::string Fixed(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// ---------------------------------------------------------------- names of the enumerations

constexpr const char* PARAM_TYPES[] = { "Int", "Float", "Boolean" };
// The position in this list, as in PARAM_TYPES, is the number stored in the asset. Reordering or
// inserting names changes the meaning of existing assets; BuildCondition and ConditionText also
// test the type positions as bare numbers.
constexpr const char* MODES[] = { "Equal", "NotEqual", "GreaterThan", "LessThan", "GreaterEqualThan", "LessEqualThan" };

// Turns a name into its stored number; N comes from the array itself. The match is exact and
// case-sensitive, so "boolean" is refused with: unknown condition type "boolean".
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name, const std::string& what)
{
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return static_cast<int>(i);
    throw BadInput { "unknown " + what + " \"" + name + "\"" };
}

// The way back from IndexOf. A number outside the list is printed as digits, so that Inspect can
// still show an asset holding a value without a name here.
template <size_t N>
std::string NameOf(const char* const (&names)[N], int value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : std::to_string(value);
}

// ---------------------------------------------------------------- a stand-in for unknown kinds

class StandInEvent final : public Basalt::AnimatorEvent {
public:
    // Does nothing: Simulate registers this class under kind names the registry lacks, just so
    // that such events can be created. The line the user sees comes from Printer::OnEventStart.
    void Start(Platform::GameObject*) override { }
};

// Has to run before the first IsRegisteredKind of a command; otherwise Build would treat the
// framework's own kinds as unknown and write them unchecked.
void RegisterKnownKinds()
{
    Basalt::RegisterAnimationTypes();
}

// A kind counts only if it is registered, derives from AnimatorEvent and can be constructed. A
// registered type of another family is therefore as unknown as a name never seen.
bool IsRegisteredKind(const std::string& name)
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::Find(name);
    const Platform::TypeInfo* base = Platform::TypeRegistry::Find(Basalt::AnimatorEvent::TYPE_NAME);
    return type && base && type->IsA(*base) && type->construct;
}

// ---------------------------------------------------------------- hash

int Hash(const std::vector<std::string>& args, std::ostream& out)
{
    std::vector<std::string> names;
    std::optional<int32_t> variant;
    for (size_t i = 1; i < args.size(); ++i) {
        // The option may stand before, between or after the names and applies to all of them,
        // because hashing starts only after the loop. If it is given twice, the last one wins.
        if (args[i] == "--variant") {
            if (i + 1 >= args.size())
                return EXIT_USAGE;
            char* end = nullptr;
            // end must reach the terminating zero, so "12x" is refused. The range test is needed
            // because long is wider than 32 bits on many platforms, and the cast below would
            // otherwise change the number.
            const long v = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end || v < INT32_MIN || v > INT32_MAX)
                throw BadInput { "--variant needs a whole number" };
            variant = static_cast<int32_t>(v);
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.empty())
        return EXIT_USAGE;
    for (const std::string& name : names) {
        const int32_t h = Platform::Animator::StringToHash(name);
        out << name << "  " << h;
        // The extra column equals the key that Build stores only if the name was given as
        // "layer.state", because Build hashes that joined text.
        if (variant)
            out << "  " << Basalt::StateKey(h, *variant);
        out << "\n";
    }
    return EXIT_OK;
}

// ---------------------------------------------------------------- build

json BuildCondition(const json& c)
{
    if (!c.is_object())
        throw BadInput { "a condition is not an object" };
    // Absent members fall back to an empty parameter, Int and Equal. A member present with the
    // wrong JSON type makes value() throw, which ends in Run's handler for JSON exceptions.
    const std::string param = c.value("parameter", "");
    const int type = IndexOf(PARAM_TYPES, c.value("type", "Int"), "condition type");
    const int mode = IndexOf(MODES, c.value("mode", "Equal"), "condition mode");
    // All three value slots are written, with zero or false in the ones not used. A Float
    // condition with value 0.5 ends up with floatValue 0.5, intValue 0 and boolValue false.
    json entry = { { "conditionParam", param }, { "conditionParamType", type }, { "conditionMode", mode },
                   { "floatValue", 0.0 }, { "intValue", 0 }, { "boolValue", false } };
    if (const auto v = c.find("value"); v != c.end()) {
        if (type == 2) {
            if (!v->is_boolean())
                throw BadInput { "condition on \"" + param + "\": a Boolean value is true or false" };
            entry["boolValue"] = v->get<bool>();
        } else if (!v->is_number()) {
            throw BadInput { "condition on \"" + param + "\": the value is a number" };
        } else if (type == 0) {
            // Read as a double and cut toward zero, so a source value of 2.9 is stored as 2
            // without a message.
            entry["intValue"] = static_cast<int32_t>(v->get<double>());
        } else {
            entry["floatValue"] = v->get<double>();
        }
    }
    return entry;
}

// Translates one source event into the stored layout. Common members are filled first, then the
// kind's own fields, and a registered kind is finally passed through its class. The where text
// goes in front of each error; noted is shared by the whole build.
json BuildEvent(const json& e, const std::string& where, std::set<std::string>& noted, std::ostream& err)
{
    if (!e.is_object() || !e.contains("kind") || !e["kind"].is_string() || !e.contains("time") || !e["time"].is_number())
        throw BadInput { where + ": every event needs a \"kind\" text and a \"time\" number" };
    const std::string kind = e["kind"].get<std::string>();
    json j = json::object();
    j["$type"] = kind;
    const std::string owner = e.value("owner", "UseOwner");
    if (owner != "UseOwner" && owner != "SpecifySceneObject")
        throw BadInput { where + ": \"owner\" is UseOwner or SpecifySceneObject" };
    // The sceneObject part is written for both options, with an empty list as its value. A source
    // that needs objects in it can supply a whole "owner" through "fields" below.
    j["owner"] = { { "ownerOption", owner == "UseOwner" ? 0 : 1 },
                   { "sceneObject", { { "$type", "VarSceneObjects" }, { "useVariable", false }, { "name", "" }, { "value", json::array() } } } };
    j["normalizedTime"] = e["time"];
    j["critical"] = e.value("critical", false);
    j["isEnable"] = e.value("enabled", true);
    j["stopByAnimator"] = e.value("stopByAnimator", false);
    json conditions = json::array();
    if (const auto c = e.find("conditions"); c != e.end()) {
        if (!c->is_array())
            throw BadInput { where + ": \"conditions\" is a list" };
        for (const json& item : *c)
            conditions.push_back(BuildCondition(item));
    }
    // nlohmann reads a braced list of pairs that start with a string as an object, so this gives
    // {"conditions": [...]}, with an empty list if the source has no conditions.
    j["condition"] = { { "conditions", conditions } };
    if (const auto f = e.find("fields"); f != e.end()) {
        if (!f->is_object())
            throw BadInput { where + ": \"fields\" is an object" };
        // Copied last, so a field named like one of the members above replaces it: a
        // "normalizedTime" here overrides "time", and the sort in Build then uses the new value.
        for (const auto& [name, value] : f->items())
            j[name] = value;
    }
    if (!IsRegisteredKind(kind)) {
        // insert reports true only for a name not yet in the set, so ten events of one unknown
        // kind across several states give a single note.
        if (noted.insert(kind).second)
            err << "animevents: note: the kind \"" << kind << "\" is not known to this tool; its fields are written unchecked\n";
        return j;
    }
    std::string problem;
    // The round trip checks the fields against the real class: a null result carries the reason in
    // problem. What gets stored is the object's own output, not the author's text.
    std::shared_ptr<Basalt::AnimatorEvent> evt = Basalt::AnimatorEventFromJson(j, &problem);
    if (!evt)
        throw BadInput { where + ": " + problem };
    json canonical;
    to_json(canonical, *evt);
    return canonical;
}

// Goes through the source in order: states with their events, then variables, then the asset file.
// Everything that can refuse the source happens before WriteText, so bad input leaves an existing
// output file untouched.
int Build(const std::string& sourcePath, const std::string& outPath, std::ostream& out, std::ostream& err)
{
    RegisterKnownKinds();
    const json source = ParseJson(ReadText(sourcePath), sourcePath);
    if (!source.is_object() || !source.contains("states") || !source["states"].is_array())
        throw BadInput { sourcePath + ": a \"states\" list expected" };
    json states = json::array();
    std::set<std::string> noted;
    for (const json& s : source["states"]) {
        if (!s.is_object() || !s.contains("layer") || !s["layer"].is_string() || !s.contains("state") || !s["state"].is_string())
            throw BadInput { sourcePath + ": every state names its \"layer\" and \"state\"" };
        const std::string layer = s["layer"].get<std::string>();
        const std::string name = s["state"].get<std::string>();
        const int32_t variant = s.value("variant", 0);
        // Names the state in messages: layer "Base" and state "Idle" give "Base.Idle", and with
        // variant 2 "Base.Idle variant 2".
        const std::string where = layer + "." + name + (variant > 0 ? " variant " + std::to_string(variant) : std::string());
        json events = json::array();
        if (const auto e = s.find("events"); e != s.end()) {
            if (!e->is_array())
                throw BadInput { where + ": \"events\" is a list" };
            for (const json& item : *e)
                events.push_back(BuildEvent(item, where, noted, err));
        }
        // Inspect warns about lists not sorted by time, so they are sorted here. The stable sort
        // keeps source order for equal times: 0.5, 0.2, 0.5 becomes 0.2 and then the two 0.5
        // events as written.
        std::stable_sort(events.begin(), events.end(), [](const json& a, const json& b) {
            return a.value("normalizedTime", 0.0) < b.value("normalizedTime", 0.0);
        });
        // The stored name is the bare state name; the layer's name survives only inside the hash.
        // The "layer" number comes from "layerIndex" (0 if absent) and is not compared with the
        // layer's name.
        states.push_back({ { "name", name }, { "index", variant }, { "layer", s.value("layerIndex", 0) },
                           { "stateNameHash", Basalt::StateKey(Platform::Animator::StringToHash(layer + "." + name), variant) },
                           { "events", events } });
    }
    Basalt::Variables variables;
    if (const auto v = source.find("variables"); v != source.end()) {
        if (!v->is_array())
            throw BadInput { sourcePath + ": \"variables\" is a list" };
        for (const json& item : *v) {
            if (!item.is_object() || !item.contains("kind") || !item["kind"].is_string())
                throw BadInput { sourcePath + ": every variable names its \"kind\"" };
            // The source's "kind" becomes "$type", and a missing value is stored as null, so it is
            // up to the variable's kind to accept or refuse it.
            json stored = { { "$type", item["kind"] }, { "useVariable", item.value("useVariable", false) },
                            { "name", item.value("name", "") }, { "value", item.contains("value") ? item["value"] : json() } };
            std::shared_ptr<Basalt::NamedVariable> variable = Basalt::NamedVariableFromJson(stored);
            if (!variable)
                throw BadInput { sourcePath + ": variable \"" + item.value("name", "") + "\" of an unknown kind" };
            if (variable->name == "Owner")
                continue; // the emitter adds its own
            variables.variables.push_back(std::move(variable));
        }
    }
    // The asset takes its name from the output file: "out/hero.json" gives "hero".
    Basalt::AnimatorEventAsset asset(fs::path(outPath).stem().string());
    // States and variables are kept in the asset as JSON text inside JSON, hence the dump here.
    // Readers have to parse twice: the asset first, then each of the two texts, as Inspect does.
    asset.stateJson = json { { "states", states } }.dump();
    asset.variableJson = variables.ToJson();
    WriteText(outPath, asset.ToJson() + "\n");
    out << "wrote " << outPath << ": " << states.size() << " states, " << variables.variables.size() << " variables\n";
    return EXIT_OK;
}

// ---------------------------------------------------------------- inspect

std::unique_ptr<Platform::AnimatorController> LoadController(const std::string& path)
{
    // Parse reports failure by a null result and fills error, which becomes the message. The
    // controller's name is the file name without its extension.
    std::string error;
    auto controller = Platform::AnimatorController::Parse(fs::path(path).stem().string(), ReadText(path), &error);
    if (!controller)
        throw BadInput { error };
    return controller;
}

// Everything except an object with ownerOption 1 reads as UseOwner, including a missing owner,
// which the caller passes in as null.
std::string OwnerText(const json& owner)
{
    return owner.is_object() && owner.value("ownerOption", 0) == 1 ? "SpecifySceneObject" : "UseOwner";
}

// Picks the value slot by type, mirroring BuildCondition, giving for example "Speed Float
// GreaterThan 0.5". A type number without a name is printed as digits and shows intValue.
std::string ConditionText(const json& c)
{
    const int type = c.value("conditionParamType", 0);
    std::string text = c.value("conditionParam", "") + " " + NameOf(PARAM_TYPES, type) + " "
        + NameOf(MODES, c.value("conditionMode", 0)) + " ";
    if (type == 2)
        text += c.value("boolValue", false) ? "true" : "false";
    else if (type == 1)
        text += Number(c.value("floatValue", 0.0));
    else
        text += std::to_string(c.value("intValue", 0));
    return text;
}

// Prints the asset to out and sends each warning to err. Warnings are findings, not failures: they
// are counted at the end and the result is still EXIT_OK. Only data that cannot be read ends the
// command early.
int Inspect(const std::string& assetPath, const std::optional<std::string>& controllerPath, std::ostream& out,
            std::ostream& err)
{
    std::string error;
    auto asset = Basalt::AnimatorEventAsset::Parse(fs::path(assetPath).stem().string(), ReadText(assetPath), &error);
    if (!asset)
        throw BadInput { error };
    const json states = ParseJson(asset->stateJson, "stateJson");
    if (!states.is_object() || !states.contains("states") || !states["states"].is_array())
        throw BadInput { "stateJson holds no \"states\" list" };
    std::set<int32_t> controllerHashes;
    std::unique_ptr<Platform::AnimatorController> controller;
    if (controllerPath) {
        controller = LoadController(*controllerPath);
        // Hashes every state as "layer.state", the same text Build uses, so that the keys below
        // can be compared.
        for (const auto& layer : controller->Layers())
            for (const auto& s : layer.states)
                controllerHashes.insert(Platform::Animator::StringToHash(layer.name + "." + s.name));
    }
    // Members the event line and the condition lines already show. Whatever is not listed is
    // printed as a field of the kind, so a new common member has to be added here or it appears as
    // such a field.
    static const std::set<std::string> BASE = { "$type", "owner", "normalizedTime", "critical", "isEnable", "stopByAnimator", "condition" };
    std::map<int32_t, std::pair<std::string, int32_t>> seen;
    int warnings = 0;
    for (const json& s : states["states"]) {
        const std::string name = s.value("name", "");
        const int32_t index = s.value("index", 0);
        const int32_t key = s.value("stateNameHash", 0);
        out << "state " << name << " variant " << index << " key " << key << "\n";
        // emplace keeps the first state for a key, so with three states on one key both later ones
        // are reported against the first.
        if (const auto [it, added] = seen.emplace(key, std::pair { name, index }); !added) {
            err << "warning: " << asset->Name() << " - " << name << "(" << index << ") and " << it->second.first << "("
                << it->second.second << ") has same hash!\n";
            ++warnings;
        }
        if (controller) {
            bool named = false;
            // The variant is mixed into the key, so the plain hashes cannot be searched for it.
            // Each one is combined with this state's variant instead, and one match is enough.
            for (int32_t h : controllerHashes)
                named = named || key == Basalt::StateKey(h, index);
            if (!named) {
                err << "warning: state " << name << " variant " << index << ": key " << key << " names no state of "
                    << controller->Name() << "\n";
                ++warnings;
            }
        }
        const auto events = s.find("events");
        if (events == s.end() || !events->is_array()) {
            out << "  (no event list)\n";
            continue;
        }
        // Minus infinity lets the first event pass whatever its time is, negative ones included.
        double last = -INFINITY;
        for (const json& e : *events) {
            const double t = e.value("normalizedTime", 0.0);
            if (t < last) {
                err << "warning: state " << name << " variant " << index << ": events are not sorted by time\n";
                ++warnings;
            }
            // Keeps the highest time so far, not the previous one: 0.5, 0.2, 0.3 gives two
            // warnings, since both later events lie below 0.5.
            last = std::max(last, t);
            out << "  " << Number(t) << "  " << e.value("$type", "?") << (e.value("isEnable", true) ? "" : "  disabled")
                << (e.value("critical", false) ? "  critical" : "") << (e.value("stopByAnimator", false) ? "  stop-by-animator" : "")
                << "  owner " << OwnerText(e.value("owner", json())) << "\n";
            if (const auto c = e.find("condition"); c != e.end() && c->is_object() && c->contains("conditions"))
                for (const json& entry : (*c)["conditions"])
                    out << "    if " << ConditionText(entry) << "\n";
            for (const auto& [field, value] : e.items())
                if (!BASE.contains(field))
                    out << "    " << field << " = " << value.dump() << "\n";
        }
    }
    // Parsed only after the states are printed, so a broken variable text still leaves the state
    // listing on out before the error.
    const json variables = ParseJson(asset->variableJson, "variableJson");
    out << "variables\n";
    if (variables.is_object() && variables.contains("variables") && variables["variables"].is_array())
        for (const json& v : variables["variables"])
            out << "  " << v.value("$type", "?") << " " << v.value("name", "") << " = " << (v.contains("value") ? v["value"].dump() : "null")
                << (v.value("useVariable", false) ? "  (shared)" : "") << "\n";
    if (warnings)
        out << warnings << " warning" << (warnings == 1 ? "" : "s") << "\n";
    return EXIT_OK;
}

// Prints the controller together with the hashes needed to read an asset's keys. Types other than
// Float and Int show their default as true or false.
int Controller(const std::string& path, std::ostream& out)
{
    const auto controller = LoadController(path);
    out << "controller " << controller->Name() << "\n";
    for (const auto& p : controller->Parameters()) {
        out << "parameter " << p.name << " " << Platform::AnimatorParameterTypeName(p.type) << " default ";
        if (p.type == Platform::AnimatorParameterType::Float)
            out << Number(p.defaultFloat);
        else if (p.type == Platform::AnimatorParameterType::Int)
            out << p.defaultInt;
        else
            out << (p.defaultBool ? "true" : "false");
        out << "  hash " << Platform::Animator::StringToHash(p.name) << "\n";
    }
    for (size_t l = 0; l < controller->Layers().size(); ++l) {
        const auto& layer = controller->Layers()[l];
        out << "layer " << l << " " << layer.name << " (default " << layer.defaultState << ")\n";
        // "full" is the hash of "layer.state" and the one that state keys are built from; "short"
        // is the hash of the state name alone, which is equal for same-named states in different
        // layers.
        for (const auto& s : layer.states)
            out << "  state " << s.name << "  full " << Platform::Animator::StringToHash(layer.name + "." + s.name) << "  short "
                << Platform::Animator::StringToHash(s.name) << "  clip " << (s.clip ? *s.clip : "(none)") << "  speed "
                << Number(s.speed) << "\n";
        for (const auto& t : layer.transitions) {
            out << "  transition " << (t.anyState ? "(any)" : t.from) << " -> " << t.to << "  duration " << Number(t.duration)
                << "  offset " << Number(t.offset);
            if (t.exitTime)
                out << "  exit " << Number(*t.exitTime);
            for (const auto& c : t.conditions) {
                out << "  [" << c.parameter << " " << Platform::AnimatorConditionModeName(c.mode);
                // Only the comparing modes use the threshold; for the others the mode's name says
                // everything, so no number is printed.
                if (c.mode == Platform::AnimatorConditionMode::Greater || c.mode == Platform::AnimatorConditionMode::Less
                    || c.mode == Platform::AnimatorConditionMode::Equals || c.mode == Platform::AnimatorConditionMode::NotEqual)
                    out << " " << Number(c.threshold);
                out << "]";
            }
            out << "\n";
        }
    }
    return EXIT_OK;
}

// ---------------------------------------------------------------- simulate

struct Action {
    // Seconds from the start of the simulation; Simulate sorts the actions by it.
    double time = 0;
    bool play = false;
    std::string name;
    // Stays text because the parameter's type is known only once the controller is loaded;
    // Simulate converts it when the action is due. Empty for a play action.
    std::string value;
};

// Accepts a number only if it fills the whole text, is finite and is not negative; strtod alone
// would also take "inf", "nan" and "1.5abc". It reads --fps as well, where Simulate refuses zero
// afterwards.
double ParseTime(const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const double t = std::strtod(text.c_str(), &end);
    if (!end || *end || !std::isfinite(t) || t < 0)
        throw BadInput { what + ": \"" + text + "\" is not a time in seconds" };
    return t;
}

// Turns the emitter's callbacks into output lines. The pointers are borrowed, and Simulate must
// set all of them before it installs the handler, because the callbacks use them without a test.
class Printer final : public Basalt::IAnimatorEventHandler {
public:
    std::ostream* out = nullptr;
    Basalt::AnimatorEventEmitter* emitter = nullptr;
    Platform::Animator* animator = nullptr;
    std::map<const Basalt::AnimatorEvent*, std::string> kinds;

    // Engine time, which moves only with the frames of the simulation. The "set" and "play" lines
    // print the time asked for instead, so they can show a slightly earlier time than the frame
    // that carried them out.
    std::string Now() const { return Fixed(Platform::Time::TimeSinceStart()); }
    void OnStateEnter(const std::string& name) override
    {
        *out << Now() << "  enter  " << name << "  variant " << emitter->firingStateIndex() << "\n";
    }
    void OnStateExit(const std::string& name) override { *out << Now() << "  exit   " << name << "\n"; }
    bool OnEventStart(Basalt::AnimatorEvent& evt) override
    {
        const Basalt::AnimatorState* state = emitter->fireingState();
        std::string layer = "-";
        std::string normalized = "-";
        if (state) {
            // The emitter's state has a bare name, so the layer is found by hashing "layer.state"
            // for each layer. The next state is looked at too, because a state being entered by a
            // transition is not yet the current one. The first match wins; without one both
            // columns stay "-".
            for (int l = 0; l < animator->GetLayerCount(); ++l) {
                const std::string full = animator->GetLayerName(l) + "." + state->name;
                const int32_t hash = Platform::Animator::StringToHash(full);
                for (const auto& info : { animator->GetCurrentAnimatorStateInfo(l), animator->GetNextAnimatorStateInfo(l) })
                    if (info.fullPathHash == hash && layer == "-") {
                        layer = std::to_string(l);
                        normalized = Fixed(info.normalizedTime);
                    }
            }
        }
        const auto kind = kinds.find(&evt);
        *out << Now() << "  fire   " << (state ? state->name : std::string("?")) << "  variant "
             << (state ? state->index : 0) << "  layer " << layer << "  " << (kind != kinds.end() ? kind->second : evt.KindName())
             << " @" << Number(evt.normalizedTime) << "  nt " << normalized << "\n";
        return true;
    }
};

// Works in a fixed order: read the options, load asset, controller and clips, register the kinds,
// build the character, let the emitter load its data, then step frame by frame while the Printer
// writes what happens.
int Simulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() < 3)
        return EXIT_USAGE;
    const std::string assetPath = args[1];
    const std::string controllerPath = args[2];
    // Negative means not given; ParseTime refuses negative input, so the range test after the loop
    // also catches a missing option.
    double seconds = -1;
    double fps = -1;
    std::vector<Action> actions;
    for (size_t i = 3; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return EXIT_USAGE;
        const std::string& option = args[i];
        const std::string& value = args[++i];
        if (option == "--seconds") {
            seconds = ParseTime(value, "--seconds");
        } else if (option == "--fps") {
            fps = ParseTime(value, "--fps");
        } else if (option == "--set" || option == "--play") {
            const size_t at = value.rfind('@');
            if (at == std::string::npos)
                throw BadInput { option + " " + value + ": NAME@TIME expected" };
            Action a;
            a.play = option == "--play";
            a.time = ParseTime(value.substr(at + 1), option);
            std::string what = value.substr(0, at);
            if (!a.play) {
                const size_t eq = what.find('=');
                if (eq == std::string::npos)
                    throw BadInput { "--set " + value + ": NAME=VALUE@TIME expected" };
                a.value = what.substr(eq + 1);
                what = what.substr(0, eq);
            }
            a.name = what;
            actions.push_back(std::move(a));
        } else {
            return EXIT_USAGE;
        }
    }
    // The product is the number of frames, capped at ten million. Zero seconds is allowed and runs
    // no frame. The !(fps > 0) form also covers an --fps that was not given.
    if (seconds < 0 || !(fps > 0) || fps > 10000 || seconds * fps > 1e7)
        throw BadInput { "simulate needs --seconds S and --fps F (F above 0)" };
    // Stable, so actions with the same time keep their order from the command line; a --set
    // written before a --play at the same time takes effect first.
    std::stable_sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) { return a.time < b.time; });

    std::string error;
    auto asset = Basalt::AnimatorEventAsset::Parse(fs::path(assetPath).stem().string(), ReadText(assetPath), &error);
    if (!asset)
        throw BadInput { error };
    const auto controller = LoadController(controllerPath);
    // Owns the clips, while the animator gets plain pointers to them. Being declared before the
    // engine, the vector is destroyed after it; the asset behind the emitter relies on the same
    // order.
    std::vector<std::unique_ptr<Platform::AnimationClip>> clips;
    std::set<std::string> clipNames;
    for (const auto& layer : controller->Layers())
        for (const auto& s : layer.states)
            if (s.clip && clipNames.insert(*s.clip).second) {
                // Clips are looked up beside the controller: "data/hero.json" with a clip "run"
                // reads "data/run.json". A file that is absent is skipped, while one that does not
                // parse stops the command. A clip shared by several states is loaded once.
                const fs::path file = fs::path(controllerPath).parent_path() / (*s.clip + ".json");
                std::ifstream probe(file);
                if (!probe)
                    continue;
                auto clip = Platform::AnimationClip::Parse(*s.clip, ReadText(file.string()), &error);
                if (!clip)
                    throw BadInput { error };
                clips.push_back(std::move(clip));
            }

    RegisterKnownKinds();
    // Kinds this tool does not know fire through a stand-in; the printed kind comes from the data.
    const json stateDoc = ParseJson(asset->stateJson, "stateJson");
    // Has to finish before LoadData below, which builds event objects from the same kind names.
    // Items of an unexpected shape are passed over here, not reported.
    if (stateDoc.is_object() && stateDoc.contains("states") && stateDoc["states"].is_array())
        for (const json& s : stateDoc["states"])
            if (s.is_object() && s.contains("events") && s["events"].is_array())
                for (const json& e : s["events"])
                    if (e.is_object() && e.contains("$type") && e["$type"].is_string() && !IsRegisteredKind(e["$type"]))
                        Platform::TypeRegistry::Register<StandInEvent, Basalt::AnimatorEvent>(e["$type"].get<std::string>());

    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::GameObject* character = Platform::GameObject::Create(controller->Name());
    auto* animator = character->AddComponent<Platform::Animator>();
    std::vector<const Platform::AnimationClip*> clipViews;
    for (const auto& c : clips)
        clipViews.push_back(c.get());
    animator->SetController(*controller, clipViews);
    auto* emitter = character->AddComponent<Basalt::AnimatorEventEmitter>();
    // The data source must be in place before LoadData; a false result is reported as state data
    // that cannot be parsed.
    emitter->dataSource = asset.get();
    if (!emitter->LoadData(true))
        throw BadInput { "the event data of " + assetPath + " does not load (unparsable state data)" };
    Printer printer;
    printer.out = &out;
    printer.emitter = emitter;
    printer.animator = animator;
    // Kinds by position, from the data, for the events as the emitter loaded them.
    if (stateDoc.contains("states")) {
        const auto& loaded = emitter->states();
        // Pairs the loaded states and events with the data by index, so it depends on the emitter
        // keeping the data's order. The bounds and null tests stop at the shorter side, and events
        // left out fall back to their class's kind name.
        for (int i = 0; i < loaded.Count() && static_cast<size_t>(i) < stateDoc["states"].size(); ++i) {
            const json& s = stateDoc["states"][static_cast<size_t>(i)];
            if (!loaded[i] || !loaded[i]->events || !s.contains("events"))
                continue;
            for (size_t e = 0; e < loaded[i]->events->size() && e < s["events"].size(); ++e)
                printer.kinds[(*loaded[i]->events)[e].get()] = s["events"][e].value("$type", "?");
        }
    }
    emitter->set_handler(&printer);

    // Rounded, not cut: 0.29 seconds at 100 frames a second computes to just below 29, and a plain
    // cast would lose the last frame.
    const int64_t frames = static_cast<int64_t>(std::llround(seconds * fps));
    const double dt = 1.0 / fps;
    size_t next = 0;
    for (int64_t f = 1; f <= frames; ++f) {
        // The end of frame f, computed from the frame number so errors do not add up. At 10 frames
        // a second an action at 0.25 waits for frame 4, which starts at 0.3. The 1e-9 below keeps
        // rounding from delaying an action that lies on a frame's start. Actions later than the
        // last frame's start are not carried out.
        const double now = static_cast<double>(f) * dt;
        // An action acts before the first frame that starts at or after its time.
        while (next < actions.size() && actions[next].time <= now - dt + 1e-9) {
            const Action& a = actions[next++];
            if (a.play) {
                animator->Play(a.name);
                out << Fixed(a.time) << "  play   " << a.name << "\n";
                continue;
            }
            const Platform::Animator::Parameter* p = animator->FindParameter(a.name);
            // Found only when the action is due, so the lines of earlier frames are already
            // printed when an unknown name ends the run.
            if (!p)
                throw BadInput { "--set: the controller has no parameter \"" + a.name + "\"" };
            // The parameter's own type decides how the text is read. Only "true" and "1" switch a
            // Bool on. A Trigger ignores its value, though --set still demands the '='.
            switch (p->type) {
            case Platform::AnimatorParameterType::Float: animator->SetFloat(a.name, static_cast<float>(std::strtod(a.value.c_str(), nullptr))); break;
            case Platform::AnimatorParameterType::Int: animator->SetInteger(a.name, static_cast<int32_t>(std::strtol(a.value.c_str(), nullptr, 10))); break;
            case Platform::AnimatorParameterType::Bool: animator->SetBool(a.name, a.value == "true" || a.value == "1"); break;
            case Platform::AnimatorParameterType::Trigger: animator->SetTrigger(a.name); break;
            }
            out << Fixed(a.time) << "  set    " << a.name << " = " << a.value << "\n";
        }
        // The clock moves first, so the step already sees the time at the end of this frame.
        clock.Advance(dt);
        engine.Step();
    }
    // Locals are destroyed in reverse order, so the printer goes before the engine; clearing the
    // handler keeps the emitter from holding a pointer to a dead object.
    emitter->set_handler(nullptr);
    (void)err;
    return EXIT_OK;
}

// Lists a clip's events and marks those that playback skips. In a clip of length 2, events at 0
// and at 2 or later get a mark, while one at 1.999 does not.
int Clip(const std::string& path, std::ostream& out)
{
    std::string error;
    auto clip = Platform::AnimationClip::Parse(fs::path(path).stem().string(), ReadText(path), &error);
    if (!clip)
        throw BadInput { error };
    out << "clip " << clip->Name() << "  length " << Number(clip->Length()) << " s  " << (clip->IsLooping() ? "looping" : "one-shot")
        << "\n";
    out << clip->Events().size() << " event" << (clip->Events().size() == 1 ? "" : "s") << "\n";
    for (const Platform::AnimationEvent& e : clip->Events()) {
        out << "  " << Fixed(e.time) << "  " << e.functionName << "  int " << e.intParameter << "  float " << Number(e.floatParameter)
            << "  text \"" << e.stringParameter << "\"  object " << e.objectReferenceParameter.value_or("none");
        // A player dispatches (pre, cur] modulo the length: these two never come.
        if (e.time == 0)
            out << "  (at 0: never dispatched)";
        else if (e.time >= clip->Length())
            out << "  (at the end: never dispatched)";
        out << "\n";
    }
    return EXIT_OK;
}

// The kinds come from the game module the author names; it is loaded as the launcher loads it.
void LoadKinds(const std::string& library)
{
    const std::string bytes = ReadText(library);
    // Only a view into bytes, so the text has to stay alive until LoadModule has returned.
    const std::span<const uint8_t> image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::string name = fs::path(library).stem().string();
    Platform::ModuleLoader& loader = Platform::ModuleLoader::Desktop();
    // The file name without its extension is the module's identity: if that name is already
    // loaded, the file's content is not used.
    if (loader.IsModuleLoaded(name))
        return;
    const Platform::ModuleLoadResult r = loader.LoadModule(name, image);
    if (!r.Ok())
        throw BadInput { "cannot load the module " + library + ": " + r.error };
}

// Lists a timeline's events, then plays it in fixed steps and prints when each event triggers and
// stops. The module must be loaded before the text is turned into events, because the kinds come
// from it.
int Timeline(const std::vector<std::string>& args, std::ostream& out)
{
    std::string text, module;
    float speed = 1;
    for (size_t i = 1; i < args.size(); ++i) {
        // An option given last, without its value, matches neither of these branches, and the "--"
        // test keeps it from being taken for the text file, so it ends as a usage error.
        if (args[i] == "--module" && i + 1 < args.size())
            module = args[++i];
        else if (args[i] == "--speed" && i + 1 < args.size()) {
            char* end = nullptr;
            speed = std::strtof(args[++i].c_str(), &end);
            // Zero and negative speeds are refused here because the play's time limit divides by
            // the speed.
            if (end == args[i].c_str() || *end != '\0' || !std::isfinite(speed) || speed <= 0)
                throw BadInput { "--speed must be a number above 0" };
        } else if (text.empty() && !args[i].starts_with("--"))
            text = args[i];
        else
            return EXIT_USAGE;
    }
    if (text.empty() || module.empty())
        return EXIT_USAGE;
    Basalt::RegisterAnimationTypes();
    LoadKinds(module);

    Platform::ManualClock clock;
    Platform::Engine engine(Platform::EngineDesc { .clock = &clock });
    // Shared ownership lets this function read the flags of each event while the act plays them
    // and after it was stopped.
    std::vector<std::shared_ptr<Basalt::Act::ActEvent>> events;
    const json doc = ParseJson(ReadText(text), text);
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array())
        throw BadInput { text + " is not an object with a list \"events\"" };
    for (size_t i = 0; i < doc["events"].size(); ++i) {
        std::string problem;
        auto evt = Basalt::Act::ActEventFromJson(doc["events"][i], &problem);
        if (!evt)
            throw BadInput { text + ": event " + std::to_string(i) + ": " + problem };
        events.push_back(std::move(evt));
    }
    Basalt::Act::ActObject act;
    act.Init(fs::path(text).stem().string(), nullptr, events);
    out << "timeline " << act.Name() << "  " << events.size() << " event" << (events.size() == 1 ? "" : "s") << "\n";
    bool loops = false;
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& e = *events[i];
        loops = loops || e.m_isLoop;
        out << "  #" << i << "  " << e.KindName() << "  trigger " << Fixed(e.m_triggerTime) << "  duration " << Fixed(e.Duration())
            << (e.m_isLoop ? "  looping" : "") << (e.m_canInterrupt ? "  interruptible" : "  not interruptible")
            << (e.m_enable ? "" : "  disabled") << "\n";
    }
    out << "Duration " << Fixed(act.Duration()) << " s\n";

    // The simulated play: 30 steps a second of game time, at the timeline's speed. A looping
    // event holds the play, so it is stopped one second after the last event's end.
    constexpr float STEP = 1.0f / 30;
    out << "play at speed " << Number(speed) << "\n";
    // Remember what was already printed, so that each trigger and each stop gives one line
    // although the flags are polled after every step.
    std::vector<bool> triggered(events.size(), false), finished(events.size(), false);
    bool ended = false;
    act.Play(speed, [&](Basalt::Act::ActObject&) { ended = true; });
    // Game seconds: a duration of 3 at speed 2 gives 3 / 2 + 1 = 2.5. A play without looping
    // events is expected to end by its callback before that.
    const float limit = act.Duration() / speed + 1;
    float elapsed = 0;
    // Compares the events' flags with what was printed before and writes the changes. Times are
    // those of the step in which a change was seen, so they fall on multiples of STEP, not on the
    // exact trigger time. The why text is added to stop lines only.
    auto report = [&](const char* why) {
        for (size_t i = 0; i < events.size(); ++i) {
            const auto& e = *events[i];
            if (!triggered[i] && e.HasTriggered()) {
                triggered[i] = true;
                out << "  " << Fixed(elapsed) << "  trigger  #" << i << " " << e.KindName() << "\n";
            }
            if (!finished[i] && e.IsFinished()) {
                finished[i] = true;
                out << "  " << Fixed(elapsed) << "  stop     #" << i << " " << e.KindName() << why << "\n";
            }
        }
    };
    while (!ended && elapsed < limit) {
        clock.Advance(STEP);
        engine.Step();
        // Raised before Update and report, so the printed time is the end of the step just
        // simulated.
        elapsed += STEP;
        act.Update(STEP);
        report("");
    }
    if (!ended) {
        out << "  " << Fixed(elapsed) << "  still playing (looping events): Stop(false)\n";
        // Stopping changes the events' flags outside a step, so one more report is needed to print
        // the stops it caused.
        act.Stop(false);
        report(" (stopped)");
    }
    out << "ended after " << Fixed(elapsed) << " s of steps\n";
    act.Destroy();
    (void)loops;
    return EXIT_OK;
}

// Returns the code as well, so that Run can print the text and leave in one statement.
int Usage(std::ostream& err)
{
    err << "usage: animevents hash NAME... [--variant N]\n"
           "       animevents build SOURCE OUT\n"
           "       animevents inspect ASSET [--controller CTRL]\n"
           "       animevents controller CTRL\n"
           "       animevents simulate ASSET CTRL --seconds S --fps F [--set NAME=VALUE@T]... [--play STATE@T]...\n"
           "       animevents clip CLIP\n"
           "       animevents timeline TEXT --module LIB [--speed S]\n";
    return EXIT_USAGE;
}

} // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return Usage(err);
    try {
        // Stays as it is when no branch matches, so an unknown command and a known one with the
        // wrong number of arguments both end with the usage text.
        int code = EXIT_USAGE;
        const std::string& command = args[0];
        if (command == "hash")
            code = Hash(args, out);
        else if (command == "build" && args.size() == 3)
            code = Build(args[1], args[2], out, err);
        else if (command == "inspect" && args.size() == 2)
            code = Inspect(args[1], std::nullopt, out, err);
        else if (command == "inspect" && args.size() == 4 && args[2] == "--controller")
            code = Inspect(args[1], args[3], out, err);
        else if (command == "controller" && args.size() == 2)
            code = Controller(args[1], out);
        else if (command == "simulate")
            code = Simulate(args, out, err);
        else if (command == "clip" && args.size() == 2)
            code = Clip(args[1], out);
        else if (command == "timeline")
            code = Timeline(args, out);
        // The commands only return EXIT_USAGE for a bad command line; the text is printed here,
        // once, for all of them.
        return code == EXIT_USAGE ? Usage(err) : code;
    } catch (const BadInput& bad) {
        err << "animevents: " << bad.why << "\n";
        return EXIT_BAD_INPUT;
    } catch (const nlohmann::json::exception& e) {
        // Reached mostly through value() or get() on a member of the wrong JSON type, such as a
        // text where a number is expected. Output written before that stays on out.
        err << "animevents: " << e.what() << "\n";
        return EXIT_BAD_INPUT;
    }
}

} // namespace AnimEvents
