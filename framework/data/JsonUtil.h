#pragma once
// JsonUtil: engine value types in JSON documents, as short texts.
//
//     #include <nlohmann/json.hpp>
//     #include "framework/data/JsonUtil.h"
//     nlohmann::json j = Platform::Vector3 { 1, 2.5f, -3 };   // "1,2.5,-3"
//     auto v = j.get<Platform::Vector3>();
//
// The serializer finds these hooks by type at compile time, so there is nothing to register
// at run time; a translation unit that converts one of these types must include this header.
//
// Text forms (numbers in invariant decimal text, the shortest that reads back to the same
// float, so "1.5" whatever the current culture):
//   Platform::Vector2          "x,y"
//   Platform::Vector3          "x,y,z"
//   Platform::Quaternion       "x,y,z,w"
//   Platform::GameObject*      no text: written as null, read back as null (scene objects are
//                              filled in at run time)
//   Basalt::AnimationCurve     "pre,post|t,v,in,out,mode@t,v,in,out,mode@..." — the pre-wrap
//                              mode, the post-wrap mode, then each key frame's time, value,
//                              in-tangent, out-tangent and tangent mode
// Readers split at these characters and read each number leniently: blanks around it are
// allowed and anything that does not parse, or is missing, is 0. A JSON value that is not a
// string reads as the type's zero value (a curve without keys).
#include "platform/AnimationCurve.h"
#include "platform/Math.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <vector>

namespace Platform {
class GameObject;
}

namespace Basalt {

// The key frames and curves of the engine layer (platform/AnimationCurve.h, which evaluates
// them), under the names the framework has always used.
using Keyframe = Platform::Keyframe;
using AnimationCurve = Platform::AnimationCurve;

} // namespace Basalt

class JsonUtil final {
public:
    JsonUtil() = delete;
    // Start-up code calls this once; the hooks need no run-time registration (see above), so
    // it only has to exist.
    static void Init() {}
};

namespace nlohmann {

template <>
struct adl_serializer<Platform::Vector2> {
    static void to_json(json& j, const Platform::Vector2& value);
    static void from_json(const json& j, Platform::Vector2& value);
};

template <>
struct adl_serializer<Platform::Vector3> {
    static void to_json(json& j, const Platform::Vector3& value);
    static void from_json(const json& j, Platform::Vector3& value);
};

template <>
struct adl_serializer<Platform::Quaternion> {
    static void to_json(json& j, const Platform::Quaternion& value);
    static void from_json(const json& j, Platform::Quaternion& value);
};

template <>
struct adl_serializer<Platform::GameObject*> {
    static void to_json(json& j, Platform::GameObject* value);
    static void from_json(const json& j, Platform::GameObject*& value);
};

template <>
struct adl_serializer<Basalt::AnimationCurve> {
    static void to_json(json& j, const Basalt::AnimationCurve& value);
    static void from_json(const json& j, Basalt::AnimationCurve& value);
};

} // namespace nlohmann
