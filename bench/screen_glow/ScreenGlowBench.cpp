// Glow cost: one frame of the screen-effects glow at 1920 x 1080 with 50 glowing objects — the
// mask render (910 x 512), the four blur passes and the composite, through ScreenEffectsRender
// and the engine's renderer — against a baseline that does the same four blurs and the
// composite as plain loops over float arrays of the same sizes (same taps, same edge clamping,
// same 8-bit storage rule, applied row by row as the renderer does). Prints the medians, the whole frame's time (the scene drawn at
// 1920 x 1080 plus the glow), and "ratio screen_glow <ours / baseline>" (lower is better,
// target <= 1.5).
#include "framework/media/ScreenEffectShaders.h"
#include "framework/media/ScreenEffectsMgr.h"
#include "framework/media/ScreenEffectsRender.h"
#include "platform/Application.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Graphics.h"
#include "platform/Material.h"
#include "platform/Mesh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

constexpr int W = 1920, H = 1080;
constexpr int OBJECTS = 50;
constexpr int ROUNDS = 9;

volatile float g_sink = 0;

template <class F>
double TimeOf(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::shared_ptr<Platform::Mesh> Cube()
{
    auto m = std::make_shared<Platform::Mesh>();
    std::vector<Platform::Vector3> v;
    for (int i = 0; i < 8; ++i)
        v.push_back({ i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f });
    m->SetVertices(v);
    m->SetTriangles({ 0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3 });
    return m;
}

inline float Store8(float v)
{
    const float c = v > 0 ? (v < 1 ? v : 1) : 0;
    return static_cast<float>(static_cast<int>(c * 255.0f + 0.5f)) * (1.0f / 255.0f);
}

// The baseline's blur: the average of four rows by four columns around each texel, at distances
// o and o + 1 on both sides, clamped at the edges; stored with the 8-bit rule.
void BlurPlain(const std::vector<float>& in, std::vector<float>& out, int w, int h, int o, std::vector<float>& sum)
{
    for (int y = 0; y < h; ++y) {
        const float* __restrict r0 = &in[static_cast<size_t>(std::clamp(y - o - 1, 0, h - 1)) * w * 4];
        const float* __restrict r1 = &in[static_cast<size_t>(std::clamp(y - o, 0, h - 1)) * w * 4];
        const float* __restrict r2 = &in[static_cast<size_t>(std::clamp(y + o, 0, h - 1)) * w * 4];
        const float* __restrict r3 = &in[static_cast<size_t>(std::clamp(y + o + 1, 0, h - 1)) * w * 4];
        float* __restrict acc = sum.data();
        for (int i = 0; i < w * 4; ++i)
            acc[i] = r0[i] + r1[i] + r2[i] + r3[i];
        float* __restrict dst = &out[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const int c0 = std::clamp(x - o - 1, 0, w - 1) * 4, c1 = std::clamp(x - o, 0, w - 1) * 4;
            const int c2 = std::clamp(x + o, 0, w - 1) * 4, c3 = std::clamp(x + o + 1, 0, w - 1) * 4;
            for (int c = 0; c < 4; ++c)
                dst[4 * x + c] = (acc[c0 + c] + acc[c1 + c] + acc[c2 + c] + acc[c3 + c]) * (1.0f / 16.0f);
        }
        for (int i = 0; i < w * 4; ++i)
            dst[i] = Store8(dst[i]);
    }
}

// The baseline's composite: the image plus the blurred mask sampled bilinearly, alpha kept.
void CompositePlain(const std::vector<float>& src, const std::vector<float>& blur, int bw, int bh, std::vector<float>& dst)
{
    for (int y = 0; y < H; ++y) {
        const float fy = (static_cast<float>(y) + 0.5f) * static_cast<float>(bh) / H - 0.5f;
        const float fly = std::floor(fy), ty = fy - fly;
        const float* __restrict r0 = &blur[static_cast<size_t>(std::clamp(static_cast<int>(fly), 0, bh - 1)) * bw * 4];
        const float* __restrict r1 = &blur[static_cast<size_t>(std::clamp(static_cast<int>(fly) + 1, 0, bh - 1)) * bw * 4];
        const float* __restrict s = &src[static_cast<size_t>(y) * W * 4];
        float* __restrict d = &dst[static_cast<size_t>(y) * W * 4];
        for (int x = 0; x < W; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) * static_cast<float>(bw) / W - 0.5f;
            const float flx = std::floor(fx), tx = fx - flx;
            const int x0 = std::clamp(static_cast<int>(flx), 0, bw - 1) * 4, x1 = std::clamp(static_cast<int>(flx) + 1, 0, bw - 1) * 4;
            for (int c = 0; c < 3; ++c) {
                const float top = r0[x0 + c] + (r0[x1 + c] - r0[x0 + c]) * tx;
                const float bottom = r1[x0 + c] + (r1[x1 + c] - r1[x0 + c]) * tx;
                d[4 * x + c] = s[4 * x + c] + top + (bottom - top) * ty;
            }
            d[4 * x + 3] = s[4 * x + 3];
        }
        for (int i = 0; i < W * 4; ++i)
            d[i] = Store8(d[i]);
    }
}

} // namespace

int main()
{
    Platform::DeviceInfo device;
    device.screenWidth = W, device.screenHeight = H;
    Platform::Device::Set(device);
    Basalt::RegisterScreenEffectShaders();
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });

    auto* camGo = Platform::GameObject::Create("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->GetTransform().SetPosition({ 0, 0, -20 });
    auto* camera = camGo->AddComponent<Platform::Camera>();
    camera->backgroundColor = { 0.1f, 0.1f, 0.15f, 1 };
    auto cube = Cube();
    std::vector<std::shared_ptr<Platform::Material>> materials;
    for (int i = 0; i < OBJECTS; ++i) {
        auto* go = Platform::GameObject::Create("Gem");
        go->GetTransform().SetPosition({ static_cast<float>(i % 10) * 3.0f - 13.5f, static_cast<float>(i / 10) * 3.0f - 6, 0 });
        go->GetTransform().SetEulerAngles({ 20.0f + static_cast<float>(i), 30, 0 });
        go->AddComponent<Platform::MeshFilter>()->mesh = cube;
        auto m = std::make_shared<Platform::Material>("Gem", Basalt::GLOWING_SURFACE_SHADER);
        m->SetMainColor({ 0.2f + 0.01f * static_cast<float>(i), 0.3f, 0.6f, 1 });
        go->AddComponent<Platform::MeshRenderer>()->SetSharedMaterial(m);
        materials.push_back(m);
        go->AddComponent<Basalt::ScreenEffectGlow>();
    }
    auto* mgr = Platform::GameObject::Create("Effects")->AddComponent<Basalt::ScreenEffectsMgr>();
    clock.Advance(1.0 / 60);
    engine.Step();
    Basalt::ScreenEffectsRender* render = mgr->Render();
    if (!render || !render->Enabled() || !render->MaskTexture()) {
        std::fprintf(stderr, "the glow did not start\n");
        return 1;
    }
    const int mw = render->MaskTexture()->Width(), mh = render->MaskTexture()->Height();

    // Our side: the glow's own work of one frame, on an image of the scene.
    Platform::RenderTexture source(W, H, 24), destination(W, H, 0);
    Platform::Graphics::Blit(&Platform::Graphics::Screen(), &source);
    destination.Create();
    auto glow = [&] {
        render->OnPreRender();
        render->OnRenderImage(&source, &destination);
        g_sink = g_sink + destination.GetPixel(W / 2, H / 2).r;
    };
    // The baseline's arrays, of the same sizes and contents.
    const auto maskPixels = render->MaskTexture()->Pixels();
    std::vector<float> mask(maskPixels.begin(), maskPixels.end());
    std::vector<float> a(mask.size()), b(mask.size()), sum(static_cast<size_t>(mw) * 4);
    std::vector<float> src(source.Pixels().begin(), source.Pixels().end()), dst(src.size());
    auto plain = [&] {
        BlurPlain(mask, a, mw, mh, 1, sum);
        BlurPlain(a, b, mw, mh, 2, sum);
        BlurPlain(b, a, mw, mh, 3, sum);
        BlurPlain(a, b, mw, mh, 5, sum);
        CompositePlain(src, b, mw, mh, dst);
        g_sink = g_sink + dst[static_cast<size_t>(H / 2 * W + W / 2) * 4];
    };

    std::vector<double> ours, base, frames;
    for (int r = 0; r < ROUNDS; ++r) {
        ours.push_back(TimeOf(glow));
        base.push_back(TimeOf(plain));
        frames.push_back(TimeOf([&] {
            clock.Advance(1.0 / 60);
            engine.Step();
        }));
    }
    // Both sides computed the same image: the comparison is of the same work.
    glow();
    plain();
    float diff = 0;
    const auto mine = destination.Pixels();
    for (size_t i = 0; i < dst.size(); ++i)
        diff = std::max(diff, std::fabs(mine[i] - dst[i]));
    const double o = Median(ours), bl = Median(base), f = Median(frames);
    std::printf("screen glow at %d x %d, %d glowing objects, mask %d x %d\n", W, H, OBJECTS, mw, mh);
    std::printf("  glow (mask, 4 blurs, composite):  median %8.2f ms\n", o);
    std::printf("  baseline blurs and composite:     median %8.2f ms\n", bl);
    std::printf("  whole frame (scene + glow):       median %8.2f ms\n", f);
    std::printf("  largest difference between the two images: %g\n", static_cast<double>(diff));
    std::printf("ratio screen_glow %.3f (ours / baseline, lower is better, target <= 1.5)\n", o / bl);
    return 0;
}
