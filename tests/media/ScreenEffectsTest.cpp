// The software renderer's pixels, and the screen-effects glow on top of it.
#include "MediaFixture.h"

#include "framework/media/ScreenEffectShaders.h"
#include "framework/media/ScreenEffectsMgr.h"
#include "framework/media/ScreenEffectsRender.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/ObjectTemplate.h"
#include "platform/Screen.h"
#include "support/TempDir.h"

#include <fstream>

using namespace MediaTests;
using Basalt::ScreenEffectGlow;
using Basalt::ScreenEffectsMgr;
using Basalt::ScreenEffectsRender;
using Platform::Camera;
using Platform::Color;
using Platform::GameObject;
using Platform::Graphics;
using Platform::Material;
using Platform::RenderTexture;
using Platform::RenderTextureFormat;

namespace {

// Fixes the screen at 160 x 90 so that expected pixels can be worked out by hand. With the camera
// from Ortho, a world point (x, y) lands at pixel (80 + 10x, 45 + 10y); a quad centred at x = 2
// and 2 wide covers x 90 to 110.
class RenderTest : public MediaTest {
protected:
    // Holds a share of the materials made by Quad, so they live at least as long as the test.
    std::vector<std::shared_ptr<Material>> materials;

    void SetUp() override
    {
        MediaTest::SetUp();
        Screen(160, 90);
    }
    static void Screen(int w, int h)
    {
        // Starts from the current device description, so the other device settings keep their
        // values when a test changes the size midway.
        Platform::DeviceInfo d = Platform::Device::Get();
        d.screenWidth = w;
        d.screenHeight = h;
        Platform::Device::Set(d);
    }
    static Camera* Ortho(const char* name = "Main Camera", bool main = true)
    {
        auto* go = GameObject::Create(name);
        if (main)
            go->SetTag("MainCamera");
        // The camera looks along +z, so the quads placed at z 0 to 8 are 10 to 18 units in front
        // of it, and a smaller z means nearer.
        go->GetTransform().SetPosition({ 0, 0, -10 });
        auto* c = go->AddComponent<Camera>();
        c->orthographic = true;
        c->orthographicSize = 4.5f; // 1 unit = 10 pixels on a 160 x 90 screen
        c->backgroundColor = Color::Black();
        return c;
    }
    // A w x h quad facing the camera, centred at (x, y, z).
    GameObject* Quad(const char* name, float x, float y, float z, float w, float h, Color colour, const char* shader = "Standard", int layer = 0)
    {
        auto* go = GameObject::Create(name);
        go->SetLayer(layer);
        go->GetTransform().SetPosition({ x, y, z });
        auto mesh = std::make_shared<Platform::Mesh>();
        mesh->SetVertices({ { -w / 2, -h / 2, 0 }, { w / 2, -h / 2, 0 }, { -w / 2, h / 2, 0 }, { w / 2, h / 2, 0 } });
        // Both triangles share the diagonal from vertex 1 to vertex 2 and wind the same way,
        // clockwise as seen from the camera's side. Changing the order of one of them would turn
        // it to face the other way.
        mesh->SetTriangles({ 0, 2, 1, 1, 2, 3 });
        go->AddComponent<Platform::MeshFilter>()->mesh = mesh;
        auto m = std::make_shared<Material>(name, shader);
        m->SetMainColor(colour);
        go->AddComponent<Platform::MeshRenderer>()->SetSharedMaterial(m);
        materials.push_back(m);
        return go;
    }
    static Color Px(int x, int y) { return Graphics::Screen().GetPixel(x, y); }
    // Copies the floats out, four to a pixel in row order, because the next frame draws over the
    // screen. Tests compare such copies exactly, with no tolerance.
    static std::vector<float> ScreenPixels()
    {
        auto p = Graphics::Screen().Pixels();
        return { p.begin(), p.end() };
    }
};

// The tolerance absorbs float rounding but is far below one 8-bit step (1/255, about 0.004), so a
// colour that is off by a single level fails. The checks are non-fatal, so one call can report
// several wrong channels.
void ExpectColor(Color got, Color want, const std::string& what)
{
    EXPECT_NEAR(got.r, want.r, 1e-6f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-6f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-6f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-6f) << what;
}

const Color RED { 1, 0, 0, 1 }, GREEN { 0, 1, 0, 1 }, BLUE { 0, 0, 1, 1 };

} // namespace

// ---- the renderer ------------------------------------------------------------------------------

TEST_F(RenderTest, CamerasDrawFlatDepthTestedTrianglesOfTheirLayers)
{
    // Across the middle row, Far covers x 60 to 100, Near 70 to 110 and Behind 50 to 90. So x = 80
    // lies in all three, 62 in Far and Behind, and 58 in Behind alone. The other two quads are
    // centred at x = 140 and x = 20, clear of these.
    Ortho();
    Quad("Far", 0, 0, 5, 4, 4, RED);
    Quad("Near", 1, 0, 0, 4, 4, GREEN); // drawn after the far one, nearer
    Quad("Behind", -1, 0, 8, 4, 4, BLUE); // drawn last, but farther
    Quad("Hidden layer", 6, 0, 0, 2, 2, BLUE, "Standard", 5)->GetComponent<Platform::MeshRenderer>();
    Quad("Disabled", -6, 0, 0, 2, 2, BLUE)->GetComponent<Platform::MeshRenderer>()->SetEnabled(false);
    // Bit n of the mask stands for layer n, so this leaves out layer 5 and keeps the rest.
    Camera::Main()->cullingMask = ~(1 << 5);
    Frame();
    const struct {
        int x, y;
        Color want;
        const char* what;
    } cases[] = {
        { 80, 45, GREEN, "the nearer quad wins where they overlap" },
        { 62, 45, RED, "the far quad's uncovered part" },
        { 58, 45, BLUE, "the farthest quad where nothing covers it" },
        { 140, 45, Color::Black(), "a layer left out of the culling mask" },
        { 20, 45, Color::Black(), "a disabled renderer" },
        { 80, 5, Color::Black(), "background" },
    };
    for (const auto& c : cases)
        ExpectColor(Px(c.x, c.y), c.want, c.what);
    EXPECT_EQ(Graphics::RenderedFrames(), 1);
}

TEST_F(RenderTest, ClearModesAndRenderOrder)
{
    auto* low = Ortho("Low", true);
    auto* high = Ortho("High", false);
    // The camera with the lower depth value draws first, which is what lets the other one keep or
    // cover its pixels below.
    low->depth = 0;
    high->depth = 1;
    low->backgroundColor = BLUE;
    high->clearFlags = Platform::CameraClearFlags::Depth; // keeps what the lower camera drew
    high->cullingMask = 1 << 3;
    Quad("Low quad", -3, 0, 0, 2, 2, RED);
    Quad("High quad", 3, 0, 5, 2, 2, GREEN, "Standard", 3);
    Frame();
    ExpectColor(Px(50, 45), RED, "the lower camera's object");
    ExpectColor(Px(110, 45), GREEN, "the higher camera's object, drawn over a cleared depth");
    ExpectColor(Px(5, 5), BLUE, "the lower camera's background");
    // The higher camera's mask admits layer 3 alone, so after its solid clear the red quad on
    // layer 0 is not drawn again and its place shows the black background.
    high->clearFlags = Platform::CameraClearFlags::SolidColor;
    Frame();
    ExpectColor(Px(50, 45), Color::Black(), "a solid clear of the higher camera covers it");
    low->SetEnabled(false);
    high->clearFlags = Platform::CameraClearFlags::Nothing;
    // Red makes a wrong clear visible: black at the corner can only be left from the frame before,
    // since the lower camera, now off, would give blue.
    high->backgroundColor = RED;
    Frame();
    ExpectColor(Px(5, 5), Color::Black(), "nothing cleared: the last frame's pixels stay");
}

TEST_F(RenderTest, RenderTexturesKeepTheirFormat)
{
    RenderTexture rgba(2, 2, 0, RenderTextureFormat::ARGB32);
    RenderTexture half(2, 2, 16, RenderTextureFormat::ARGBHalf);
    EXPECT_FALSE(rgba.IsCreated());
    // The calls are joined by &&, so a failure of either stops the test before pixels are read
    // from a texture that was not created.
    ASSERT_TRUE(rgba.Create() && half.Create());
    ExpectColor(rgba.GetPixel(0, 0), Color::Clear(), "created cleared");
    rgba.SetPixel(0, 0, { 2.5f, -1, 0.5f, 0.1f });
    half.SetPixel(0, 0, { 2.5f, -1, 0.5f, 0.1f });
    // Channels are clamped to 0..1 and rounded to the nearest of 255 steps: 0.5 x 255 = 127.5
    // gives 128, and 0.1 x 255 = 25.5 gives 26.
    ExpectColor(rgba.GetPixel(0, 0), { 1, 0, 128 / 255.0f, 26 / 255.0f }, "8 bits: clamped and rounded");
    ExpectColor(half.GetPixel(0, 0), { 2.5f, -1, 0.5f, 0.1f }, "half floats keep the value");
    EXPECT_TRUE(rgba.DepthBuffer().empty());
    // A texture asked for with depth has one depth entry per pixel, 2 x 2 = 4, while the one made
    // with 0 depth bits has none.
    EXPECT_EQ(half.DepthBuffer().size(), 4u);
    rgba.DiscardContents();
    EXPECT_EQ(rgba.DiscardCount(), 1);
    rgba.Release();
    EXPECT_FALSE(rgba.IsCreated());

    RenderTexture img(2, 1, 0, RenderTextureFormat::ARGBHalf);
    img.SetPixel(0, 0, { 0, 0, 0, 1 });
    img.SetPixel(1, 0, { 1, 1, 1, 1 });
    img.filterMode = Platform::FilterMode::Bilinear;
    // With two texels the centres lie at u = 0.25 and 0.75. Halfway between them the blend is 0.5;
    // at u = 0.375 it is 0.375 x 2 - 0.5 = 0.25 of the way from black to white.
    EXPECT_FLOAT_EQ(img.Sample(0.5f, 0.5f).r, 0.5f);
    EXPECT_FLOAT_EQ(img.Sample(0.375f, 0.5f).r, 0.25f);
    EXPECT_FLOAT_EQ(img.Sample(0, 0.5f).r, 0) << "clamped at the edge";
    img.filterMode = Platform::FilterMode::Point;
    // Point filtering takes the texel that contains u: 0.375 x 2 = 0.75 falls in texel 0, and 0.6
    // x 2 = 1.2 in texel 1.
    EXPECT_FLOAT_EQ(img.Sample(0.375f, 0.5f).r, 0);
    EXPECT_FLOAT_EQ(img.Sample(0.6f, 0.5f).r, 1);
}

TEST_F(RenderTest, TemporaryTexturesComeFromAPoolAndOneKeptPastTheFrameIsAWarning)
{
    RenderTexture* a = RenderTexture::GetTemporary(8, 4, 0, RenderTextureFormat::ARGB32, Platform::FilterMode::Point);
    RenderTexture* b = RenderTexture::GetTemporary(8, 4);
    EXPECT_NE(a, b);
    EXPECT_EQ(RenderTexture::TemporaryInUse(), 2);
    EXPECT_EQ(b->filterMode, Platform::FilterMode::Bilinear);
    RenderTexture::ReleaseTemporary(a);
    // The texture was first taken with point filtering and is handed out again for a bilinear
    // request, so the filter mode does not take part in the match. Size, depth and format are the
    // same.
    EXPECT_EQ(RenderTexture::GetTemporary(8, 4, 0, RenderTextureFormat::ARGB32, Platform::FilterMode::Bilinear), a) << "reused";
    EXPECT_NE(RenderTexture::GetTemporary(8, 4, 24), a) << "another depth is another texture";
    EXPECT_NE(RenderTexture::GetTemporary(8, 4, 0, RenderTextureFormat::ARGBHalf), a);
    Frame();
    // Two were taken, one was given back, and three more requests followed, which leaves 2 - 1 + 3
    // = 4 in use when the frame ends.
    EXPECT_EQ(Warnings("RenderTexture.ReleaseTemporary - 4 temporary render texture(s) still in use at the end of the frame."), 1);
    Platform::Console::ClearRecent();
    for (RenderTexture* t : { a, b })
        RenderTexture::ReleaseTemporary(t);
    // The textures with 24-bit depth and half-float format were taken without keeping their
    // pointers, so they cannot be released one by one. Emptying the pool brings the count to zero
    // and keeps the next frame free of the warning.
    RenderTexture::ResetTemporaryPool();
    Frame();
    EXPECT_EQ(RenderTexture::TemporaryInUse(), 0);
    EXPECT_EQ(Warnings("RenderTexture.ReleaseTemporary"), 0);
}

TEST_F(RenderTest, AReplacementShaderDrawsOnlyTaggedObjectsWithItsPass)
{
    Platform::ShaderDesc glowing;
    // For the objects drawn, the tag sits on the shader as a whole; in the replacement below it
    // sits on the pass. Rendering looks up the object's value for the named tag and uses the
    // replacement's pass with the same value.
    glowing.tags["RenderType"] = "Glow";
    glowing.passes.push_back({ .tags = {}, .surface = [](const Material& m) { return m.MainColor(); }, .image = {} });
    Platform::Shader::Register("Test/Glowing", std::move(glowing));
    Platform::ShaderDesc untagged;
    untagged.passes.push_back({ .tags = {}, .surface = [](const Material& m) { return m.MainColor(); }, .image = {} });
    Platform::Shader::Register("Test/Untagged", std::move(untagged));
    Platform::ShaderDesc replace;
    replace.passes.push_back({ .tags = { { "RenderType", "Glow" } }, .surface = [](const Material&) { return Color::White(); }, .image = {} });
    auto* replacement = Platform::Shader::Register("Test/Replace", std::move(replace));

    auto* cam = Ortho("Mask", false);
    RenderTexture target(160, 90, 24);
    target.Create();
    cam->targetTexture = &target;
    // Being disabled keeps the camera out of the normal frame, so the target receives just what
    // the explicit render calls draw.
    cam->SetEnabled(false);
    // The three quads are centred at x = 40, 80 and 120 in the target. All are red, so white can
    // come only from the replacement's pass.
    Quad("Glowing", -4, 0, 0, 2, 2, RED, "Test/Glowing");
    Quad("Opaque", 0, 0, 0, 2, 2, RED, "Standard");
    Quad("Untagged", 4, 0, 0, 2, 2, RED, "Test/Untagged");
    cam->RenderWithShader(replacement, "RenderType");
    ExpectColor(target.GetPixel(40, 45), Color::White(), "tagged Glow: the replacement's pass");
    ExpectColor(target.GetPixel(80, 45), Color::Black(), "Opaque: no pass for that value");
    ExpectColor(target.GetPixel(120, 45), Color::Black(), "no tag at all");
    cam->Render(); // once, although disabled, with the objects' own shaders
    ExpectColor(target.GetPixel(80, 45), RED, "drawn in its own colour");
    ExpectColor(target.GetPixel(120, 45), RED, "drawn in its own colour");
    EXPECT_EQ(Platform::Shader::Find("Test/Missing"), nullptr);
}

namespace {
// Logs its callbacks and multiplies the image by a tint, so both the order of the hooks and their
// combined effect on the pixels can be checked. The log pointer has no null check and must be set
// before the first frame.
struct Hook : Platform::Component {
    std::vector<std::string>* log = nullptr;
    std::string name;
    Color tint;
    void OnPreRender() override { log->push_back("pre " + name); }
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override
    {
        // The destination's address tells the last hook in the chain, which writes to the screen
        // itself, from an earlier one, which writes to a temporary texture.
        log->push_back("image " + name + (dst == &Graphics::Screen() ? " to screen" : " to temporary"));
        for (int y = 0; y < dst->Height(); ++y)
            for (int x = 0; x < dst->Width(); ++x) {
                const Color c = src->GetPixel(x, y);
                dst->SetPixel(x, y, { c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a });
            }
    }
};
// Has no image override, so it takes part in the pre-render calls but is no link in the image
// chain.
struct PreOnly : Platform::Component {
    std::vector<std::string>* log = nullptr;
    void OnPreRender() override { log->push_back("pre only"); }
};
} // namespace

TEST_F(RenderTest, ImageHooksReceiveTheImageInComponentOrder)
{
    std::vector<std::string> log;
    auto* cam = Ortho();
    cam->backgroundColor = { 1, 1, 1, 1 };
    // The order in which the components are added is the order of the hooks. PreOnly goes between
    // the two image hooks to show that it does not break the chain.
    auto* first = cam->GetGameObject().AddComponent<Hook>();
    first->log = &log, first->name = "first", first->tint = { 0.5f, 1, 1, 1 };
    cam->GetGameObject().AddComponent<PreOnly>()->log = &log;
    auto* second = cam->GetGameObject().AddComponent<Hook>();
    second->log = &log, second->name = "second", second->tint = { 1, 0.5f, 1, 1 };
    Frame();
    // The pre-render calls are finished before the first image hook runs, and the first hook's
    // output is the second one's input.
    EXPECT_EQ(log, (std::vector<std::string> { "pre first", "pre only", "pre second", "image first to temporary", "image second to screen" }));
    // Red is halved by the first hook and green by the second, each starting from 1. In 8 bits 0.5
    // x 255 = 127.5 is stored as 128.
    ExpectColor(Px(10, 10), { 128 / 255.0f, 128 / 255.0f, 1, 1 }, "both hooks applied");
    EXPECT_EQ(RenderTexture::TemporaryInUse(), 0);
    first->SetEnabled(false);
    second->SetEnabled(false);
    log.clear();
    Frame();
    // Disabled hooks get neither callback, while the component that is still enabled goes on being
    // called.
    EXPECT_EQ(log, (std::vector<std::string> { "pre only" }));
    ExpectColor(Px(10, 10), Color::White(), "no hook: straight to the screen");
}

TEST_F(RenderTest, BlitCopiesOrRunsAPass)
{
    RenderTexture src(2, 2, 0, RenderTextureFormat::ARGBHalf);
    src.Fill({ 0.25f, 0.5f, 1, 1 });
    RenderTexture big(4, 4, 0, RenderTextureFormat::ARGBHalf);
    Graphics::Blit(&src, &big);
    ExpectColor(big.GetPixel(3, 3), { 0.25f, 0.5f, 1, 1 }, "a plain copy, scaled");
    Platform::ShaderDesc invert;
    invert.passes.push_back({ .tags = {}, .surface = {}, .image = [](const Platform::ImageSpan& s) {
        // A material without the property falls back to 1. The test sets 2, so the results below
        // also show that the value reaches the pass.
        const float k = s.material->GetFloat("_K").value_or(1);
        // The pass handles one row from x0 up to but not including x1. The output pointer starts
        // at x0's pixel, hence the offset relative to x0 and the step of four floats.
        for (int x = s.x0; x < s.x1; ++x) {
            const Color c = s.source.GetPixel(x, s.y);
            float* o = s.out + 4 * (x - s.x0);
            o[0] = k - c.r, o[1] = k - c.g, o[2] = k - c.b, o[3] = c.a;
        }
    } });
    Platform::Shader::Register("Test/Invert", std::move(invert));
    Material m("Invert", "Test/Invert");
    m.SetFloat("_K", 2);
    RenderTexture dst(2, 2, 0, RenderTextureFormat::ARGB32);
    Graphics::Blit(&src, &dst, &m, 0);
    // 2 minus the source gives 1.75, 1.5 and 1 for the colour channels, all stored as 1. Alpha is
    // passed through unchanged.
    ExpectColor(dst.GetPixel(1, 1), { 1, 1, 1, 1 }, "the pass ran and the 8-bit target clamped");
    Graphics::Blit(&src, &dst, &m, 7); // no such pass: a copy
    // The half-float source is rounded on its way into 8 bits: 0.25 x 255 = 63.75 gives 64, and
    // 0.5 x 255 = 127.5 gives 128.
    ExpectColor(dst.GetPixel(1, 1), { 64 / 255.0f, 128 / 255.0f, 1, 1 }, "copied");
}

TEST_F(RenderTest, ShaderLevelsOfDetailDecideSupport)
{
    Platform::ShaderDesc d;
    d.lod = 300;
    auto* s = Platform::Shader::Register("Test/Lod", std::move(d));
    EXPECT_TRUE(s->IsSupported());
    // A shader is supported while its level of detail is no higher than the limit: 300 fails
    // against 201.
    Platform::Shader::SetGlobalMaximumLOD(201);
    EXPECT_FALSE(s->IsSupported());
    // The value -1 lifts the global limit, so the shader's own maximum alone decides the next
    // checks. These try both sides of the boundary: 299 is too low for 300, and 300 is just
    // enough.
    Platform::Shader::SetGlobalMaximumLOD(-1);
    s->SetMaximumLOD(299);
    EXPECT_FALSE(s->IsSupported());
    s->SetMaximumLOD(300);
    EXPECT_TRUE(s->IsSupported());
    std::vector<std::string> names;
    for (auto* shader : Platform::Shader::AllLoaded())
        names.push_back(shader->Name());
    // "Standard" is in the list without being registered by the test.
    EXPECT_EQ(names, (std::vector<std::string> { "Standard", "Test/Lod" }));
}

TEST_F(RenderTest, HiddenObjectsAreNotListedNotSavedAndSurviveSceneLoads)
{
    auto* parent = GameObject::Create("Parent");
    auto* hidden = GameObject::Create("Helper", parent);
    // The flag is set on a child as well as on a root object, because saving the parent walks its
    // children and has to skip this one while keeping "Visible".
    hidden->SetHideFlags(Platform::HideFlags::HideAndDontSave);
    auto* loose = GameObject::Create("Loose helper");
    loose->SetHideFlags(Platform::HideFlags::HideAndDontSave);
    GameObject::Create("Visible", parent);
    std::vector<std::string> names;
    for (auto* g : engine.Objects())
        names.push_back(g->Name());
    EXPECT_EQ(names, (std::vector<std::string> { "Parent", "Visible" }));
    EXPECT_EQ(GameObject::Find("Loose helper"), nullptr);
    const std::string saved = Platform::ObjectTemplate::ToJson(*parent);
    EXPECT_EQ(saved.find("Helper"), std::string::npos);
    EXPECT_NE(saved.find("Visible"), std::string::npos);
    // The reference turns false once its object is destroyed, so it can be tested after the scene
    // change, when a plain pointer could not.
    Platform::Ref<GameObject> keep = loose;
    engine.BeginSingleScene();
    Frame();
    EXPECT_TRUE(keep);
}

TEST_F(RenderTest, CamerasCopyEverySettingAndFramesDumpAsPpm)
{
    auto* a = Ortho();
    a->depth = 3;
    a->cullingMask = 0x55;
    a->allowHDR = true;
    a->fieldOfView = 40;
    a->backgroundColor = { 0.2f, 0.4f, 0.6f, 1 };
    a->GetTransform().SetPosition({ 1, 2, 3 });
    auto* b = GameObject::Create("B")->AddComponent<Camera>();
    // The copy takes in the transform's position as well as the camera's own settings.
    b->CopyFrom(*a);
    EXPECT_EQ(b->depth, 3);
    EXPECT_EQ(b->cullingMask, 0x55);
    EXPECT_TRUE(b->allowHDR && b->orthographic);
    EXPECT_EQ(b->fieldOfView, 40);
    EXPECT_EQ(b->backgroundColor, a->backgroundColor);
    EXPECT_EQ(b->GetTransform().Position(), (Platform::Vector3 { 1, 2, 3 }));
    // Leaves the first camera as the one that draws the small frame dumped below.
    b->SetEnabled(false);

    TestSupport::TempDir dir;
    Screen(4, 2);
    Frame();
    const std::string path = (dir.Path() / "frame.ppm").string();
    ASSERT_TRUE(Graphics::WritePpm(Graphics::Screen(), path));
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    const std::string header = "P6\n4 2\n255\n";
    // The header is 3 + 4 + 4 = 11 bytes, followed by three colour bytes for each of the 4 x 2
    // pixels: 35 bytes in all, with no alpha.
    ASSERT_EQ(bytes.size(), header.size() + 4 * 2 * 3);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // The scene has no quads, so the first pixel is the background: 0.2, 0.4 and 0.6 times 255
    // give 51, 102 and 153.
    EXPECT_EQ(static_cast<uint8_t>(bytes[header.size()]), 51);
    EXPECT_EQ(static_cast<uint8_t>(bytes[header.size() + 1]), 102);
    EXPECT_EQ(static_cast<uint8_t>(bytes[header.size() + 2]), 153);
}

// ---- the screen-effects glow ---------------------------------------------------------------

class ScreenEffectsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Registration comes after the base setup has reset the state. The missing-shader test
        // keeps to the same order when it calls Reset itself.
        Basalt::RegisterScreenEffectShaders();
    }
    // A dark scene: a grey occluder and, when asked, a glowing square in the middle.
    GameObject* Scene(bool glowing)
    {
        // The wall covers x 15 to 45 and y 15 to 75, well away from the gem. Without a gem the
        // function returns null, so callers add a glow to the result only when they asked for one.
        Ortho();
        Quad("Wall", -5, 0, 2, 3, 6, { 0.2f, 0.2f, 0.2f, 1 });
        if (!glowing)
            return nullptr;
        return Quad("Gem", 2, 0, 0, 2, 2, { 0.3f, 0.3f, 0.3f, 1 }, Basalt::GLOWING_SURFACE_SHADER);
    }
    // Adding the component does the manager's setup at once if a main camera exists, which is why
    // most tests build the scene first.
    ScreenEffectsMgr* Manager() { return GameObject::Create("Effects")->AddComponent<ScreenEffectsMgr>(); }
    std::vector<float> Reference(bool glowing)
    {
        Scene(glowing);
        Frame();
        std::vector<float> ref = ScreenPixels();
        // The objects are destroyed immediately, so the same scene can be built again in the same
        // test without two main cameras or doubled quads. The saved pixels then differ from the
        // next frame only by what the effects layer adds.
        for (auto* g : engine.RootObjects())
            Platform::DestroyImmediate(g);
        return ref;
    }
};

TEST_F(ScreenEffectsTest, TheEffectsCameraCopiesAndFollowsTheMainCamera)
{
    Scene(false);
    Camera* main = Camera::Main();
    main->depth = 4;
    // Turned on beforehand so that the later check shows the manager switching it off on the main
    // camera.
    main->allowHDR = true;
    auto* m = Manager();
    Camera* fx = m->EffectsCamera();
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->GetGameObject().Name(), "ScreenEffectsObjectRenderCamera");
    EXPECT_EQ(fx->GetGameObject().GetHideFlags(), Platform::HideFlags::HideAndDontSave);
    EXPECT_FALSE(fx->Enabled());
    // One less than the main camera's depth of 4.
    EXPECT_EQ(fx->depth, 3);
    EXPECT_EQ(fx->clearFlags, Platform::CameraClearFlags::SolidColor);
    EXPECT_EQ(fx->backgroundColor, Color::Clear());
    // 8388865 is 8388608 + 256 + 1, that is bits 23, 8 and 0, so the camera sees those three
    // layers.
    EXPECT_EQ(fx->cullingMask, 8388865);
    EXPECT_TRUE(fx->orthographic) << "copied from the main camera";
    ASSERT_TRUE(m->Render());
    EXPECT_EQ(main->GetComponent<ScreenEffectsRender>(), m->Render());
    EXPECT_FALSE(main->allowHDR);
    for (auto* g : engine.Objects())
        EXPECT_NE(g->Name(), "ScreenEffectsObjectRenderCamera");
    // The main camera moves after the effects camera was made, so matching transforms after the
    // frame show that it is followed, not just copied once.
    main->GetTransform().SetPosition({ 3, 4, -12 });
    main->GetTransform().SetEulerAngles({ 0, 30, 0 });
    Frame();
    EXPECT_EQ(fx->GetTransform().Position(), main->GetTransform().Position());
    EXPECT_TRUE(Platform::ApproxEqual(fx->GetTransform().Rotation(), main->GetTransform().Rotation()));
    m->SetEnabled(false);
    // Turning the manager off takes its camera away, whereas the render component stays on the
    // main camera and is merely disabled.
    EXPECT_FALSE(m->EffectsCamera());
    EXPECT_FALSE(m->Render()->Enabled());
}

TEST_F(ScreenEffectsTest, WithoutAMainCameraTheManagerWaitsAndWithoutRenderTexturesItIsOff)
{
    auto* m = Manager();
    Frame();
    EXPECT_FALSE(m->EffectsCamera());
    Ortho();
    Frame();
    EXPECT_TRUE(m->EffectsCamera()) << "found once a main camera exists";

    Platform::DeviceInfo d = Platform::Device::Get();
    d.supportsRenderTextures = false;
    Platform::Device::Set(d);
    auto* off = GameObject::Create("Effects 2")->AddComponent<ScreenEffectsMgr>();
    // The manager is off as soon as it has been added; no frame has to pass.
    EXPECT_FALSE(off->Enabled());
}

TEST_F(ScreenEffectsTest, MaskSizeFollowsTheScreenAndARotationRemakesIt)
{
    Screen(1920, 1080);
    Scene(true)->AddComponent<ScreenEffectGlow>();
    auto* m = Manager();
    Frame();
    ScreenEffectsRender* r = m->Render();
    ASSERT_TRUE(r->Enabled());
    ASSERT_TRUE(r->MaskTexture());
    // The height is 512 and the width follows the screen's shape, with the fraction dropped: 512 x
    // 1920 / 1080 = 910.2 gives 910. After the rotation 512 x 1080 / 1920 is exactly 288.
    EXPECT_EQ(r->MaskTexture()->Width(), 910);
    EXPECT_EQ(r->MaskTexture()->Height(), 512);
    EXPECT_EQ(r->MaskTexture()->DepthBits(), 32);
    EXPECT_EQ(r->MaskTexture()->filterMode, Platform::FilterMode::Bilinear);
    // This reference does not keep the texture alive; it turns false when the texture is
    // destroyed, which is how the check below sees that the old mask is gone.
    Platform::Ref<RenderTexture> old = r->MaskTexture();
    Platform::Screen::Rotate();
    EXPECT_EQ(Platform::Screen::Width(), 1920) << "at the next frame";
    Frame();
    EXPECT_EQ(Platform::Screen::Width(), 1080);
    EXPECT_EQ(r->MaskTexture()->Width(), 288);
    EXPECT_EQ(r->MaskTexture()->Height(), 512);
    EXPECT_FALSE(old) << "the old mask texture is gone";
    EXPECT_EQ(RenderTexture::TemporaryInUse(), 0);
    EXPECT_EQ(Warnings("RenderTexture.ReleaseTemporary"), 0);
}

TEST_F(ScreenEffectsTest, WithNoEffectEnabledTheScreenIsUntouched)
{
    // Taken with the same gem but no manager, so the comparisons below isolate the effects layer.
    const std::vector<float> reference = Reference(true);
    GameObject* gem = Scene(true);
    auto* glow = gem->AddComponent<ScreenEffectGlow>();
    glow->SetEnabled(false);
    auto* m = Manager();
    Frame();
    EXPECT_EQ(m->GetActiveScreenEffectsCount(), 0);
    EXPECT_FALSE(m->Render()->Enabled());
    EXPECT_EQ(ScreenPixels(), reference);
    glow->SetEnabled(true);
    Frame();
    EXPECT_EQ(m->GetActiveScreenEffectsCount(), 1);
    EXPECT_TRUE(m->Render()->Enabled());
    EXPECT_NE(ScreenPixels(), reference);
    glow->SetEnabled(false);
    Frame();
    // Equality after switching the glow off again shows that no trace of the earlier glowing frame
    // stays on the screen.
    EXPECT_EQ(ScreenPixels(), reference);
}

TEST_F(ScreenEffectsTest, AGlowingObjectBrightensItsSurroundingsOnly)
{
    const std::vector<float> reference = Reference(true);
    Scene(true)->AddComponent<ScreenEffectGlow>();
    auto* m = Manager();
    Frame();
    const RenderTexture& screen = Graphics::Screen();
    // Reads the red channel: pixel (100, 45) starts at float (45 x 160 + 100) x 4 = 29200.
    auto refAt = [&](int x, int y) { return reference[(static_cast<size_t>(y) * 160 + x) * 4]; };
    // The gem covers x 90..110, y 35..55 on the 160 x 90 screen.
    const struct {
        int x, y;
        bool brighter;
        const char* what;
    } cases[] = {
        { 100, 45, true, "the gem itself" },
        { 111, 45, true, "just right of it" },
        { 100, 56, true, "just above it" },
        { 88, 45, true, "just left of it" },
        { 150, 85, false, "a far corner" },
        { 5, 5, false, "the other far corner" },
        { 30, 45, false, "the wall, far from the gem" },
    };
    for (const auto& c : cases) {
        const float before = refAt(c.x, c.y), after = screen.GetPixel(c.x, c.y).r;
        if (c.brighter)
            EXPECT_GT(after, before + 0.05f) << c.what;
        else
            EXPECT_FLOAT_EQ(after, before) << c.what;
    }
    // The normal composite is pass 1; the debug test below expects pass 2.
    EXPECT_EQ(m->Render()->LastCompositePass(), 1);
    EXPECT_EQ(RenderTexture::TemporaryInUse(), 0) << "every temporary texture given back";
    Frame();
    EXPECT_EQ(Warnings("RenderTexture.ReleaseTemporary"), 0);
}

TEST_F(ScreenEffectsTest, DebugCompositesTheMaskAlone)
{
    Scene(true)->AddComponent<ScreenEffectGlow>();
    auto* m = Manager();
    Frame();
    // Switched on after a normal frame, so the next frame has to change over to the other
    // composite pass.
    m->Render()->m_debug = true;
    Frame();
    EXPECT_EQ(m->Render()->LastCompositePass(), 2);
    ExpectColor(Px(30, 45), Color::Black(), "the wall is an occluder: black in the mask");
    EXPECT_GT(Px(100, 45).r, 0.5f) << "the gem: white in the blurred mask";
    EXPECT_FLOAT_EQ(Px(100, 45).a, 1);
}

TEST_F(ScreenEffectsTest, EachMissingShaderIsLoggedAndTheLayerDoesWithout)
{
    const struct {
        const char* shader;
        bool untouched; // the screen equals the scene without the layer
    } cases[] = {
        { "Hidden/ScreenEffectsGlow", true },
        { "Hidden/ScreenEffectsMask", true },
    };
    for (const auto& c : cases) {
        // Starts each case from fresh state and registers the shaders again, so the one removed in
        // the previous case is back and exactly one is missing.
        Reset();
        Platform::Console::ClearRecent();
        Basalt::RegisterScreenEffectShaders();
        const std::vector<float> reference = Reference(true);
        Platform::Shader::Unregister(c.shader);
        Scene(true)->AddComponent<ScreenEffectGlow>();
        auto* mgr = Manager();
        Frame();
        Frame();
        // Two frames have run, yet a single line is expected, so the failure is reported once and
        // not on every frame.
        EXPECT_EQ(Lines("FullScreenFX"), std::vector<std::string> { std::string("Failed to load ScreenEffectsRender Shader: ") + c.shader })
            << c.shader;
        EXPECT_EQ(ScreenPixels() == reference, c.untouched) << c.shader;
        EXPECT_EQ(RenderTexture::TemporaryInUse(), 0) << c.shader;
        for (auto* g : engine.RootObjects())
            Platform::DestroyImmediate(g);
        (void)mgr;
    }
    // The distortion material is made on first use only.
    Reset();
    Platform::Console::ClearRecent();
    Basalt::RegisterScreenEffectShaders();
    Platform::Shader::Unregister("Hidden/ScreenEffectDistortion");
    Scene(false);
    auto* m = Manager();
    // The manager already exists here, and the missing distortion shader has not been reported,
    // since nothing has asked for it yet.
    EXPECT_TRUE(Lines("FullScreenFX").empty());
    RenderTexture src(4, 4), dst(4, 4);
    src.Fill(RED);
    m->Render()->RenderDistortion(&src, &dst);
    // The second call checks that the failed load is not logged again. Without the material the
    // source is copied to the destination.
    m->Render()->RenderDistortion(&src, &dst);
    EXPECT_EQ(Lines("FullScreenFX"), std::vector<std::string> { "Failed to load ScreenEffectsRender Shader: Hidden/ScreenEffectDistortion" });
    ExpectColor(dst.GetPixel(2, 2), RED, "copied unchanged");
}

TEST_F(ScreenEffectsTest, DistortionShiftsTheImageByItsEffectTexture)
{
    Scene(false);
    auto* m = Manager();
    // Half floats are needed because the pixels hold their own x position, up to 9, which 8 bits
    // would clamp to 1. The same goes for the 1.5 in the effect texture.
    RenderTexture src(10, 1, 0, RenderTextureFormat::ARGBHalf), dst(10, 1, 0, RenderTextureFormat::ARGBHalf);
    for (int x = 0; x < 10; ++x)
        src.SetPixel(x, 0, { static_cast<float>(x), 0, 0, 1 });
    RenderTexture effect(1, 1, 0, RenderTextureFormat::ARGBHalf);
    // 0.5 stands for no shift, so the vertical part stays at zero. One texel covers the whole
    // image, giving every pixel the same offset.
    effect.SetPixel(0, 0, { 1.5f, 0.5f, 0, 1 }); // +1 x strength 0.1 of the width: one texel right
    m->Render()->m_effectsTexture = &effect;
    m->Render()->SetupDistortion();
    m->Render()->RenderDistortion(&src, &dst);
    // Pixel 3 reads its neighbour at 4. Pixel 9 would read from 10, past the end, and gets the
    // last texel instead.
    EXPECT_FLOAT_EQ(dst.GetPixel(3, 0).r, 4);
    EXPECT_FLOAT_EQ(dst.GetPixel(9, 0).r, 9) << "clamped at the edge";
}

TEST_F(ScreenEffectsTest, EffectsRegisterWhileEnabled)
{
    Scene(false);
    auto* m = Manager();
    auto* a = GameObject::Create("A")->AddComponent<ScreenEffectGlow>();
    a->GetGameObject().SetLayer(8);
    auto* late = GameObject::Create("B");
    // The layer is set before the effect is added, because the effect records its object's layer
    // as it is enabled; the check below expects 23.
    late->SetLayer(23);
    auto* b = late->AddComponent<ScreenEffectGlow>();
    b->m_RenderGlowOnly = true;
    EXPECT_EQ(m->GetActiveScreenEffectsCount(), 2);
    EXPECT_EQ(b->m_PreviousLayer, 23);
    Frame();
    // The flag was changed after the effect had been enabled, and the remembered value has caught
    // up by the end of the frame.
    EXPECT_TRUE(b->m_PreviousRenderGlowOnly);
    a->SetEnabled(false);
    EXPECT_EQ(ScreenEffectsMgr::ActiveScreenEffects(), std::vector<Basalt::ScreenEffect*> { b });
    ScreenEffectsMgr::RegisterScreenEffect(b);
    EXPECT_EQ(m->GetActiveScreenEffectsCount(), 1) << "added only when absent";
    Platform::DestroyImmediate(&m->GetGameObject());
    EXPECT_EQ(ScreenEffectsMgr::Get(), nullptr);
    // The list is static and is emptied along with the manager, although the effect on "B" is
    // still alive and enabled.
    EXPECT_TRUE(ScreenEffectsMgr::ActiveScreenEffects().empty());
}

TEST_F(ScreenEffectsTest, CreateBackPlaneSpansTheViewportAtTheFarPlane)
{
    auto* go = GameObject::Create("Cam");
    auto* cam = go->AddComponent<Camera>();
    cam->farClipPlane = 100;
    cam->fieldOfView = 90;
    ScreenEffectsMgr::CreateBackPlane(cam);
    auto* filter = go->GetComponent<Platform::MeshFilter>();
    // Stops the test before the mesh is dereferenced below.
    ASSERT_TRUE(filter && filter->mesh);
    const Platform::Mesh& mesh = *filter->mesh;
    // 160 x 90 screen, 90 degrees: the far plane spans 2 x 100 high and 16/9 of that wide. The
    // corners' z difference is 0 for a camera looking along z, so b is 0 as the rule gives.
    const float a = 100 * 16.0f / 9.0f;
    ASSERT_EQ(mesh.VertexCount(), 4);
    const Platform::Vector3 want[] = { { -a, 0, 100 }, { a, 0, 100 }, { -a, 0, 100 }, { a, 0, 100 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Platform::ApproxEqual(mesh.Vertices()[i], want[i], 1e-2f)) << i;
    // The two triangles share the edge between vertices 1 and 2.
    EXPECT_EQ(mesh.Triangles(), (std::vector<int32_t> { 3, 1, 2, 2, 1, 0 }));
    EXPECT_EQ(mesh.Colors(), (std::vector<Platform::Color32>(4, { 0, 0, 0, 255 })));
    EXPECT_EQ(mesh.UV(), (std::vector<Platform::Vector2> { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }));
    EXPECT_EQ(mesh.Normals(), (std::vector<Platform::Vector3>(4, { 0, 1, 0 })));
    auto* renderer = go->GetComponent<Platform::MeshRenderer>();
    ASSERT_TRUE(renderer && renderer->SharedMaterial());
    EXPECT_EQ(renderer->SharedMaterial()->Shader(), "Hidden/ScreenEffectsBackPlane");

    // Turned to look down, the corners differ in z too: b is half that difference.
    auto* down = GameObject::Create("Down")->AddComponent<Camera>();
    down->farClipPlane = 100;
    down->fieldOfView = 90;
    down->GetTransform().SetEulerAngles({ 90, 0, 0 });
    ScreenEffectsMgr::CreateBackPlane(down);
    const Platform::Mesh& m2 = *down->GetComponent<Platform::MeshFilter>()->mesh;
    // Seen from the origin, looking straight down, the far plane's edges lie at z = 100 and z =
    // -100. Half of that difference of 200 is 100, while the width is the same as before.
    EXPECT_NEAR(m2.Vertices()[3].y, 100, 1e-2f);
    EXPECT_NEAR(m2.Vertices()[3].x, a, 1e-2f);
}
