/*
 * Deforms a grid mesh by rebuilding every vertex from a stored rest copy. Init snapshots the rest
 * shape and grid size, and UpdateSlimeShape runs each frame or when a derived class calls it: it
 * checks the snapshot against the mesh, lets SmoothingFilter rewrite m_nowVectors, then writes
 * that array to the mesh. m_dt carries the progress of the relaxation from one pass to the next.
 */
#include "framework/input/SlimeController.h"

#include "framework/input/ParametricPlane.h"

#include <algorithm>
#include <cmath>

namespace Basalt {

using Platform::Vector3;

void SlimeController::OnCreate()
{
    m_slimeMeshFilter = GetComponent<Platform::MeshFilter>();
    m_transform = &GetTransform();
    Init();
}

void SlimeController::OnUpdate() { UpdateSlimeShape(); }

Platform::Mesh* SlimeController::CurrentMesh() const
{
    const Platform::MeshFilter* filter = m_slimeMeshFilter.Get();
    return filter ? filter->mesh.get() : nullptr;
}

void SlimeController::Init()
{
    if (!m_slimeMeshFilter)
        m_slimeMeshFilter = GetComponent<Platform::MeshFilter>();
    const ParametricPlane* plane = GetComponent<ParametricPlane>();
    if (!plane) {
        m_subdivionsWidth = m_subdivionsHeight = 0;
        m_firstVectors.clear();
        m_nowVectors.clear();
        return;
    }
    // These are vertex counts, one more than the plane's subdivisions. A plane of 10 across gives
    // 11 columns and anchor column 11 / 2 = 5, the middle one.
    m_subdivionsWidth = plane->m_SubdivisionsWidth + 1;
    m_subdivionsHeight = plane->m_SubdivisionsHeight + 1;
    m_pointX = (plane->m_SubdivisionsWidth + 1) / 2;
    m_pointY = 0;
    m_minRadius = std::max(plane->m_Width, plane->m_Height) / 2;
    const Platform::Mesh* mesh = CurrentMesh();
    m_firstVectors = mesh ? mesh->Vertices() : std::vector<Vector3> {};
    m_nowVectors = m_firstVectors;
}

bool SlimeController::MeshMatches()
{
    auto matches = [this] {
        const Platform::Mesh* mesh = CurrentMesh();
        // Negative counts are raised to 0 before the cast, which would otherwise turn them into
        // huge sizes.
        const size_t count = static_cast<size_t>(std::max(m_subdivionsWidth, 0)) * static_cast<size_t>(std::max(m_subdivionsHeight, 0));
        return mesh && count > 0 && mesh->Vertices().size() == count && m_firstVectors.size() == count
            && m_nowVectors.size() == count && m_pointX < m_subdivionsWidth && m_pointY < m_subdivionsHeight;
    };
    if (matches())
        return true;
    // One fresh read is tried, and a second mismatch makes the caller skip the frame.
    Init();
    return matches();
}

void SlimeController::SlimeDisplay(bool flag) { GetGameObject().SetActive(flag); }

void SlimeController::ResetSlimeShape()
{
    Platform::Mesh* mesh = CurrentMesh();
    // Only the mesh returns to rest; m_nowVectors keeps its last shape.
    if (mesh && !m_firstVectors.empty())
        mesh->SetVertices(m_firstVectors);
}

void SlimeController::UpdateSlimeShape()
{
    if (!MeshMatches())
        return;
    if (m_TargetVector.y < 0.5f)
        m_TargetVector = {};
    SmoothingFilter();
    CurrentMesh()->SetVertices(m_nowVectors);
}

void SlimeController::SmoothingFilter()
{
    const bool pulled = m_TargetVector != Vector3 {};
    const size_t columns = static_cast<size_t>(m_subdivionsWidth);
    const Vector3 anchor = m_firstVectors[static_cast<size_t>(m_pointY) * columns + static_cast<size_t>(m_pointX)];
    // A pull restarts the relaxation. The increment at the end of this pass leaves 0.075, so the
    // first free pass mixes 7.5% rest with 92.5% current shape.
    if (pulled)
        m_dt = 0;
    for (int r = 0; r < m_subdivionsHeight; ++r)
        for (int c = 0; c < m_subdivionsWidth; ++c) {
            const size_t i = static_cast<size_t>(r) * columns + static_cast<size_t>(c);
            const Vector3 rest = m_firstVectors[i];
            Vector3& now = m_nowVectors[i];
            if (pulled) {
                // A vertex 3 columns and 4 rows from the anchor has g = 5 and moves a fifth of the
                // anchor's pull.
                float g = std::sqrt(static_cast<float>((m_pointX - c) * (m_pointX - c) + (m_pointY - r) * (m_pointY - r)));
                if (g == 0)
                    g = 1;
                now = { rest.x + (m_TargetVector.x - anchor.x) / g, rest.y + (m_TargetVector.y - anchor.y) / g, now.z };
            } else {
                now = { rest.x * m_dt + now.x * (1 - m_dt), rest.y * m_dt + now.y * (1 - m_dt), now.z };
            }
        }
    if (m_dt < 1)
        m_dt += 0.075f;
}

} // namespace Basalt
