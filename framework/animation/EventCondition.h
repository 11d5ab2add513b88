#pragma once
// EventCondition: the animator parameters an animator event waits for.
//
//     Basalt::EventCondition condition;
//     condition.conditions.push_back({ .conditionParam = "Speed",
//                                      .conditionParamType = Basalt::EventConditionParamTypes::Float,
//                                      .conditionMode = Basalt::EventConditionModes::GreaterThan,
//                                      .floatValue = 0.5f });
//     condition.Test(animator);   // false while "Speed" is 0.5 or less
//
// Test is true for an empty list. Entries are tested in order; the first that fails makes it
// false. Entries with an empty parameter name, or a parameter type outside the enumeration, are
// skipped, and so is every entry when there is no animator.
//   Boolean  fails when the animator's bool differs from boolValue (any mode)
//   Float    GreaterThan fails when the value <= floatValue, LessThan when it >= floatValue;
//            the other modes pass
//   Int      the six modes compare the animator's integer with intValue as named; other mode
//            values pass
// The animator reads parameters by name (an unknown one warns on the console and reads 0).
//
// Stored form (inside an event's JSON): {"conditions":[{"conditionParam":"Speed",
// "conditionParamType":1,"conditionMode":2,"floatValue":0.5,"intValue":0,"boolValue":false}]}.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {
class Animator;
}

namespace Basalt {

enum class EventConditionParamTypes : int32_t { Int = 0, Float = 1, Boolean = 2 };

enum class EventConditionModes : int32_t {
    Equal = 0,
    NotEqual = 1,
    GreaterThan = 2,
    LessThan = 3,
    GreaterEqualThan = 4,
    LessEqualThan = 5,
};

struct EventConditionEntry {
    std::string conditionParam;
    EventConditionParamTypes conditionParamType = EventConditionParamTypes::Int;
    EventConditionModes conditionMode = EventConditionModes::Equal;
    float floatValue = 0;
    int32_t intValue = 0;
    bool boolValue = false;
};

class EventCondition {
public:
    std::vector<EventConditionEntry> conditions;

    bool Test(const Platform::Animator* animator) const;
};

void to_json(nlohmann::json& json, const EventCondition& condition);
// False when the value is not of the stored form (not an object, "conditions" not a list of
// objects, a value of the wrong JSON type, a "floatValue" beyond a float's range); missing keys
// keep their defaults.
bool ReadEventCondition(const nlohmann::json& json, EventCondition& condition);

} // namespace Basalt
