/*
 * Checks index lists before they replace a mesh's triangles, and empties a mesh's geometry.
 */
#include "platform/Mesh.h"

#include "platform/Console.h"

#include <string>

namespace Platform {

bool Mesh::SetTriangles(std::vector<int32_t> triangles)
{
    if (triangles.size() % 3 != 0) {
        Console::LogError("Mesh.SetTriangles: the index count " + std::to_string(triangles.size())
            + " is not a multiple of 3 (mesh \"" + name + "\")");
        return false;
    }
    // Indices are checked against the vertices present now, so vertices must be set first; an
    // empty list passes.
    for (int32_t index : triangles)
        if (index < 0 || index >= VertexCount()) {
            Console::LogError("Mesh.SetTriangles: index " + std::to_string(index) + " is out of bounds of "
                + std::to_string(VertexCount()) + " vertices (mesh \"" + name + "\")");
            return false;
        }
    m_triangles = std::move(triangles);
    return true;
}

void Mesh::Clear()
{
    // The name is kept, so later error messages still identify the mesh.
    m_vertices.clear();
    m_triangles.clear();
    m_uv.clear();
    m_normals.clear();
    m_colors.clear();
}

} // namespace Platform
