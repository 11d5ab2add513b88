#pragma once
// Shaders: named C++ programs the renderer runs, in a registry.
//
//     Platform::ShaderDesc desc;
//     desc.tags["RenderType"] = "Opaque";
//     desc.lod = 200;
//     desc.passes.push_back({ .surface = [](const Platform::Material& m) { return m.MainColor(); } });
//     Platform::Shader::Register("Games/Flat", std::move(desc));
//     Platform::Shader* s = Platform::Shader::Find("Games/Flat");   // null when missing
//
// A pass draws in one of two ways, each working on whole spans of pixels, never one call per
// pixel:
//   surface  a mesh: answers the flat colour of an object drawn with a material (the renderer
//            fills and depth-tests the triangles' spans with it)
//   image    a texture drawn into another (Graphics::Blit): fills one row span of the
//            destination, x0 to x1 of row y, reading the source and the material's parameters
// A pass carries tags of its own (a replacement shader picks the pass whose tag value matches
// that of the object's shader, see Camera::RenderWithShader); the shader's tags are what an
// object's material says about it ("RenderType").
//
// Level of detail: each shader has its level (lod) and may be capped by its own MaximumLOD
// (-1: no cap); GlobalMaximumLOD caps every shader (-1: no cap). A shader whose level is above a
// cap in force is not supported: the renderer draws its objects in their material's colour and
// copies images through it unchanged. Main thread only.
#include "platform/Math.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Material;
class RenderTexture;

// One row span of an image pass: write texels x0 .. x1-1 of row y into out (4 floats each).
struct ImageSpan {
    const RenderTexture& source;
    const RenderTexture& destination;
    const Material* material;
    int y;
    int x0;
    int x1;
    float* out;
};

struct ShaderPass {
    std::map<std::string, std::string, std::less<>> tags;
    std::function<Color(const Material&)> surface;
    std::function<void(const ImageSpan&)> image;
};

struct ShaderDesc {
    std::map<std::string, std::string, std::less<>> tags;
    int lod = 100;
    std::vector<ShaderPass> passes;
};

class Shader {
public:
    const std::string& Name() const { return m_name; }
    int Lod() const { return m_desc.lod; }
    int MaximumLOD() const { return m_maximumLOD; }
    void SetMaximumLOD(int lod) { m_maximumLOD = lod; }
    bool IsSupported() const;
    std::optional<std::string> GetTag(std::string_view tag) const;
    int PassCount() const { return static_cast<int>(m_desc.passes.size()); }
    const ShaderPass* Pass(int index) const;
    // The index of the first pass whose tag has this value; -1 when none has.
    int FindPass(std::string_view tag, std::string_view value) const;

    // Adds or replaces a shader; answers it.
    static Shader* Register(std::string name, ShaderDesc desc);
    static bool Unregister(std::string_view name);
    static Shader* Find(std::string_view name);
    // Every registered shader, by name.
    static std::vector<Shader*> AllLoaded();
    static int GlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);
    // Back to the built-in shaders only ("Standard": RenderType "Opaque", its material's
    // colour) and no caps (tests).
    static void ResetForTests();

    Shader(std::string name, ShaderDesc desc) : m_name(std::move(name)), m_desc(std::move(desc)) {}

private:
    std::string m_name;
    ShaderDesc m_desc;
    int m_maximumLOD = -1;
};

} // namespace Platform
