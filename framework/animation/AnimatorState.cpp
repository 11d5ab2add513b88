/*
 * Computes state keys, runs load, search and destroy over the events of a state, and converts
 * states to and from JSON. Reading goes from the whole text down: AnimatorStates::FromJson checks
 * depth and syntax, AnimatorStateFromJson reads each state, and AnimatorEventFromJson each event.
 * The first failure at any level drops everything read so far and passes its reason up through
 * problem. Loops that call into events hold a shared_ptr to the current one, since such a call may
 * change the list.
 */
#include "framework/animation/AnimatorState.h"

#include "framework/animation/AnimatorStates.h"
#include "platform/JsonDepth.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace Basalt {

int32_t StateKey(int32_t fullPathHash, int32_t variant)
{
    if (variant < 1)
        return fullPathHash;
    // Unsigned arithmetic makes the wrap-around well defined, where signed overflow would not be.
    // Hash 5 with variant 2 gives 5002; hash 3000000 with variant 1 gives 3000000001, which comes
    // back as -1294967295.
    const uint32_t key = static_cast<uint32_t>(fullPathHash) * 1000u + static_cast<uint32_t>(variant);
    return static_cast<int32_t>(key);
}

void AnimatorState::Preload()
{
    if (!events)
        return;
    // By index and with a hold on each event: a template load may change the list.
    for (size_t i = 0; events && i < events->size(); ++i)
        if (std::shared_ptr<AnimatorEvent> evt = (*events)[i]; evt && evt->isEnable)
            evt->LoadTemplate();
}

Platform::GameObject* AnimatorState::FindInstance(std::string_view name)
{
    if (!events)
        return nullptr;
    // Walks by index with a hold on each event, as Preload does, but does not test isEnable, so
    // disabled events are searched too.
    for (size_t i = 0; events && i < events->size(); ++i)
        if (std::shared_ptr<AnimatorEvent> evt = (*events)[i])
            if (Platform::GameObject* found = evt->FindInstance(name))
                return found;
    return nullptr;
}

void AnimatorState::Clear()
{
    if (!events)
        return;
    // The list is emptied before the first Destroy, so code reached from there sees no
    // half-destroyed events, and anything it adds stays in the new list. events remains engaged: a
    // cleared state is saved with [] and not null.
    std::vector<std::shared_ptr<AnimatorEvent>> doomed;
    doomed.swap(*events);
    for (const auto& evt : doomed)
        if (evt)
            evt->Destroy();
}

void to_json(nlohmann::json& j, const AnimatorState& state)
{
    j = nlohmann::json::object();
    j["name"] = state.name;
    j["index"] = state.index;
    j["layer"] = state.layer;
    j["stateNameHash"] = state.stateNameHash;
    if (!state.events) {
        j["events"] = nullptr;
        return;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& evt : *state.events) {
        nlohmann::json item;
        if (evt)
            to_json(item, *evt);
        list.push_back(std::move(item));
    }
    j["events"] = std::move(list);
}

namespace {
bool Int32(const nlohmann::json& j, int32_t& out)
{
    // A number written as 1.0 is parsed as floating point and refused here, as are texts, booleans
    // and null.
    if (!j.is_number_integer())
        return false;
    const auto v = j.get<int64_t>();
    // Without this test the cast would turn 2147483648 into -2147483648.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}
} // namespace

std::shared_ptr<AnimatorState> AnimatorStateFromJson(const nlohmann::json& j, std::string* problem)
{
    auto fail = [problem](std::string why) -> std::shared_ptr<AnimatorState> {
        if (problem)
            *problem = std::move(why);
        return nullptr;
    };
    if (!j.is_object())
        return fail("a state is not an object");
    auto state = std::make_shared<AnimatorState>();
    // Read first so that the later messages can name the state. A null name counts as missing and
    // leaves it empty.
    if (const auto name = j.find("name"); name != j.end() && !name->is_null()) {
        if (!name->is_string())
            return fail("a state's \"name\" is not a text");
        state->name = name->get<std::string>();
    }
    for (auto [key, field] : { std::pair { "index", &state->index }, std::pair { "layer", &state->layer },
                               std::pair { "stateNameHash", &state->stateNameHash } }) {
        const auto value = j.find(key);
        // A missing key keeps the member's default of 0, but a key that is present with null
        // fails, unlike a null name.
        if (value != j.end() && !Int32(*value, *field))
            return fail("state \"" + state->name + "\": \"" + key + "\" is not a 32-bit whole number");
    }
    const auto events = j.find("events");
    if (events == j.end() || events->is_null())
        return state;
    if (!events->is_array())
        return fail("state \"" + state->name + "\": \"events\" is not a list");
    // Engages the list even when the array is empty, which keeps [] distinct from null or a
    // missing key.
    state->events.emplace();
    state->events->reserve(events->size());
    for (const auto& item : *events) {
        std::string why;
        std::shared_ptr<AnimatorEvent> evt = AnimatorEventFromJson(item, &why);
        if (!evt)
            return fail("state \"" + state->name + "\": " + why);
        state->events->push_back(std::move(evt));
    }
    return state;
}

// ---------------------------------------------------------------- AnimatorStates

void AnimatorStates::Preload()
{
    // The copied pointer keeps the state alive while its events load, even if states is changed
    // meanwhile.
    for (size_t i = 0; i < states.size(); ++i)
        if (std::shared_ptr<AnimatorState> state = states[i])
            state->Preload();
}

std::string AnimatorStates::ToJson() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& state : states) {
        nlohmann::json item;
        if (state)
            to_json(item, *state);
        list.push_back(std::move(item));
    }
    // The inner pair starts with a string, so nlohmann builds an object with the key "states" from
    // these braces, not an array.
    return nlohmann::json { { "states", std::move(list) } }.dump();
}

std::optional<AnimatorStates> AnimatorStates::FromJson(std::string_view text, std::string* problem)
{
    auto fail = [problem](std::string why) -> std::optional<AnimatorStates> {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    // Event data comes with bundles: the reading below copies values (a variable field) once
    // per level of nesting, so a text nested without end must not get that far.
    if (Platform::JsonNestingDepth(text, Platform::MAX_DOCUMENT_NESTING) > Platform::MAX_DOCUMENT_NESTING)
        return fail("nested deeper than " + std::to_string(Platform::MAX_DOCUMENT_NESTING) + " levels");
    // The final false turns exceptions off: a syntax error comes back as a discarded value, tested
    // on the next line.
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return fail("not a JSON object");
    const auto list = doc.find("states");
    if (list == doc.end() || !list->is_array())
        return fail("no \"states\" list");
    AnimatorStates states;
    states.states.reserve(list->size());
    for (const auto& item : *list) {
        // The state reader writes its reason straight into problem, so the failure branch returns
        // without calling fail, which would overwrite it.
        std::shared_ptr<AnimatorState> state = AnimatorStateFromJson(item, problem);
        if (!state)
            return std::nullopt;
        states.Add(std::move(state));
    }
    return states;
}

} // namespace Basalt
