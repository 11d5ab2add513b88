#pragma once
// SlimeController: the base of the two slime blobs. It pulls the anchor vertex of a
// ParametricPlane's mesh (on the same object) towards a target, the rest of the grid following
// less the farther it lies, and relaxes the mesh back to rest once the target is zero.
//
// Reading the plane: counts, anchor (column (across + 1) / 2 of row 0), m_minRadius (half the
// larger side) and the rest vertices are read when the component is created, and read again
// before any deformation whenever the mesh no longer has rows x columns vertices (a plane built
// after this component, or rebuilt with other subdivisions); without a matching mesh nothing is
// deformed, and nothing is ever indexed outside the arrays.
//
// Each frame (UpdateSlimeShape): a target whose y is below 0.5 counts as none; with a target,
// vertex (r, c) = rest + (target - anchor's rest) / grid distance to the anchor (1 at the
// anchor itself), so the anchor lands on it; without one, each pass blends the current shape
// towards rest by a factor that grows 0.075 a pass up to about 1.05. z is kept.
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/Mesh.h"

#include <cstdint>
#include <vector>

namespace Basalt {

class SlimeController : public Platform::Component {
public:
    Platform::Vector3 m_TargetVector;

    void SlimeDisplay(bool flag);
    void ResetSlimeShape();
    void UpdateSlimeShape();

    float MinRadius() const { return m_minRadius; }
    int32_t AnchorColumn() const { return m_pointX; }
    const std::vector<Platform::Vector3>& NowVectors() const { return m_nowVectors; }
    const std::vector<Platform::Vector3>& FirstVectors() const { return m_firstVectors; }

    // The creation hook, then the per-frame hook.
    void OnCreate() override;
    void OnUpdate() override;

protected:
    void Init();
    void SmoothingFilter();
    // The plane read matches the mesh now (reading it again when it does not).
    bool MeshMatches();
    Platform::Mesh* CurrentMesh() const;

    Platform::Ref<Platform::MeshFilter> m_slimeMeshFilter;
    Platform::Ref<Platform::Transform> m_transform;
    std::vector<Platform::Vector3> m_firstVectors;
    std::vector<Platform::Vector3> m_nowVectors; // rows x columns, row-major
    float m_minRadius = 0;
    float m_dt = 0;
    int32_t m_subdivionsWidth = 0;
    int32_t m_subdivionsHeight = 0;
    int32_t m_pointX = 0;
    int32_t m_pointY = 0;
};

} // namespace Basalt
