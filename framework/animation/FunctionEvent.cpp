/*
 * Turns an authored function name and typed parameter into a message sent to the caller when the
 * event fires. Start takes the value from parameter() and lets emitType choose how far the message
 * travels. The JSON functions at the end keep a null text distinct from an empty one.
 */
#include "framework/animation/FunctionEvent.h"

#include "framework/animation/EventMount.h"
#include "framework/diagnostics/Log.h"
#include "platform/GameObject.h"

#include <nlohmann/json.hpp>

namespace Basalt {

Platform::Value FunctionEvent::parameter() const
{
    // Integers are widened to int64_t and floats to double, so Int32 5 and Long 5 reach the
    // receiver as the same value.
    switch (paramType) {
    case AnimationEventParamTypes::Int32: return static_cast<int64_t>(intParam);
    case AnimationEventParamTypes::Long: return longParam;
    case AnimationEventParamTypes::Float: return static_cast<double>(floatParam);
    case AnimationEventParamTypes::String: return stringParam.value_or(std::string());
    case AnimationEventParamTypes::Boolean: return boolParam;
    case AnimationEventParamTypes::SceneObject:
        return static_cast<Platform::Object*>(goParam ? goParam->value.Get() : nullptr);
    default: return std::monostate {};
    }
}

void FunctionEvent::Start(Platform::GameObject* caller)
{
    // Tested before the caller, so an empty name is logged even when the caller is null.
    if (functionName.empty()) {
        Log::AnimatorEvent().Error("FunctionEvent - Function name is null. at {0}: {1}", Detail::FiringEmitterName(),
            Detail::FiringStateName());
        return;
    }
    if (!caller)
        return;
    // The type decides this, not the value: an unknown paramType still sends a parameter, holding
    // std::monostate.
    const bool withParameter = paramType != AnimationEventParamTypes::None;
    const Platform::Value value = parameter();
    switch (emitType) {
    case AnimationEventEmitTypes::Broadcast:
        withParameter ? caller->BroadcastMessage(functionName, value) : caller->BroadcastMessage(functionName);
        break;
    case AnimationEventEmitTypes::Upwards:
        withParameter ? caller->SendMessageUpwards(functionName, value) : caller->SendMessageUpwards(functionName);
        break;
    default:
        withParameter ? caller->SendMessage(functionName, value) : caller->SendMessage(functionName);
        break;
    }
}

} // namespace Basalt

namespace Platform {

void FieldCodecFor<std::optional<std::string>>::Write(nlohmann::json& out, const std::optional<std::string>& value)
{
    if (value)
        out = *value;
    else
        out = nullptr;
}

bool FieldCodecFor<std::optional<std::string>>::Read(const nlohmann::json& in, std::optional<std::string>& value)
{
    // Null is a successful read that clears the old text; a number, say, fails and leaves it
    // untouched.
    if (in.is_null()) {
        value.reset();
        return true;
    }
    if (!in.is_string())
        return false;
    value = in.get<std::string>();
    return true;
}

} // namespace Platform
