#pragma once
// Body masks: which transforms of a character a layer of animation may move, named by their
// paths below the character ("Hips/Spine/Chest"; "" is the character's own transform).
//
//     std::string error;
//     auto mask = Platform::BodyMask::Parse("UpperBody", R"({"name":"UpperBody","paths":["Hips/Spine"]})", &error);
//     mask->IsTransformActive("Hips/Spine");      // true
//     layerMixer.SetLayerMaskFromBodyMask(0, mask.get());   // PlayableGraph.h
//
// Body masks are bundle assets of the type "BodyMask" (platform/bundle/Assets.h); bundletool
// refuses a malformed one. The document is a JSON object:
//     { "name": "UpperBody",          a non-empty text
//       "paths": ["Hips/Spine", ...] } texts, each a path of names joined by '/', no empty name
//                                      inside it and no '/' at either end; repeats are dropped
// Other keys are ignored. Nothing is sampled into bones (no user needs a pose): a mask is what
// a playable graph reports beside each clip it evaluates.
#include "platform/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class BodyMask final : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "BodyMask";

    BodyMask(std::string name, std::vector<std::string> paths);

    static std::unique_ptr<BodyMask> Parse(std::string_view assetName, std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;

    // The paths let through, in written order.
    const std::vector<std::string>& TransformPaths() const { return m_paths; }
    int TransformCount() const { return static_cast<int>(m_paths.size()); }
    // True when the path is one the mask lets through (exact, case-sensitive).
    bool IsTransformActive(std::string_view path) const;

private:
    std::vector<std::string> m_paths;
};

} // namespace Platform
