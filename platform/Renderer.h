#pragma once
// Renderers: the components that would draw their scene object — their switch, their material
// and their place in the baked lighting.
//
//     auto* r = go->GetComponent<Platform::MeshRenderer>();   // every renderer derives from Renderer
//     r->SetEnabled(false);                                   // the renderer's enabled flag
//     r->SetSharedMaterial(glass);                            // shared with every renderer using it
//     r->GetMaterial()->SetRenderQueue(3100);                 // this renderer's own copy only
//     r->lightmapIndex = 0;                                   // which lightmap (RenderSettings.h)
//
// Materials. A renderer refers to a shared material (often an asset of a bundle: held weakly,
// absent once the bundle destroyed it; one given as a shared_ptr is kept alive by the
// renderer). GetMaterial answers this renderer's own material: on first use a copy of the
// shared one (named "<name> (Instance)"; a plain new material when there is none), from then on
// the one the renderer draws with, so that what is written through it — a render queue, a colour
// — reaches this renderer alone and never the shared material. SetSharedMaterial drops the own
// copy. MaterialForDrawing is the own copy when there is one, else the shared material.
//
// Lightmaps: lightmapIndex (-1: none) and realtimeLightmapIndex pick an entry of the lightmap
// settings; the scale-and-offset vectors place the renderer in it (x, y scale; z, w offset);
// probeAnchor, reflectionProbeUsage and useLightProbes say how probes light it.
//
// Renderers derive from this base: MeshRenderer (Mesh.h). RegisterRenderTypes registers, for
// templates: "Platform.Renderer" (fields "sharedMaterial", "lightmapIndex",
// "realtimeLightmapIndex", "lightmapScaleOffset", "realtimeLightmapScaleOffset", "probeAnchor",
// "reflectionProbeUsage", "useLightProbes"), the world types (WorldTypes.h: the mesh renderer and
// the colliders) and "Platform.ParticleSystem". Main thread only.
#include "platform/Component.h"
#include "platform/Math.h"

#include <cstdint>
#include <memory>

namespace Platform {

class Material;
class Transform;

enum class ReflectionProbeUsage : int32_t { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 };

class Renderer : public Component {
public:
    int32_t lightmapIndex = -1;
    int32_t realtimeLightmapIndex = -1;
    Vector4 lightmapScaleOffset { 1, 1, 0, 0 };
    Vector4 realtimeLightmapScaleOffset { 1, 1, 0, 0 };
    Ref<Transform> probeAnchor;
    int32_t reflectionProbeUsage = static_cast<int32_t>(ReflectionProbeUsage::BlendProbes);
    bool useLightProbes = true;

    ~Renderer() override;

    Material* SharedMaterial() const;
    void SetSharedMaterial(Material* material);
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own material (see the top); never null.
    Material* GetMaterial();
    bool HasOwnMaterial() const { return m_own != nullptr; }
    Material* MaterialForDrawing() const;

    // Registration of the fields of the base (RegisterRenderTypes).
    static void RegisterBaseType();

protected:
    Renderer();

private:
    Ref<Material> m_shared;
    std::shared_ptr<Material> m_held; // a shared material the renderer was given to keep
    std::shared_ptr<Material> m_own;
};

// Registers the render and collider component types (see the top). Once at start-up.
void RegisterRenderTypes();

} // namespace Platform
