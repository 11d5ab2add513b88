#pragma once
// Meshes: vertex data a renderer would draw, held by a scene object's MeshFilter.
//
//     auto mesh = std::make_shared<Platform::Mesh>();
//     mesh->SetVertices({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
//     mesh->SetTriangles({ 0, 1, 2 });                  // refused when an index has no vertex
//     go->AddComponent<Platform::MeshFilter>()->mesh = mesh;
//     go->AddComponent<Platform::MeshRenderer>()->SetSharedMaterial(material);   // Renderer.h
//
// Triangles are index triples into the vertices. SetTriangles with a count that is not a
// multiple of 3, a negative index or an index at or past the vertex count prints an error
// on the console and keeps the previous triangles. Texture coordinates, normals and colours
// are per vertex; Clear() empties everything. A MeshRenderer is a Renderer (Renderer.h): its
// enabled flag, its material and its lightmap placement; it draws its object's MeshFilter mesh
// with its material when a camera renders (Graphics.h). Main thread only.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color32&) const = default;
};

class Mesh {
public:
    std::string name;

    const std::vector<Vector3>& Vertices() const { return m_vertices; }
    const std::vector<int32_t>& Triangles() const { return m_triangles; }
    const std::vector<Vector2>& UV() const { return m_uv; }
    const std::vector<Vector3>& Normals() const { return m_normals; }
    const std::vector<Color32>& Colors() const { return m_colors; }
    int VertexCount() const { return static_cast<int>(m_vertices.size()); }

    void SetVertices(std::vector<Vector3> vertices) { m_vertices = std::move(vertices); }
    // False (and an error on the console, the previous triangles kept) when refused.
    bool SetTriangles(std::vector<int32_t> triangles);
    void SetUV(std::vector<Vector2> uv) { m_uv = std::move(uv); }
    void SetNormals(std::vector<Vector3> normals) { m_normals = std::move(normals); }
    void SetColors(std::vector<Color32> colors) { m_colors = std::move(colors); }
    void Clear();

private:
    std::vector<Vector3> m_vertices;
    std::vector<int32_t> m_triangles;
    std::vector<Vector2> m_uv;
    std::vector<Vector3> m_normals;
    std::vector<Color32> m_colors;
};

class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;
};

class MeshRenderer : public Renderer {
public:
    MeshRenderer();
    ~MeshRenderer() override;
    // Every mesh renderer that exists, in creation order (hidden objects' too).
    static const std::vector<MeshRenderer*>& All();
};

} // namespace Platform
