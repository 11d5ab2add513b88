#pragma once
// ParametricPlane: builds a subdivided rectangular mesh in one of the three axis planes, the
// mesh the slime blobs deform.
//
//     auto* plane = blob->AddComponent<Basalt::ParametricPlane>();   // after a Platform::MeshFilter
//     plane->m_Width = plane->m_Height = 100;
//     plane->m_SubdivisionsWidth = plane->m_SubdivisionsHeight = 10;
//     plane->ShowMesh();                  // or wait: off mobile it rebuilds when a setting changes
//
// (subdivisions + 1) vertices across and down, row-major from the corner P1 (by alignment and
// m_Invert); texture coordinates (column / across, 1 - row / down); one normal for all, from the
// corners, negated with m_InvertNormal, which also swaps the winding of every triangle. Two
// triangles per cell. Subdivisions below 1 and sizes below 1 are corrected to 1, in the settings
// too. The mesh goes to the MeshFilter of the same object (one is added when there is none).
// When created it builds the mesh; every frame off a mobile platform, a change of any of the
// seven settings rebuilds it (live editing).
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Basalt {

enum class PlaneAlign : int32_t { AlignX = 0, AlignY = 1, AlignZ = 2 };

class ParametricPlane : public Platform::Component {
public:
    float m_Width = 1;
    float m_Height = 1;
    int32_t m_SubdivisionsWidth = 1;
    int32_t m_SubdivisionsHeight = 1;
    bool m_Invert = false;
    bool m_InvertNormal = false;
    PlaneAlign m_PlaneAlignType = PlaneAlign::AlignZ;

    void ShowMesh();
    const std::shared_ptr<Platform::Mesh>& GetMesh() const { return m_planeMesh; }

    void OnCreate() override;
    void OnUpdate() override;

private:
    float m_lastWidth = 1;
    float m_lastHeight = 1;
    int32_t m_lastSubdivisonsWidth = 1;
    int32_t m_lastSubdivisionsHeight = 1;
    bool m_lastInvert = false;
    bool m_lastInvertNormal = false;
    PlaneAlign m_lastPlaneAlignType = PlaneAlign::AlignZ;
    Platform::Ref<Platform::MeshFilter> m_planeMeshFilter;
    std::shared_ptr<Platform::Mesh> m_planeMesh;
    std::vector<Platform::Vector3> m_newVertices;
    std::vector<Platform::Vector3> m_newNormals;
    std::vector<Platform::Vector2> m_newUV;
    std::vector<int32_t> m_newTriangles;
};

} // namespace Basalt
