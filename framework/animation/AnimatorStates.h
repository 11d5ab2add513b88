#pragma once
// AnimatorStates: every authored state of an emitter's event data, in load order.
//
//     std::string problem;
//     std::optional<Basalt::AnimatorStates> states = Basalt::AnimatorStates::FromJson(text, &problem);
//     for (int i = 0; i < states->Count(); ++i) (*states)[i]->Preload();
//
// Stored form: {"states":[ <AnimatorState.h> ... ]}. FromJson refuses the whole text (none, and
// the reason) when it is not JSON, nests deeper than 64 levels (platform/JsonDepth.h), is not an
// object, has no "states" list, or any state or event in
// it cannot be read (an event kind that is not registered among them): the emitter treats that
// as unparsable data.
#include "framework/animation/AnimatorState.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class AnimatorStates {
public:
    std::vector<std::shared_ptr<AnimatorState>> states;

    int Count() const { return static_cast<int>(states.size()); }
    std::shared_ptr<AnimatorState>& operator[](int index) { return states[static_cast<size_t>(index)]; }
    const std::shared_ptr<AnimatorState>& operator[](int index) const { return states[static_cast<size_t>(index)]; }
    void Add(std::shared_ptr<AnimatorState> state) { states.push_back(std::move(state)); }
    void Clear() { states.clear(); }
    // Preload() on every state.
    void Preload();

    std::string ToJson() const;
    static std::optional<AnimatorStates> FromJson(std::string_view json, std::string* problem = nullptr);
};

} // namespace Basalt
