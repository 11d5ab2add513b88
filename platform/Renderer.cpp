/*
 * Stores vectors, colours and 27-float lighting coefficients as flat JSON arrays, and decides
 * which material a renderer draws with. The codecs share two helpers: one writes a fixed number of
 * floats, the other accepts only an array of exactly that length. A renderer refers to its shared
 * material through m_shared, may keep it alive through m_held, and gains a private copy in m_own
 * once GetMaterial is called. From then on m_own wins for drawing, until either SetSharedMaterial
 * drops it. The registration functions tie field names to members.
 */
#include "platform/Renderer.h"

#include "platform/Material.h"
#include "platform/ParticleSystem.h"
#include "platform/RenderFieldCodecs.h"
#include "platform/TypeRegistry.h"
#include "platform/WorldTypes.h"

#include <nlohmann/json.hpp>

namespace Platform {

namespace {

template <size_t N>
void WriteFloats(nlohmann::json& out, const float* v)
{
    out = nlohmann::json::array();
    for (size_t i = 0; i < N; ++i)
        out.push_back(v[i]);
}

template <size_t N>
bool ReadFloats(const nlohmann::json& in, float* v)
{
    // Decodes into a temporary first, so v is written only once the type and the count are both
    // right. Three numbers offered for a Color, for example, fail and leave it as it was.
    std::vector<float> f;
    if (!FieldCodec::Read(in, f) || f.size() != N)
        return false;
    for (size_t i = 0; i < N; ++i)
        v[i] = f[i];
    return true;
}

} // namespace

void FieldCodecFor<Vector4>::Write(nlohmann::json& out, const Vector4& v)
{
    const float f[4] { v.x, v.y, v.z, v.w };
    WriteFloats<4>(out, f);
}

bool FieldCodecFor<Vector4>::Read(const nlohmann::json& in, Vector4& v)
{
    float f[4];
    if (!ReadFloats<4>(in, f))
        return false;
    v = { f[0], f[1], f[2], f[3] };
    return true;
}

void FieldCodecFor<Color>::Write(nlohmann::json& out, const Color& v)
{
    const float f[4] { v.r, v.g, v.b, v.a };
    WriteFloats<4>(out, f);
}

bool FieldCodecFor<Color>::Read(const nlohmann::json& in, Color& v)
{
    float f[4];
    if (!ReadFloats<4>(in, f))
        return false;
    v = { f[0], f[1], f[2], f[3] };
    return true;
}

void FieldCodecFor<SphericalHarmonicsL2>::Write(nlohmann::json& out, const SphericalHarmonicsL2& v) { WriteFloats<27>(out, v.data()); }

bool FieldCodecFor<SphericalHarmonicsL2>::Read(const nlohmann::json& in, SphericalHarmonicsL2& v)
{
    SphericalHarmonicsL2 read;
    if (!ReadFloats<27>(in, read.data()))
        return false;
    v = read;
    return true;
}

// ---------------------------------------------------------------- Renderer

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

Material* Renderer::SharedMaterial() const { return m_shared.Get(); }

void Renderer::SetSharedMaterial(Material* material)
{
    // The raw-pointer form takes no ownership. Emptying m_held also ends this renderer's hold on a
    // material given earlier as a shared_ptr.
    m_shared = Ref<Material>(material);
    m_held.reset();
    m_own.reset();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material)
{
    // The reference must be taken before the move below, which leaves the parameter empty.
    m_shared = Ref<Material>(material.get());
    m_held = std::move(material);
    m_own.reset();
}

Material* Renderer::GetMaterial()
{
    // The copy is made once and kept, so repeated calls answer the same object. A shared material
    // named "Glass" yields "Glass (Instance)"; an unset or vanished one yields the default.
    if (!m_own) {
        if (const Material* shared = m_shared.Get())
            m_own = shared->Copy(shared->Name() + " (Instance)");
        else
            m_own = std::make_shared<Material>("Default-Material (Instance)");
    }
    return m_own.get();
}

// Unlike GetMaterial this never creates a copy, so it can answer null.
Material* Renderer::MaterialForDrawing() const { return m_own ? m_own.get() : m_shared.Get(); }

void Renderer::RegisterBaseType()
{
    // Only m_shared is registered among the material members; the private copy and the keeping
    // pointer are not fields.
    TypeRegistry::Register<Renderer, Component>("Platform.Renderer")
        .Field("sharedMaterial", &Renderer::m_shared)
        .Field("lightmapIndex", &Renderer::lightmapIndex)
        .Field("realtimeLightmapIndex", &Renderer::realtimeLightmapIndex)
        .Field("lightmapScaleOffset", &Renderer::lightmapScaleOffset)
        .Field("realtimeLightmapScaleOffset", &Renderer::realtimeLightmapScaleOffset)
        .Field("probeAnchor", &Renderer::probeAnchor)
        .Field("reflectionProbeUsage", &Renderer::reflectionProbeUsage)
        .Field("useLightProbes", &Renderer::useLightProbes);
}

void RegisterRenderTypes()
{
    RegisterWorldTypes(); // the renderer base, the mesh renderer and the colliders
    TypeRegistry::Register<ParticleSystem, Component>("Platform.ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake);
}

} // namespace Platform
