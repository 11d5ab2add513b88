#pragma once
// AnimatorEvent: the abstract base of the event kinds an animator event emitter fires
// (AnimatorEventEmitter.h), and IAnimatorEventHandler, which game code implements to hear
// state entry and exit and to veto events.
//
// Writing a kind: derive, override Start, register it with the base and its public fields:
//
//     class ShakeEvent final : public Basalt::AnimatorEvent {
//     public:
//         float strength = 1;
//         std::shared_ptr<Basalt::VarFloat> scale = std::make_shared<Basalt::VarFloat>();
//         void Start(Platform::GameObject* caller) override { Shake(caller, strength * *scale); }
//     };
//     Basalt::RegisterAnimationTypes();                                    // the base, once
//     Platform::TypeRegistry::Register<ShakeEvent, Basalt::AnimatorEvent>("Games.ShakeEvent")
//         .Field("strength", &ShakeEvent::strength)
//         .Field("scale", &ShakeEvent::scale);
//
// Stored form: one JSON object per event, in the polymorphic form of the named-variable lists
// (Variables.h): "$type" names the registered kind, every other key a registered field (the
// base's own and the kind's), in the JSON encoding of its type:
//
//     {"$type":"Games.ShakeEvent","owner":{"ownerOption":0,"sceneObject":null},"normalizedTime":0.4,
//      "critical":false,"isEnable":true,"stopByAnimator":false,"condition":{"conditions":[]},
//      "strength":2,"scale":{"$type":"VarFloat","useVariable":true,"name":"shake","value":1}}
//
// Reading refuses (null, and the reason) an item that is not an object, a "$type" that is not a
// registered kind of AnimatorEvent that can be made, and a field value that does not fit its
// field. Missing fields keep the kind's defaults; unknown keys are ignored. Named-variable fields
// (std::shared_ptr of a kind of NamedVariable) and VarOwnerDefault fields are what the emitter
// binds to its shared variables at load.
//
// Virtual operations, in slot order: Start(caller) (the scene object the event acts for), Stop,
// LoadTemplate, FindInstance(name), Destroy. The base versions do nothing and answer none.
// Events are shared: the emitter's states, a firing in progress and a delayed item each hold one.
#include "framework/animation/EventCondition.h"
#include "framework/animation/NamedVariable.h"
#include "platform/Object.h"
#include "platform/TypeRegistry.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace Platform {
class GameObject;
}

namespace Basalt {

class AnimatorEvent : public Platform::Object {
public:
    static constexpr const char* TYPE_NAME = "Basalt.AnimatorEvent";

    VarOwnerDefault owner;
    float normalizedTime = 0;
    bool critical = false;
    bool isEnable = true;
    bool stopByAnimator = false;
    EventCondition condition;

    ~AnimatorEvent() override = default;

    virtual void Start(Platform::GameObject* caller) = 0;
    virtual void Stop() { }
    virtual void LoadTemplate() { }
    virtual Platform::GameObject* FindInstance(std::string_view name);
    virtual void Destroy() { }

    // The registered name of this event's kind ("" when the kind is not registered).
    std::string KindName() const;

protected:
    AnimatorEvent() = default;
};

class IAnimatorEventHandler {
public:
    virtual ~IAnimatorEventHandler() = default;
    virtual void OnStateEnter(const std::string& name) = 0;
    virtual void OnStateExit(const std::string& name) = 0;
    // False vetoes this event.
    virtual bool OnEventStart(AnimatorEvent& evt) = 0;
};

// The stored form above. Writing an event of an unregistered kind gives null.
void to_json(nlohmann::json& json, const AnimatorEvent& evt);
std::shared_ptr<AnimatorEvent> AnimatorEventFromJson(const nlohmann::json& json, std::string* problem = nullptr);

// Registers "Basalt.AnimatorEvent" (the base with its fields) and "Basalt.AnimatorEventEmitter",
// the bundle asset type "AnimatorEventAsset", the timeline's event base "Basalt.Act.ActEvent"
// (act/ActEvent.h) and "Basalt.PlayableAnimation". Call once at start-up; again is harmless.
void RegisterAnimationTypes();

namespace Detail {
void WriteVariableField(nlohmann::json& out, const NamedVariable* variable);
// Null for a JSON null; false when the value is not a variable of exactly this kind. A value
// without "$type" is read as the field's kind.
bool ReadVariableField(const nlohmann::json& in, std::string_view kindName, std::shared_ptr<NamedVariable>& out);
bool ReadOwnerField(const nlohmann::json& in, VarOwnerDefault& out);
} // namespace Detail

} // namespace Basalt

// Field codecs for the registry, so event kinds can register variable, owner and condition
// fields like any other.
namespace Platform {

template <class Kind>
struct FieldCodecFor<std::shared_ptr<Kind>, std::enable_if_t<std::is_base_of_v<Basalt::NamedVariable, Kind>>> {
    static void Write(nlohmann::json& out, const std::shared_ptr<Kind>& value)
    {
        Basalt::Detail::WriteVariableField(out, value.get());
    }
    static bool Read(const nlohmann::json& in, std::shared_ptr<Kind>& value)
    {
        std::shared_ptr<Basalt::NamedVariable> read;
        std::string_view kindName;
        if constexpr (!std::is_same_v<Kind, Basalt::NamedVariable>)
            kindName = Kind::KIND_NAME;
        if (!Basalt::Detail::ReadVariableField(in, kindName, read))
            return false;
        if constexpr (std::is_same_v<Kind, Basalt::NamedVariable>) {
            value = std::move(read);
        } else {
            value = std::dynamic_pointer_cast<Kind>(read);
            if (read && !value)
                return false;
        }
        return true;
    }
};

template <>
struct FieldCodecFor<Basalt::VarOwnerDefault> {
    static void Write(nlohmann::json& out, const Basalt::VarOwnerDefault& value);
    static bool Read(const nlohmann::json& in, Basalt::VarOwnerDefault& value);
};

template <>
struct FieldCodecFor<Basalt::EventCondition> {
    static void Write(nlohmann::json& out, const Basalt::EventCondition& value);
    static bool Read(const nlohmann::json& in, Basalt::EventCondition& value);
};

} // namespace Platform
