#pragma once
// Template encodings of the render value types: Vector4 and Color as arrays of four numbers,
// spherical-harmonics probes as arrays of 27.
#include "platform/LightProbes.h"
#include "platform/Math.h"
#include "platform/TypeRegistry.h"

namespace Platform {

template <>
struct FieldCodecFor<Vector4> {
    static void Write(nlohmann::json& out, const Vector4& v);
    static bool Read(const nlohmann::json& in, Vector4& v);
};

template <>
struct FieldCodecFor<Color> {
    static void Write(nlohmann::json& out, const Color& v);
    static bool Read(const nlohmann::json& in, Color& v);
};

template <>
struct FieldCodecFor<SphericalHarmonicsL2> {
    static void Write(nlohmann::json& out, const SphericalHarmonicsL2& v);
    static bool Read(const nlohmann::json& in, SphericalHarmonicsL2& v);
};

} // namespace Platform
