/*
 * Implements the screen-effect shaders as CPU functions and registers them by name. An image pass
 * fills one horizontal span of a destination row, writing four floats per texel to s.out, whose
 * first texel belongs to column s.x0. Destination texel centres are mapped into the source, so the
 * passes also work when the two sizes differ, with direct row reads as a shortcut when they match.
 * Surface passes only return a flat colour. Registration ties it together: the order in which
 * passes are pushed is the pass number a blit asks for, and the RenderType tags decide what the
 * mask draws.
 */
#include "framework/media/ScreenEffectShaders.h"

#include "platform/Material.h"
#include "platform/RenderTexture.h"
#include "platform/Shader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Basalt {

namespace {

using Platform::Color;
using Platform::ImageSpan;
using Platform::RenderTexture;

// Gives the fallback both when there is no material and when the material holds no value under
// that name, so a pass can run unconfigured.
float FloatParam(const Platform::Material* m, const char* name, float fallback)
{
    if (!m)
        return fallback;
    const std::optional<float> v = m->GetFloat(name);
    return v ? *v : fallback;
}

// Bilinear read of `tex` at destination texel x of a span whose rows map onto tex's rows through
// (y0, y1, ty): the caller fixes the row once per span.
struct RowSampler {
    // The sampler keeps a reference to the texture and pointers into its rows, so it must not
    // outlive the texture.
    const RenderTexture& tex;
    const float* r0;
    const float* r1;
    float ty;
    float scaleX; // tex texels per destination texel

    RowSampler(const RenderTexture& t, int y, int destinationHeight)
        : tex(t)
    {
        // Maps the centre of destination row y to a scale where whole numbers are source row
        // centres, hence the two halves. Shrinking 8 rows to 4, y = 1 gives 1.5 x 8 / 4 - 0.5 =
        // 2.5, so rows 2 and 3 are mixed with ty 0.5.
        const float fy = (static_cast<float>(y) + 0.5f) * static_cast<float>(t.Height()) / static_cast<float>(destinationHeight) - 0.5f;
        const float fl = std::floor(fy);
        ty = fy - fl;
        // Past an edge both rows clamp to the same one, which makes ty irrelevant there. Enlarging
        // 2 rows to 4, y = 0 gives fy = -0.25, whose floor is -1, and both indices become 0.
        const int y0 = std::clamp(static_cast<int>(fl), 0, t.Height() - 1);
        const int y1 = std::clamp(static_cast<int>(fl) + 1, 0, t.Height() - 1);
        r0 = t.Row(y0);
        r1 = t.Row(y1);
        scaleX = 1;
    }

    void At(int x, int destinationWidth, float out[4]) const
    {
        const int w = tex.Width();
        const float fx = (static_cast<float>(x) + 0.5f) * static_cast<float>(w) / static_cast<float>(destinationWidth) - 0.5f;
        const float fl = std::floor(fx);
        const float tx = fx - fl;
        // The clamp is done in texels; the factor 4 then turns the column into the index of its
        // first float.
        const int x0 = std::clamp(static_cast<int>(fl), 0, w - 1) * 4;
        const int x1 = std::clamp(static_cast<int>(fl) + 1, 0, w - 1) * 4;
        for (int c = 0; c < 4; ++c) {
            const float top = r0[x0 + c] + (r0[x1 + c] - r0[x0 + c]) * tx;
            const float bottom = r1[x0 + c] + (r1[x1 + c] - r1[x0 + c]) * tx;
            out[c] = top + (bottom - top) * ty;
        }
    }
};

// Averages sixteen texels around the centre. For equal sizes and a whole offset both paths below
// read the same texels, and the first one avoids the filtering.
void BlurSpan(const ImageSpan& s)
{
    const RenderTexture& src = s.source;
    const float offset = FloatParam(s.material, "_BlurOffset", 1);
    const int w = s.destination.Width(), h = s.destination.Height();
    // A fractional offset would move the taps off the texel corners, and differing sizes would end
    // the one-to-one match of rows and columns, so either one needs the general path.
    if (src.Width() == w && src.Height() == h && offset == std::floor(offset) && src.IsCreated()) {
        // Taps at half-texel positions on the same grid: each averages a 2 x 2 block, and the four
        // together average four rows by four columns — summed rows first, then columns.
        const int o = static_cast<int>(offset);
        // With offset 1 and y = 10 these are rows 8, 9, 11 and 12: a tap 1.5 below the centre at
        // 10.5 lands on the border between rows 11 and 12. Row 10 itself is not read. At y = 0 the
        // clamp repeats the edge, giving 0, 0, 1 and 2.
        const int rows[4] = { std::clamp(s.y - o - 1, 0, h - 1), std::clamp(s.y - o, 0, h - 1),
            std::clamp(s.y + o, 0, h - 1), std::clamp(s.y + o + 1, 0, h - 1) };
        const float* r[4] = { src.Row(rows[0]), src.Row(rows[1]), src.Row(rows[2]), src.Row(rows[3]) };
        // One buffer per thread, kept between calls, so threads filling different spans do not
        // share it and most spans need no allocation.
        thread_local std::vector<float> sum;
        // The whole row is summed, not just x0 to x1, because the column taps reach beyond the
        // ends of the span.
        sum.resize(static_cast<size_t>(w) * 4);
        for (int i = 0; i < w * 4; ++i)
            sum[static_cast<size_t>(i)] = r[0][i] + r[1][i] + r[2][i] + r[3][i];
        for (int x = s.x0; x < s.x1; ++x) {
            const int c0 = std::clamp(x - o - 1, 0, w - 1) * 4, c1 = std::clamp(x - o, 0, w - 1) * 4;
            const int c2 = std::clamp(x + o, 0, w - 1) * 4, c3 = std::clamp(x + o + 1, 0, w - 1) * 4;
            float* out = s.out + 4 * (x - s.x0);
            // Four columns of four-row sums make sixteen texels, hence 1/16: a uniform 0.5 sums to
            // 8 and comes out as 0.5 again.
            for (int c = 0; c < 4; ++c)
                out[c] = (sum[static_cast<size_t>(c0 + c)] + sum[static_cast<size_t>(c1 + c)] + sum[static_cast<size_t>(c2 + c)]
                             + sum[static_cast<size_t>(c3 + c)])
                    * (1.0f / 16.0f);
        }
        return;
    }
    // Any other sizes or offsets: four filtered taps.
    const float du = (offset + 0.5f) / static_cast<float>(src.Width());
    const float dv = (offset + 0.5f) / static_cast<float>(src.Height());
    // The tap distances are fractions of the source size while u and v come from the destination
    // size, so the blur radius is measured in source texels whatever is being drawn into.
    const float v = (static_cast<float>(s.y) + 0.5f) / static_cast<float>(h);
    for (int x = s.x0; x < s.x1; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
        float acc[4] = {}, t[4];
        for (const float su : { -du, du })
            for (const float sv : { -dv, dv }) {
                src.Sample(u + su, v + sv, t);
                for (int c = 0; c < 4; ++c)
                    acc[c] += t[c] * 0.25f;
            }
        std::copy_n(acc, 4, s.out + 4 * (x - s.x0));
    }
}

// Serves passes 1 and 2 of the glow shader, told apart by maskOnly. The sum is not clamped here:
// 0.75 plus a glow of 0.5 is written as 1.25.
void CompositeSpan(const ImageSpan& s, bool maskOnly)
{
    const int w = s.destination.Width(), h = s.destination.Height();
    const RenderTexture* blur = s.material ? s.material->GetTexture("_BlurTex") : nullptr;
    const RenderTexture& src = s.source;
    const bool sameSize = src.Width() == w && src.Height() == h;
    // Null when the sizes differ; the branches below read it only under sameSize and use
    // srcSampler otherwise.
    const float* srcRow = sameSize ? src.Row(s.y) : nullptr;
    RowSampler srcSampler(src, s.y, h);
    float b[4] = { 0, 0, 0, 0 }, img[4];
    // Without a usable blur texture there is nothing to add: the image goes through as it is, and
    // the mask-only pass gives opaque black.
    if (!blur || !blur->IsCreated()) {
        for (int x = s.x0; x < s.x1; ++x) {
            float* out = s.out + 4 * (x - s.x0);
            if (maskOnly) {
                out[0] = out[1] = out[2] = 0, out[3] = 1;
            } else if (sameSize) {
                std::copy_n(srcRow + 4 * x, 4, out);
            } else {
                srcSampler.At(x, w, out);
            }
        }
        return;
    }
    // Built only after the check above, since it dereferences blur. It also stretches the smaller
    // blurred mask over the destination.
    RowSampler blurSampler(*blur, s.y, h);
    for (int x = s.x0; x < s.x1; ++x) {
        float* out = s.out + 4 * (x - s.x0);
        blurSampler.At(x, w, b);
        if (maskOnly) {
            out[0] = b[0], out[1] = b[1], out[2] = b[2], out[3] = 1;
            continue;
        }
        if (sameSize)
            std::copy_n(srcRow + 4 * x, 4, img);
        else
            srcSampler.At(x, w, img);
        out[0] = img[0] + b[0];
        out[1] = img[1] + b[1];
        out[2] = img[2] + b[2];
        out[3] = img[3];
    }
}

// Looks up, for each destination texel, a shifted position in the source. With red 0.75 and
// strength 0.1, du is 0.025, so the colour comes from 2.5% of the image width further along u.
// With no effect texture the shift stays 0.
void DistortionSpan(const ImageSpan& s)
{
    const int w = s.destination.Width(), h = s.destination.Height();
    const RenderTexture* effect = s.material ? s.material->GetTexture("_EffectTex") : nullptr;
    const float strength = FloatParam(s.material, "_DistortionStrength", 0.1f);
    const float v = (static_cast<float>(s.y) + 0.5f) / static_cast<float>(h);
    for (int x = s.x0; x < s.x1; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
        float du = 0, dv = 0;
        if (effect && effect->IsCreated()) {
            const Color e = effect->Sample(u, v);
            du = (e.r - 0.5f) * strength;
            dv = (e.g - 0.5f) * strength;
        }
        s.source.Sample(u + du, v + dv, s.out + 4 * (x - s.x0));
    }
}

} // namespace

void RegisterScreenEffectShaders()
{
    using Platform::ShaderDesc;
    using Platform::ShaderPass;

    // The push order fixes the pass numbers that ScreenEffectsRender hands to Blit: 0 blurs, 1
    // composites, 2 shows the mask alone. Reordering these lines means changing those calls too.
    ShaderDesc glow;
    glow.passes.push_back({ .tags = {}, .surface = {}, .image = &BlurSpan });
    glow.passes.push_back({ .tags = {}, .surface = {}, .image = [](const ImageSpan& s) { CompositeSpan(s, false); } });
    glow.passes.push_back({ .tags = {}, .surface = {}, .image = [](const ImageSpan& s) { CompositeSpan(s, true); } });
    Platform::Shader::Register("Hidden/ScreenEffectsGlow", std::move(glow));

    // Used as a replacement shader: the tag on a pass is matched with the RenderType of the
    // object's own shader, such as the two set further down.
    ShaderDesc mask;
    mask.passes.push_back({ .tags = { { "RenderType", "Glow" } }, .surface = [](const Platform::Material&) { return Color::White(); }, .image = {} });
    mask.passes.push_back({ .tags = { { "RenderType", "Opaque" } }, .surface = [](const Platform::Material&) { return Color::Black(); }, .image = {} });
    Platform::Shader::Register("Hidden/ScreenEffectsMask", std::move(mask));

    ShaderDesc distortion;
    distortion.passes.push_back({ .tags = {}, .surface = {}, .image = &DistortionSpan });
    Platform::Shader::Register("Hidden/ScreenEffectDistortion", std::move(distortion));

    ShaderDesc backPlane;
    backPlane.tags["RenderType"] = "Opaque";
    backPlane.passes.push_back({ .tags = {}, .surface = [](const Platform::Material&) { return Color::Black(); }, .image = {} });
    Platform::Shader::Register("Hidden/ScreenEffectsBackPlane", std::move(backPlane));

    // The Glow tag puts objects with this shader into the mask as white, so their main colour
    // shows in the normal image but does not tint the glow.
    ShaderDesc glowing;
    glowing.tags["RenderType"] = "Glow";
    glowing.passes.push_back({ .tags = {}, .surface = [](const Platform::Material& m) { return m.MainColor(); }, .image = {} });
    Platform::Shader::Register(GLOWING_SURFACE_SHADER, std::move(glowing));
}

} // namespace Basalt
