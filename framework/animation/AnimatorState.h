#pragma once
// AnimatorState: the authored events of one animator state (or of one variant of it).
//
//     auto state = std::make_shared<Basalt::AnimatorState>();
//     state->name = "Attack";
//     state->index = 0;                                          // 0: the plain state; 1 and up: variants
//     state->stateNameHash = Platform::Animator::StringToHash("Base Layer.Attack");
//     state->events = { hitEvent, soundEvent };                  // sorted by normalizedTime when saved
//
// stateNameHash is the emitter's lookup key: the animator's full-path hash for the plain state,
// full-path hash × 1000 + index (32-bit wrap-around) for a variant (StateKey below). layer is
// authored only; nothing reads it at run time. A state may have no event list at all (events
// is none), which the emitter reports when it loads templates.
//
// Stored form (inside AnimatorStates): {"name":"Attack","index":0,"layer":0,
// "stateNameHash":-1785057002,"events":[ <events, AnimatorEvent.h> ]}; "events": null (or no
// "events" key) is a state without a list.
#include "framework/animation/AnimatorEvent.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class GameObject;
}

namespace Basalt {

// The lookup key of a state: the full-path hash for variant 0 (and below), else
// hash × 1000 + variant with 32-bit wrap-around.
int32_t StateKey(int32_t fullPathHash, int32_t variant);

// Always owned by a shared_ptr (the loaders make them so): the emitter takes a reference from
// the state itself when one of its events is delayed.
class AnimatorState : public std::enable_shared_from_this<AnimatorState> {
public:
    std::string name;
    int32_t index = 0;
    int32_t layer = 0;
    int32_t stateNameHash = 0;
    std::optional<std::vector<std::shared_ptr<AnimatorEvent>>> events;

    // LoadTemplate() on every enabled event.
    void Preload();
    // The first non-null FindInstance(name) of the events, in list order.
    Platform::GameObject* FindInstance(std::string_view name);
    // Destroy() on every event, then an empty list (nothing without a list).
    void Clear();
};

void to_json(nlohmann::json& json, const AnimatorState& state);
std::shared_ptr<AnimatorState> AnimatorStateFromJson(const nlohmann::json& json, std::string* problem = nullptr);

} // namespace Basalt
