#pragma once
// Animator controllers: the parameters and layered state machines an Animator runs (Animator.h).
//
//     std::string error;
//     auto controller = Platform::AnimatorController::Parse("Hero", text, &error);  // null + error
//     animator->SetController(*controller, { idleClip, runClip });
//
// Controllers are bundle assets of the type "AnimatorController" (platform/bundle/Assets.h);
// bundletool refuses a malformed one. The document is a JSON object:
//
//     { "parameters": [
//         { "name": "Speed", "type": "Float", "default": 0 },       Float, Int, Bool or Trigger;
//         { "name": "Jump",  "type": "Trigger" } ],                  "default" optional (0 / false)
//       "layers": [
//         { "name": "Base Layer",
//           "defaultState": "Idle",                                  optional: the first state
//           "states": [
//             { "name": "Idle", "clip": "Idle", "speed": 1 },        "clip" optional (none),
//             { "name": "Run",  "clip": "Run" } ],                   "speed" optional (1), above 0
//           "transitions": [
//             { "from": "Idle", "to": "Run", "duration": 0.25,       "duration" seconds (0),
//               "conditions": [ { "parameter": "Speed", "mode": "Greater", "threshold": 0.1 } ] },
//             { "any": true, "to": "Jump", "exitTime": null,         "any": from any state;
//               "offset": 0, "conditions": [ { "parameter": "Jump", "mode": "Trigger" } ] } ] } ] }
//
// Condition modes, by parameter type:
//     Float    Greater, Less                    (against "threshold")
//     Int      Greater, Less, Equals, NotEqual  (against "threshold", a 32-bit whole number)
//     Bool     True, False
//     Trigger  Trigger                          (set; the transition that fires consumes it)
// "exitTime" (optional, a number at or above 0) is a normalized time of the source state the
// transition waits for; "offset" (optional, 0 ≤ offset) is where the target starts, in its own
// normalized time. Names are unique per kind and scope (parameters; layers; states per layer),
// and every name a transition or a condition uses must exist. Numbers are kept as floats (Int
// thresholds excepted): one beyond a float's range is refused, and a range above ("speed" above
// 0) holds for the float kept, so a speed too small for a float is refused too. Parse refuses
// anything else.
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class AnimatorParameterType : int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

enum class AnimatorConditionMode : int32_t { True = 1, False = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7, Trigger = 8 };

// "Float", "Greater", ... (the document's words).
const char* AnimatorParameterTypeName(AnimatorParameterType type);
const char* AnimatorConditionModeName(AnimatorConditionMode mode);

struct AnimatorControllerParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::Greater;
    // Float parameters: a float's value; Int parameters: a 32-bit whole number, kept exactly.
    double threshold = 0;
};

struct AnimatorStateDesc {
    std::string name;
    std::optional<std::string> clip; // none: a state without a clip (see Animator.h)
    float speed = 1;
};

struct AnimatorTransitionDesc {
    bool anyState = false;
    std::string from; // empty for an any-state transition
    std::string to;
    std::vector<AnimatorCondition> conditions;
    std::optional<float> exitTime;
    float duration = 0;
    float offset = 0;
};

struct AnimatorLayerDesc {
    std::string name;
    std::string defaultState;
    std::vector<AnimatorStateDesc> states;
    std::vector<AnimatorTransitionDesc> transitions;
};

class AnimatorController final : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "AnimatorController";

    AnimatorController(std::string name, std::vector<AnimatorControllerParameter> parameters,
                       std::vector<AnimatorLayerDesc> layers);

    // The controller of a document; null with the reason in *error when it is malformed.
    static std::unique_ptr<AnimatorController> Parse(std::string name, std::string_view json,
                                                     std::string* error = nullptr);
    std::string ToJson() const;

    const std::vector<AnimatorControllerParameter>& Parameters() const { return m_parameters; }
    const std::vector<AnimatorLayerDesc>& Layers() const { return m_layers; }

private:
    std::vector<AnimatorControllerParameter> m_parameters;
    std::vector<AnimatorLayerDesc> m_layers;
};

} // namespace Platform
