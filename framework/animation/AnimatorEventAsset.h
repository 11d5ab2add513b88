#pragma once
// AnimatorEventAsset: an emitter's event data as a bundle asset of the type "AnimatorEventAsset".
//
//     auto* asset = bundle->LoadAsset<Basalt::AnimatorEventAsset>("HeroEvents");
//     emitter->dataSource = asset;
//
// Its bytes are a JSON object holding the two texts the authoring tools make (tools/animevents):
//     { "version": 1,
//       "stateJson": "{\"states\":[...]}",        one AnimatorStates (AnimatorStates.h)
//       "variableJson": "{\"variables\":[...]}" } one Variables (Variables.h)
// "version" is not read at run time. RegisterAnimationTypes (AnimatorEvent.h) makes bundles
// hand out this type; Parse refuses bytes that are not such an object (what is inside the two
// texts is checked only when an emitter loads them).
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Basalt {

class AnimatorEventAsset final : public Platform::Object {
public:
    static constexpr std::string_view TYPE_NAME = "AnimatorEventAsset";

    int32_t version = 1;
    std::string stateJson;
    std::string variableJson;

    explicit AnimatorEventAsset(std::string name = {})
        : Platform::Object(std::move(name))
    { }

    static std::unique_ptr<AnimatorEventAsset> Parse(std::string name, std::string_view bytes, std::string* error = nullptr);
    std::string ToJson() const;
};

} // namespace Basalt
