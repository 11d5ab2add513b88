// The software renderer behind Graphics.h: shaders, materials, camera renders and blits.
#include "platform/Application.h"
#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/Graphics.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace Platform {

namespace {

// ---- shaders -------------------------------------------------------------------------------

struct ShaderRegistry {
    // The map owns the shaders. Each sits behind its own pointer, so adding others does not move
    // it, and std::less<> allows look-up by string_view without building a string.
    std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders;
    // Negative means no limit.
    int globalMaximumLOD = -1;
};

// Takes the registry as a parameter because Shaders() runs this while its static is still being
// initialised; calling Shaders() from here would re-enter that initialisation.
void AddBuiltIns(ShaderRegistry& r)
{
    ShaderDesc standard;
    standard.tags["RenderType"] = "Opaque";
    standard.passes.push_back({ .tags = {}, .surface = [](const Material& m) { return m.MainColor(); }, .image = {} });
    r.shaders["Standard"] = std::make_unique<Shader>("Standard", std::move(standard));
}

ShaderRegistry& Shaders()
{
    static ShaderRegistry s_registry = [] {
        ShaderRegistry r;
        AddBuiltIns(r);
        return r;
    }();
    return s_registry;
}

// ---- mesh renderers ------------------------------------------------------------------------

std::vector<MeshRenderer*>& Renderers()
{
    // Holds plain pointers and owns nothing: the MeshRenderer constructor adds each one and the
    // destructor removes it. The order of creation is also the drawing order within one render
    // queue.
    static std::vector<MeshRenderer*> s_renderers;
    return s_renderers;
}

struct FrameState {
    std::unique_ptr<RenderTexture> screen;
    int64_t frames = 0;
};

FrameState& Frame()
{
    static FrameState s_frame;
    return s_frame;
}

// ---- rasterizing ---------------------------------------------------------------------------

struct ScreenVertex {
    float x, y; // pixels
    float z;    // view distance
};

// Fills the pixels whose centres lie inside the triangle or on its edge with one flat colour,
// testing and writing depth if the target has a depth buffer. The vertices need a non-zero z,
// because their reciprocals are interpolated.
void DrawTriangle(RenderTexture& target, ScreenVertex a, ScreenVertex b, ScreenVertex c, const float colour[4])
{
    // Twice the signed area; the sign tells the winding. Triangles with practically no area are
    // dropped before the division by it below.
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 1e-12f)
        return;
    if (area < 0) { // both windings are drawn; make it counter-clockwise
        std::swap(b, c);
        area = -area;
    }
    const int w = target.Width(), h = target.Height();
    // The bounding box is cut to the target, so the loops below never index outside its rows or
    // depth buffer.
    const int minX = std::max(0, static_cast<int>(std::floor(std::min({ a.x, b.x, c.x }))));
    const int maxX = std::min(w - 1, static_cast<int>(std::ceil(std::max({ a.x, b.x, c.x }))));
    const int minY = std::max(0, static_cast<int>(std::floor(std::min({ a.y, b.y, c.y }))));
    const int maxY = std::min(h - 1, static_cast<int>(std::ceil(std::max({ a.y, b.y, c.y }))));
    if (minX > maxX || minY > maxY)
        return;
    const float inv = 1.0f / area;
    const float iza = 1.0f / a.z, izb = 1.0f / b.z, izc = 1.0f / c.z;
    const bool depthTest = target.DepthBits() > 0;
    float* depth = depthTest ? target.DepthBuffer().data() : nullptr;
    // Edge functions e(p) = (q - p0) x (p - p0), non-negative inside; linear in x along a row.
    auto edge = [](const ScreenVertex& p0, const ScreenVertex& q, float px, float py) {
        return (q.x - p0.x) * (py - p0.y) - (q.y - p0.y) * (px - p0.x);
    };
    // What each edge function changes by for one pixel to the right. For a (0,0), b (4,0), c (0,4)
    // the area is 16 and the values at (0.5,0.5) are 12, 2 and 2; the steps -4, 4 and 0 give 8, 6
    // and 2 at (1.5,0.5), again 16 in total.
    const float sbc = -(c.y - b.y), sca = -(a.y - c.y), sab = -(b.y - a.y);
    for (int y = minY; y <= maxY; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        const float px0 = static_cast<float>(minX) + 0.5f;
        float ebc = edge(b, c, px0, py), eca = edge(c, a, px0, py), eab = edge(a, b, px0, py);
        float* row = target.Row(y);
        for (int x = minX; x <= maxX; ++x, ebc += sbc, eca += sca, eab += sab) {
            if (ebc < 0 || eca < 0 || eab < 0)
                continue;
            if (depthTest) {
                // Each edge value divided by the area is the weight of the opposite vertex. The
                // reciprocal of z, not z itself, is linear across the screen under perspective, so
                // the reciprocals are blended and the result inverted.
                const float z = 1.0f / ((ebc * iza + eca * izb + eab * izc) * inv);
                float& d = depth[static_cast<size_t>(y) * w + x];
                // Equal depth passes, so of two surfaces at the same distance the one drawn later
                // wins. Written as a negation so that a NaN depth is rejected too.
                if (!(z <= d))
                    continue;
                d = z;
            }
            std::copy_n(colour, 4, row + 4 * x);
        }
    }
}

// Projects all vertices once, then draws the triangles that index them. The indices must lie
// within the vertex list, as they are not checked here.
void DrawRenderer(const Camera& camera, RenderTexture& target, const MeshRenderer& r, const Mesh& mesh, Color colour)
{
    float rgba[4] = { colour.r, colour.g, colour.b, colour.a };
    // The colour goes through the target's Store once here, as DrawTriangle copies it into the
    // rows without a further Store.
    target.Store(rgba, 1);
    const Transform& t = r.GetTransform();
    const Transform& ct = camera.GetTransform();
    const Quaternion toView = ct.Rotation().Inverse();
    const Vector3 eye = ct.Position();
    const auto& verts = mesh.Vertices();
    std::vector<ScreenVertex> sv(verts.size());
    std::vector<bool> usable(verts.size());
    const float w = static_cast<float>(target.Width()), h = static_cast<float>(target.Height());
    for (size_t i = 0; i < verts.size(); ++i) {
        const Vector3 world = t.TransformPoint(verts[i]);
        const Vector3 view = toView * (world - eye);
        // There is no clipping against the near and far planes: a triangle with even one vertex
        // outside them is left out whole.
        usable[i] = view.z >= camera.nearClipPlane && view.z <= camera.farClipPlane;
        const Vector3 vp = camera.WorldToViewportPoint(world);
        // Viewport coordinates are scaled to pixels: 0.5 on a target 640 wide gives 320. An
        // orthographic view may have a vertex at distance 0, so 1 is added to keep the reciprocal
        // in DrawTriangle finite there.
        sv[i] = { vp.x * w, vp.y * h, camera.orthographic ? view.z + 1.0f : view.z };
    }
    const auto& tris = mesh.Triangles();
    // One or two indices left over at the end of the list are ignored.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const auto ia = static_cast<size_t>(tris[i]), ib = static_cast<size_t>(tris[i + 1]), ic = static_cast<size_t>(tris[i + 2]);
        if (usable[ia] && usable[ib] && usable[ic])
            DrawTriangle(target, sv[ia], sv[ib], sv[ic], rgba);
    }
}

// Clears the target as the camera asks, gathers the visible renderers with their colours, then
// draws them by render queue. A surface function runs once per renderer, not per pixel, so each
// mesh gets one flat colour.
void DrawScene(Camera& camera, RenderTexture& target, Shader* replacement, std::string_view tag)
{
    switch (camera.clearFlags) {
    case CameraClearFlags::SolidColor:
        target.Fill(camera.backgroundColor);
        if (target.DepthBits() > 0)
            target.ClearDepth();
        break;
    case CameraClearFlags::Depth:
        if (target.DepthBits() > 0)
            target.ClearDepth();
        break;
    case CameraClearFlags::Nothing:
        break;
    }
    struct Draw {
        const MeshRenderer* renderer;
        const Mesh* mesh;
        Color colour;
        int32_t queue;
        size_t order;
    };
    std::vector<Draw> draws;
    const std::vector<MeshRenderer*>& all = Renderers();
    for (size_t i = 0; i < all.size(); ++i) {
        const MeshRenderer* r = all[i];
        const Material* material = r->MaterialForDrawing();
        if (!r->IsActiveAndEnabled() || r->IsDestroyRequested() || !material)
            continue;
        const int layer = r->GetGameObject().Layer();
        // The range test comes first because shifting a 32-bit value by a negative count or by 32
        // and more is undefined. Layer 5 tests mask bit 32.
        if (layer < 0 || layer > 31 || !(static_cast<uint32_t>(camera.cullingMask) & (1u << layer)))
            continue;
        const MeshFilter* filter = r->GetComponent<MeshFilter>();
        if (!filter || !filter->mesh || filter->mesh->Triangles().empty())
            continue;
        const Material& m = *material;
        // Materials name their shader and it is looked up at every draw, so a newly registered
        // shader of that name takes effect at the next render.
        const Shader* own = Shader::Find(m.Shader());
        Color colour = m.MainColor();
        // With a replacement shader, the value that the renderer's own shader has for the tag must
        // match a pass of the replacement. If the own shader has RenderType "Opaque", a pass
        // tagged RenderType "Opaque" is needed; a renderer without a registered shader, tag or
        // matching pass is not drawn.
        if (replacement) {
            if (!own)
                continue;
            const std::optional<std::string> value = own->GetTag(tag);
            const int pass = value ? replacement->FindPass(tag, *value) : -1;
            if (pass < 0)
                continue;
            // Without a surface function, or with the replacement over its level-of-detail limit,
            // the mesh is still drawn, in the material's main colour.
            if (const ShaderPass* p = replacement->Pass(pass); p->surface && replacement->IsSupported())
                colour = p->surface(m);
        } else if (own && own->IsSupported()) {
            if (const ShaderPass* p = own->Pass(0); p && p->surface)
                colour = p->surface(m);
        }
        draws.push_back({ r, filter->mesh.get(), colour, m.RenderQueue(), i });
    }
    // Must be stable: renderers in the same queue keep their creation order, which decides ties in
    // depth and everything on targets without a depth buffer.
    std::stable_sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.queue < b.queue; });
    for (const Draw& d : draws)
        DrawRenderer(camera, target, *d.renderer, *d.mesh, d.colour);
}

// Copies colours only, not depth. Equal sizes are copied row by row; otherwise, or if the source
// is not created yet, each destination pixel samples the source at its own centre, so for a width
// of 4 the first u is 0.125. Each row then goes through the destination's Store.
void Copy(const RenderTexture& source, RenderTexture& destination)
{
    const int w = destination.Width(), h = destination.Height();
    if (source.Width() == w && source.Height() == h && source.IsCreated()) {
        for (int y = 0; y < h; ++y) {
            float* out = destination.Row(y);
            std::copy_n(source.Row(y), static_cast<size_t>(w) * 4, out);
            destination.Store(out, static_cast<size_t>(w));
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        float* out = destination.Row(y);
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
        for (int x = 0; x < w; ++x)
            source.Sample((static_cast<float>(x) + 0.5f) / static_cast<float>(w), v, out + 4 * x);
        destination.Store(out, static_cast<size_t>(w));
    }
}

} // namespace

// ---- Shader --------------------------------------------------------------------------------

bool Shader::IsSupported() const
{
    const int global = Shaders().globalMaximumLOD;
    // Both limits must admit the shader, and a negative one does not count. With lod 300, a global
    // limit of 200 turns it off even if its own limit is -1.
    return (global < 0 || m_desc.lod <= global) && (m_maximumLOD < 0 || m_desc.lod <= m_maximumLOD);
}

std::optional<std::string> Shader::GetTag(std::string_view tag) const
{
    if (auto it = m_desc.tags.find(tag); it != m_desc.tags.end())
        return it->second;
    return std::nullopt;
}

const ShaderPass* Shader::Pass(int index) const
{
    // The pointer leads into the shader's own description, so it lasts only as long as the shader
    // stays registered.
    return index >= 0 && index < PassCount() ? &m_desc.passes[static_cast<size_t>(index)] : nullptr;
}

int Shader::FindPass(std::string_view tag, std::string_view value) const
{
    for (size_t i = 0; i < m_desc.passes.size(); ++i)
        if (auto it = m_desc.passes[i].tags.find(tag); it != m_desc.passes[i].tags.end() && it->second == value)
            return static_cast<int>(i);
    return -1;
}

// The registry owns the result. Registering a name again destroys the shader held under it, so
// pointers from earlier Register or Find calls must not be used afterwards.
Shader* Shader::Register(std::string name, ShaderDesc desc)
{
    auto& slot = Shaders().shaders[name];
    slot = std::make_unique<Shader>(name, std::move(desc));
    return slot.get();
}

bool Shader::Unregister(std::string_view name)
{
    auto& map = Shaders().shaders;
    auto it = map.find(name);
    if (it == map.end())
        return false;
    map.erase(it);
    return true;
}

Shader* Shader::Find(std::string_view name)
{
    auto& map = Shaders().shaders;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

std::vector<Shader*> Shader::AllLoaded()
{
    std::vector<Shader*> out;
    for (auto& [name, s] : Shaders().shaders)
        out.push_back(s.get());
    return out;
}

int Shader::GlobalMaximumLOD() { return Shaders().globalMaximumLOD; }
void Shader::SetGlobalMaximumLOD(int lod) { Shaders().globalMaximumLOD = lod; }

void Shader::ResetForTests()
{
    ShaderRegistry& r = Shaders();
    r.shaders.clear();
    r.globalMaximumLOD = -1;
    // Clearing removed "Standard" as well, so it has to be added again.
    AddBuiltIns(r);
}

// ---- Material ------------------------------------------------------------------------------

void Material::SetTexture(const std::string& name, RenderTexture* texture) { m_renderTextures[name] = Ref<RenderTexture>(texture); }

RenderTexture* Material::GetTexture(const std::string& name) const
{
    if (auto it = m_renderTextures.find(name); it != m_renderTextures.end())
        return it->second.Get();
    return nullptr;
}

// ---- MeshRenderer --------------------------------------------------------------------------

MeshRenderer::MeshRenderer() { Renderers().push_back(this); }
// Has to happen before the object is gone, since DrawScene follows every pointer in the list.
// Erasing keeps the order of the others.
MeshRenderer::~MeshRenderer() { std::erase(Renderers(), this); }
const std::vector<MeshRenderer*>& MeshRenderer::All() { return Renderers(); }

// ---- Camera --------------------------------------------------------------------------------

void Camera::Render() { Graphics::RenderCamera(*this); }

void Camera::RenderWithShader(Shader* shader, std::string_view replacementTag)
{
    Graphics::RenderCamera(*this, shader, replacementTag);
}

// ---- Graphics ------------------------------------------------------------------------------

RenderTexture& Graphics::Screen()
{
    FrameState& f = Frame();
    const DeviceInfo& d = Device::Get();
    // Created on first use; later calls resize the same texture, so a changed device size is
    // picked up here and the reference stays good until ResetForTests.
    if (!f.screen) {
        f.screen = std::make_unique<RenderTexture>(d.screenWidth, d.screenHeight, 24, RenderTextureFormat::ARGB32);
        f.screen->SetName("Screen");
        f.screen->Create();
    } else {
        f.screen->Resize(d.screenWidth, d.screenHeight);
    }
    return *f.screen;
}

void Graphics::Blit(RenderTexture* source, RenderTexture* destination)
{
    // A null destination means the screen. Nothing is copied when the source is null or is the
    // destination itself.
    RenderTexture& dst = destination ? *destination : Screen();
    if (source && source != &dst)
        Copy(*source, dst);
}

void Graphics::Blit(RenderTexture* source, RenderTexture* destination, Material* material, int pass)
{
    RenderTexture& dst = destination ? *destination : Screen();
    const Shader* shader = material ? Shader::Find(material->Shader()) : nullptr;
    // A negative pass means the first one. A missing or unsupported shader, a pass number out of
    // range or a pass without an image function all end in the plain copy below.
    const ShaderPass* p = shader && shader->IsSupported() ? shader->Pass(pass < 0 ? 0 : pass) : nullptr;
    if (!source)
        return;
    if (!p || !p->image) {
        if (source != &dst)
            Copy(*source, dst);
        return;
    }
    source->Create();
    const int w = dst.Width(), h = dst.Height();
    if (source == &dst) {
        // Reading and writing one texture: draw from a copy.
        RenderTexture* copy = RenderTexture::GetTemporary(w, h, 0, dst.Format(), source->filterMode);
        Copy(*source, *copy);
        // The source now differs from the destination, so this call goes on to the row loop and
        // does not recurse again.
        Blit(copy, &dst, material, pass);
        RenderTexture::ReleaseTemporary(copy);
        return;
    }
    // The image function is called once per row, for columns 0 up to w, and writes straight into
    // the destination row; Store then handles the finished row.
    for (int y = 0; y < h; ++y) {
        float* out = dst.Row(y);
        p->image(ImageSpan { *source, dst, material, y, 0, w, out });
        dst.Store(out, static_cast<size_t>(w));
    }
}

bool Graphics::WritePpm(const RenderTexture& image, const std::string& path)
{
    const int w = image.Width(), h = image.Height();
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    bytes.reserve(bytes.size() + static_cast<size_t>(w) * h * 3);
    // PPM starts with the top row, while row 0 of the texture is the bottom one, so the rows are
    // written from last to first.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const Color c = image.GetPixel(x, y);
            // NaN is replaced first because clamp would let it through to lround. A value of 0.5
            // becomes 127.5 and rounds to 128. Alpha is dropped.
            for (float v : { c.r, c.g, c.b })
                bytes.push_back(static_cast<char>(static_cast<uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f))));
        }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream failed, so the write does nothing and the
    // result is false.
    return static_cast<bool>(f);
}

// Runs OnPreRender on the camera's active sibling components, then draws the scene. With image
// hooks among them the scene goes to a temporary texture first and passes through the hooks in
// component order, the last one writing to the target.
void Graphics::RenderCamera(Camera& camera, Shader* replacement, std::string_view replacementTag)
{
    RenderTexture& target = camera.targetTexture ? *camera.targetTexture.Get() : Screen();
    target.Create();
    GameObject& go = camera.GetGameObject();
    // Held as Ref, not as plain pointers, because a hook may destroy another component before its
    // turn comes.
    std::vector<Ref<Component>> hooks;
    for (const auto& c : go.Components())
        if (c.get() != &camera && c->IsActiveAndEnabled() && !c->IsDestroyRequested()) {
            c->OnPreRender();
            if (c->HasImageHook())
                hooks.emplace_back(c.get());
        }
    if (hooks.empty()) {
        DrawScene(camera, target, replacement, replacementTag);
        return;
    }
    const RenderTextureFormat format = camera.allowHDR ? RenderTextureFormat::ARGBHalf : RenderTextureFormat::ARGB32;
    RenderTexture* source = RenderTexture::GetTemporary(target.Width(), target.Height(), 24, format);
    if (camera.clearFlags != CameraClearFlags::SolidColor)
        Copy(target, *source); // what the camera does not clear shows through
    DrawScene(camera, *source, replacement, replacementTag);
    // With two hooks, the first reads the scene and writes a temporary, and the second reads that
    // and writes the target. Each source is released once read; the target becomes the source only
    // after the last round, so it is never released.
    for (size_t i = 0; i < hooks.size(); ++i) {
        const bool last = i + 1 == hooks.size();
        RenderTexture* destination = last ? &target : RenderTexture::GetTemporary(target.Width(), target.Height(), 0, format);
        // A hook that has gone in the meantime is replaced by a plain copy, so the image still
        // reaches the next step.
        if (Component* c = hooks[i].Get())
            c->OnRenderImage(source, destination);
        else
            Copy(*source, *destination);
        RenderTexture::ReleaseTemporary(source);
        source = destination;
    }
}

void Graphics::RenderFrame()
{
    // Brings the screen to the device size even when no camera draws to it.
    Screen();
    std::vector<Camera*> cameras = Camera::AllCameras();
    // Lower depth renders first, so higher cameras draw over it; equal depths keep the order of
    // AllCameras.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    // Rendering one camera runs component code that may destroy or disable another, so each is
    // checked again just before its turn.
    std::vector<Ref<Camera>> refs(cameras.begin(), cameras.end());
    for (const Ref<Camera>& c : refs)
        if (Camera* camera = c.Get(); camera && camera->IsActiveAndEnabled())
            RenderCamera(*camera);
    ++Frame().frames;
}

int64_t Graphics::RenderedFrames() { return Frame().frames; }

void Graphics::ResetForTests()
{
    // Destroys the screen texture and sets the frame count to 0; the next Screen() call creates a
    // new texture.
    Frame() = {};
    RenderTexture::ResetTemporaryPool();
    Shader::ResetForTests();
}

} // namespace Platform
