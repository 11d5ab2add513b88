/*
 * Generates a flat grid mesh from size, subdivision and alignment settings and hands it to the
 * mesh filter. OnCreate must run before ShowMesh has any effect, because it makes the mesh object
 * that later builds refill. OnUpdate compares the settings with the copies from the last rebuild
 * it started and calls ShowMesh when they differ.
 */
#include "framework/input/ParametricPlane.h"

#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/VectorMath.h"

namespace Basalt {

using Platform::Vector3;

void ParametricPlane::OnCreate()
{
    Platform::MeshFilter* filter = GetComponent<Platform::MeshFilter>();
    if (!filter)
        filter = GetGameObject().AddComponent<Platform::MeshFilter>();
    m_planeMeshFilter = filter;
    m_planeMesh = std::make_shared<Platform::Mesh>();
    m_planeMesh->name = GetGameObject().Name();
    ShowMesh();
}

void ParametricPlane::OnUpdate()
{
    if (Platform::Input::IsMobilePlatform())
        return;
    if (m_Width == m_lastWidth && m_Height == m_lastHeight && m_SubdivisionsWidth == m_lastSubdivisonsWidth
        && m_SubdivisionsHeight == m_lastSubdivisionsHeight && m_Invert == m_lastInvert
        && m_InvertNormal == m_lastInvertNormal && m_PlaneAlignType == m_lastPlaneAlignType)
        return;
    // Copied before ShowMesh corrects the settings. A width of 0 is stored as 0 and then becomes
    // 1, so the next frame sees a difference, builds once more and settles.
    m_lastWidth = m_Width;
    m_lastHeight = m_Height;
    m_lastSubdivisonsWidth = m_SubdivisionsWidth;
    m_lastSubdivisionsHeight = m_SubdivisionsHeight;
    m_lastInvert = m_Invert;
    m_lastInvertNormal = m_InvertNormal;
    m_lastPlaneAlignType = m_PlaneAlignType;
    ShowMesh();
}

void ParametricPlane::ShowMesh()
{
    if (!m_planeMesh)
        return;
    // The lower limits keep the divisions by subdivision count and the normalising of the edges
    // away from zero.
    if (m_SubdivisionsWidth < 1)
        m_SubdivisionsWidth = 1;
    if (m_SubdivisionsHeight < 1)
        m_SubdivisionsHeight = 1;
    if (m_Width < 1)
        m_Width = 1;
    if (m_Height < 1)
        m_Height = 1;
    const float w = m_Width / 2, h = m_Height / 2;
    // Mirrors the corners along the width, which also turns the computed normal round: AlignZ
    // gives +z with s = 1 and -z with s = -1.
    const float s = m_Invert ? -1.0f : 1.0f;
    Vector3 p1, p2, p3, p4;
    switch (m_PlaneAlignType) {
    case PlaneAlign::AlignX:
        p1 = { 0, h, -s * w }, p2 = { 0, h, s * w }, p3 = { 0, -h, -s * w }, p4 = { 0, -h, s * w };
        break;
    case PlaneAlign::AlignY:
        p1 = { -s * w, 0, h }, p2 = { s * w, 0, h }, p3 = { -s * w, 0, -h }, p4 = { s * w, 0, -h };
        break;
    default:
        p1 = { s * w, h, 0 }, p2 = { -s * w, h, 0 }, p3 = { s * w, -h, 0 }, p4 = { -s * w, -h, 0 };
        break;
    }
    Vector3 normal = Platform::Cross(Platform::Normalize(p1 - p3), Platform::Normalize(p4 - p3));
    if (m_InvertNormal)
        normal = -normal;

    m_newVertices.clear();
    m_newNormals.clear();
    m_newUV.clear();
    m_newTriangles.clear();
    m_planeMesh->Clear();
    const int across = m_SubdivisionsWidth, down = m_SubdivisionsHeight;
    // A width of 100 with 10 subdivisions gives column steps of 10 and 11 vertices per row, since
    // both edges get one.
    const Vector3 rowStep = Platform::Normalize(p3 - p1) * (m_Height / static_cast<float>(down));
    const Vector3 columnStep = Platform::Normalize(p2 - p1) * (m_Width / static_cast<float>(across));
    for (int r = 0; r <= down; ++r)
        for (int c = 0; c <= across; ++c) {
            m_newVertices.push_back(p1 + rowStep * static_cast<float>(r) + columnStep * static_cast<float>(c));
            m_newUV.push_back({ static_cast<float>(c) / static_cast<float>(across), 1 - static_cast<float>(r) / static_cast<float>(down) });
            m_newNormals.push_back(normal);
        }
    const int stride = across + 1;
    for (int r = 0; r < down; ++r)
        for (int c = 1; c <= across; ++c) {
            // With 2 cells across and 1 down, stride is 3 and the first cell gives {3, 0, 1} and
            // {3, 1, 4}, two triangles sharing the diagonal from 3 to 1.
            int32_t a[3] = { (r + 1) * stride + c - 1, r * stride + c - 1, r * stride + c };
            int32_t b[3] = { (r + 1) * stride + c - 1, r * stride + c, (r + 1) * stride + c };
            // Swapping two corners reverses the winding, so the facing side follows the negated
            // normal.
            if (m_InvertNormal) {
                std::swap(a[1], a[2]);
                std::swap(b[1], b[2]);
            }
            m_newTriangles.insert(m_newTriangles.end(), a, a + 3);
            m_newTriangles.insert(m_newTriangles.end(), b, b + 3);
        }
    m_planeMesh->SetVertices(m_newVertices);
    m_planeMesh->SetTriangles(m_newTriangles);
    m_planeMesh->SetUV(m_newUV);
    m_planeMesh->SetNormals(m_newNormals);
    if (Platform::MeshFilter* filter = m_planeMeshFilter.Get())
        filter->mesh = m_planeMesh;
}

} // namespace Basalt
