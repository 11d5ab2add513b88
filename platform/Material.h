#pragma once
// Materials: how a renderer's surface looks — a shader name, a main colour, a render queue and
// named parameters.
//
//     auto glass = std::make_shared<Platform::Material>("Glass", "Transparent");
//     glass->SetRenderQueue(3000);
//     glass->SetFloat("_Glossiness", 0.8f);
//     glow->SetTexture("_BlurTex", blurred);  // a render texture, held weakly
//     renderer->SetSharedMaterial(glass);     // Renderer.h: shared, or a per-renderer copy
//
// The shader is named (Shader.h finds it); the renderer (Graphics.h) draws a mesh in the colour
// its shader's pass gives, or in the main colour when the shader is missing. The render queue
// orders drawing (lower first); 2000 (GEOMETRY_QUEUE) unless set. Texture parameters come two
// ways: by the name of a texture asset (SetTextureName, kept as text) or as a render texture the
// renderer samples (SetTexture, a weak reference: absent once the texture is gone). Copy makes an
// independent material with every value of this one. Stored in bundles as JSON documents of the
// asset type "Material":
//     { "shader": "Standard", "color": [1, 1, 1, 1], "renderQueue": 2000,
//       "floats": { "_Glossiness": 0.5 }, "colors": { "_EmissionColor": [0, 0, 0, 1] },
//       "textures": { "_MainTex": "atlas" } }
// every key optional ("shader" "Standard"); "textures" name texture assets (kept as names).
// Parse refuses anything else with a reason. Main thread only.
#include "platform/Math.h"
#include "platform/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class RenderTexture;

class Material : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "Material";
    static constexpr int32_t GEOMETRY_QUEUE = 2000;

    explicit Material(std::string name = "Material", std::string shader = "Standard")
        : Object(std::move(name)), m_shader(std::move(shader)) {}

    // An independent material with every value of this one, named `name` (this one's when empty).
    std::shared_ptr<Material> Copy(std::string name = {}) const;

    const std::string& Shader() const { return m_shader; }
    void SetShader(std::string shader) { m_shader = std::move(shader); }
    Color MainColor() const { return m_color; }
    void SetMainColor(Color c) { m_color = c; }
    int32_t RenderQueue() const { return m_renderQueue; }
    void SetRenderQueue(int32_t queue) { m_renderQueue = queue; }

    void SetFloat(const std::string& name, float v) { m_floats[name] = v; }
    std::optional<float> GetFloat(const std::string& name) const;
    void SetColor(const std::string& name, Color c) { m_colors[name] = c; }
    std::optional<Color> GetColor(const std::string& name) const;
    void SetTextureName(const std::string& name, std::string texture) { m_textures[name] = std::move(texture); }
    std::optional<std::string> GetTextureName(const std::string& name) const;
    void SetTexture(const std::string& name, RenderTexture* texture);
    // The render texture of a parameter; null when unset or gone.
    RenderTexture* GetTexture(const std::string& name) const;
    const std::map<std::string, float>& Floats() const { return m_floats; }
    const std::map<std::string, Color>& Colors() const { return m_colors; }
    const std::map<std::string, std::string>& Textures() const { return m_textures; }

    static std::unique_ptr<Material> Parse(std::string name, std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;

private:
    std::string m_shader;
    Color m_color;
    int32_t m_renderQueue = GEOMETRY_QUEUE;
    std::map<std::string, float> m_floats;
    std::map<std::string, Color> m_colors;
    std::map<std::string, std::string> m_textures;
    std::map<std::string, Ref<RenderTexture>> m_renderTextures;
};

} // namespace Platform
