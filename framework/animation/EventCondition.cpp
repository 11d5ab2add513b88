/*
 * Decides whether an animator's parameters allow an event to fire, and converts the list of
 * conditions to and from JSON. Test joins the entries with a logical and, leaving each comparison
 * to TestEntry. The reader checks JSON types and number ranges but not whether a type or mode
 * number is a known one, so TestEntry has to cope with values outside both enumerations, and lets
 * them pass.
 */
#include "framework/animation/EventCondition.h"

#include "platform/Animator.h"
#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace Basalt {

namespace {

bool TestEntry(const EventConditionEntry& e, const Platform::Animator& animator)
{
    switch (e.conditionParamType) {
    case EventConditionParamTypes::Boolean:
        return animator.GetBool(e.conditionParam) == e.boolValue;
    case EventConditionParamTypes::Float: {
        const float v = animator.GetFloat(e.conditionParam);
        // The comparisons are negated so that a NaN on either side passes; written as v >
        // floatValue it would fail. An equal value fails both modes: 0.5 is neither greater nor
        // less than 0.5.
        if (e.conditionMode == EventConditionModes::GreaterThan)
            return !(v <= e.floatValue);
        if (e.conditionMode == EventConditionModes::LessThan)
            return !(v >= e.floatValue);
        return true;
    }
    case EventConditionParamTypes::Int: {
        const int32_t v = animator.GetInteger(e.conditionParam);
        switch (e.conditionMode) {
        case EventConditionModes::Equal: return v == e.intValue;
        case EventConditionModes::NotEqual: return v != e.intValue;
        case EventConditionModes::GreaterThan: return v > e.intValue;
        case EventConditionModes::LessThan: return v < e.intValue;
        case EventConditionModes::GreaterEqualThan: return v >= e.intValue;
        case EventConditionModes::LessEqualThan: return v <= e.intValue;
        }
        // Reached by mode numbers outside the enumeration, which the reader lets in.
        return true;
    }
    }
    return true; // another type value: skipped
}

// Accepts only numbers the JSON library holds as integers, so 1.0 is refused. 2147483648, one past
// the top of the range, is refused too and not wrapped to a negative number. On false, out is
// unchanged.
bool ReadInt32(const nlohmann::json& j, int32_t& out)
{
    if (!j.is_number_integer())
        return false;
    const auto v = j.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace

bool EventCondition::Test(const Platform::Animator* animator) const
{
    // With nothing to ask, the condition counts as met and the event is not held back.
    if (!animator)
        return true;
    for (const EventConditionEntry& e : conditions) {
        if (e.conditionParam.empty())
            continue;
        if (!TestEntry(e, *animator))
            return false;
    }
    return true;
}

void to_json(nlohmann::json& j, const EventCondition& condition)
{
    nlohmann::json list = nlohmann::json::array();
    // The enumerations are written as plain numbers, so renumbering an enumerator would change the
    // meaning of stored data.
    for (const EventConditionEntry& e : condition.conditions)
        list.push_back({ { "conditionParam", e.conditionParam },
                         { "conditionParamType", static_cast<int32_t>(e.conditionParamType) },
                         { "conditionMode", static_cast<int32_t>(e.conditionMode) },
                         { "floatValue", e.floatValue },
                         { "intValue", e.intValue },
                         { "boolValue", e.boolValue } });
    j = nlohmann::json { { "conditions", std::move(list) } };
}

bool ReadEventCondition(const nlohmann::json& j, EventCondition& condition)
{
    // Clearing first makes null, or an object without a list, read as an empty condition, which
    // Test always passes. A false return can leave behind the entries read before the bad one.
    condition.conditions.clear();
    if (j.is_null())
        return true;
    if (!j.is_object())
        return false;
    const auto list = j.find("conditions");
    if (list == j.end() || list->is_null())
        return true;
    if (!list->is_array())
        return false;
    for (const auto& item : *list) {
        if (!item.is_object())
            return false;
        EventConditionEntry e;
        // Keys may come in any order, and one that matches no branch is ignored without failing
        // the read.
        for (const auto& [key, value] : item.items()) {
            int32_t number = 0;
            if (key == "conditionParam") {
                if (!value.is_string())
                    return false;
                e.conditionParam = value.get<std::string>();
            } else if (key == "conditionParamType") {
                if (!ReadInt32(value, number))
                    return false;
                // The cast is unchecked, so an unknown number survives a read and is written back
                // the same.
                e.conditionParamType = static_cast<EventConditionParamTypes>(number);
            } else if (key == "conditionMode") {
                if (!ReadInt32(value, number))
                    return false;
                e.conditionMode = static_cast<EventConditionModes>(number);
            } else if (key == "floatValue") {
                // Beyond a float's range it would be an infinity, written back as null.
                if (!Platform::FieldCodec::Read(value, e.floatValue))
                    return false;
            } else if (key == "intValue") {
                if (!ReadInt32(value, number))
                    return false;
                e.intValue = number;
            } else if (key == "boolValue") {
                if (!value.is_boolean())
                    return false;
                e.boolValue = value.get<bool>();
            }
        }
        condition.conditions.push_back(std::move(e));
    }
    return true;
}

} // namespace Basalt
