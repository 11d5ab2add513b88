#pragma once
// A set of baked light probes: positions in the scene, each with its second-order spherical
// harmonics (27 floats: nine coefficients for red, green and blue).
//
// Stored in bundles as JSON documents of the asset type "LightProbes":
//     { "positions": [[0, 1, 0], [4, 1, 0]], "coefficients": [[27 floats], [27 floats]] }
// with as many coefficient records as positions. Parse refuses anything else with a reason.
// The scene's current set is part of the lightmap settings (RenderSettings.h). Main thread only.
#include "platform/Math.h"
#include "platform/Object.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

using SphericalHarmonicsL2 = std::array<float, 27>;

class LightProbes : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "LightProbes";

    LightProbes(std::string name, std::vector<Vector3> positions, std::vector<SphericalHarmonicsL2> coefficients)
        : Object(std::move(name)), m_positions(std::move(positions)), m_coefficients(std::move(coefficients)) {}

    size_t Count() const { return m_positions.size(); }
    const std::vector<Vector3>& Positions() const { return m_positions; }
    const std::vector<SphericalHarmonicsL2>& Coefficients() const { return m_coefficients; }

    static std::unique_ptr<LightProbes> Parse(std::string name, std::string_view json, std::string* error = nullptr);
    static std::string ToJson(const std::vector<Vector3>& positions, const std::vector<SphericalHarmonicsL2>& coefficients);

private:
    std::vector<Vector3> m_positions;
    std::vector<SphericalHarmonicsL2> m_coefficients;
};

} // namespace Platform
