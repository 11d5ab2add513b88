#pragma once
// FunctionEvent: sends a message by name, with an optional parameter, to the caller.
//
//     {"$type":"FunctionEvent","normalizedTime":0.5,"functionName":"OnSwing","paramType":4,
//      "stringParam":"left","emitType":2}
//
// The parameter by paramType: Int32 intParam, Long longParam, Float floatParam, String
// stringParam (the empty text when none), Boolean boolParam, SceneObject the scene object goParam
// holds (or none); None: the message carries no parameter; any other number: the parameter is
// none. emitType: Broadcast reaches the caller and all its descendants, Upwards the caller and
// all its ancestors, Default and any other number the caller only (GameObject.h's messages by
// name; an object without a receiver is not an error).
// An empty functionName logs "FunctionEvent - Function name is null. at {0}: {1}" (the firing
// emitter's scene-object name and its firing state name; empty texts when there is no firing
// emitter) on the AnimatorEvent logger at Error and sends nothing.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/AnimatorEventTypes.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Basalt {

class FunctionEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "FunctionEvent";

    std::string functionName;
    AnimationEventParamTypes paramType = AnimationEventParamTypes::None;
    int32_t intParam = 0;
    int64_t longParam = 0;
    float floatParam = 0;
    std::optional<std::string> stringParam; // stored as a text or null
    bool boolParam = false;
    std::shared_ptr<VarSceneObject> goParam = std::make_shared<VarSceneObject>();
    AnimationEventEmitTypes emitType = AnimationEventEmitTypes::Default;

    // The parameter the message carries (std::monostate for none).
    Platform::Value parameter() const;

    void Start(Platform::GameObject* caller) override;
};

} // namespace Basalt

namespace Platform {

// A text that may be none: a JSON text or null.
template <>
struct FieldCodecFor<std::optional<std::string>> {
    static void Write(nlohmann::json& out, const std::optional<std::string>& value);
    static bool Read(const nlohmann::json& in, std::optional<std::string>& value);
};

} // namespace Platform
