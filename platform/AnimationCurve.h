#pragma once
// Animation curves: a value over time given by key frames with tangents.
//
//     Platform::AnimationCurve curve;
//     curve.keys = { { 0, 0, 0, 0 }, { 1, 10, 0, 0 } };           // time, value, in, out tangent
//     curve.postWrapMode = Platform::WrapMode::PINGPONG;
//     float v = curve.Evaluate(0.5f);                              // 5: an ease in and out
//
// Between two keys a and b the curve is the cubic Hermite spline from a.value to b.value with
// slopes a.outTangent and b.inTangent (values per unit of time); an infinite one of the two
// holds a.value until b (a stepped key). Keys are read in time order as stored; nothing sorts
// them. No keys: 0 everywhere; one key: its value everywhere.
// Before the first key the pre-wrap mode applies, after the last one the post-wrap mode, by
// the engine's wrap-mode numbers: LOOP (2) repeats the keyed span, PINGPONG (4) runs it back
// and forth, every other number (0 default, 1 once, 8 clamp forever) holds the end key's
// value. Plain values; any thread.
#include <cstdint>
#include <vector>

namespace Platform {

struct WrapMode {
    static constexpr int32_t DEFAULT = 0;
    static constexpr int32_t ONCE = 1;
    static constexpr int32_t CLAMP = 1;
    static constexpr int32_t LOOP = 2;
    static constexpr int32_t PINGPONG = 4;
    static constexpr int32_t CLAMP_FOREVER = 8;
};

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    int32_t tangentMode = 0; // authoring only
    bool operator==(const Keyframe&) const = default;
};

struct AnimationCurve {
    int32_t preWrapMode = WrapMode::DEFAULT;
    int32_t postWrapMode = WrapMode::DEFAULT;
    std::vector<Keyframe> keys;
    bool operator==(const AnimationCurve&) const = default;

    float Evaluate(float time) const;
};

} // namespace Platform
