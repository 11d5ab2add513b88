/*
 * Stores images as floats that are allocated on demand, filled lazily and sampled with or without
 * filtering, and recycles temporary ones through one shared pool. Fill and ClearDepth only note
 * what is wanted; Settle carries it out when Pixels, Row or DepthBuffer hands out the memory,
 * while GetPixel and Sample can answer from the noted colour. Code that writes through Pixels or
 * Row has to apply Store itself afterwards. A temporary goes from GetTemporary to
 * ReleaseTemporary, and the end-of-frame check counts those still out.
 */
#include "platform/RenderTexture.h"

#include "platform/Console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace Platform {

namespace {

struct PooledTexture {
    // Held by pointer so that the address handed out stays the same when the vector grows.
    std::unique_ptr<RenderTexture> texture;
    bool inUse = false;
};

std::vector<PooledTexture>& Pool()
{
    static std::vector<PooledTexture> s_pool;
    return s_pool;
}

} // namespace

// A size below 1 becomes 1 and negative depth bits become 0. No pixels are allocated yet.
RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format)
    : Object("RenderTexture")
    , m_width(std::max(width, 1))
    , m_height(std::max(height, 1))
    , m_depthBits(std::max(depthBits, 0))
    , m_format(format)
{
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    // Zeroed without touching the pages (transparent black); the depth buffer is set far when
    // first used (Settle).
    m_pixels.resize(static_cast<size_t>(m_width) * m_height * 4);
    if (m_depthBits > 0) {
        m_depth.resize(static_cast<size_t>(m_width) * m_height);
        m_depthClearPending = true;
    }
    return true;
}

void RenderTexture::Release()
{
    m_pixels = {};
    m_depth = {};
    // A fill left pending here would be painted over the next pixels created.
    m_fillPending = m_depthClearPending = false;
}

void RenderTexture::Settle() const
{
    if (m_fillPending) {
        m_fillPending = false;
        // The bottom row is built texel by texel, then copied whole to the others.
        const size_t rowFloats = static_cast<size_t>(m_width) * 4;
        for (size_t i = 0; i < rowFloats; i += 4)
            std::copy_n(m_fill, 4, m_pixels.data() + i);
        for (int y = 1; y < m_height; ++y)
            std::memcpy(m_pixels.data() + rowFloats * static_cast<size_t>(y), m_pixels.data(), rowFloats * sizeof(float));
    }
    if (m_depthClearPending) {
        m_depthClearPending = false;
        std::fill(m_depth.begin(), m_depth.end(), std::numeric_limits<float>::infinity());
    }
}

void RenderTexture::Resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == m_width && height == m_height)
        return;
    // Read before Release, which empties the storage IsCreated looks at. Release must also precede
    // Create, which returns early while pixels exist.
    const bool created = IsCreated();
    Release();
    m_width = width;
    m_height = height;
    if (created)
        Create();
}

std::span<float> RenderTexture::Pixels()
{
    Create();
    Settle();
    return m_pixels;
}

std::span<const float> RenderTexture::Pixels() const
{
    // Unlike the non-const overload this does not create, so an uncreated texture gives an empty
    // span.
    Settle();
    return m_pixels;
}

std::span<float> RenderTexture::DepthBuffer()
{
    Create();
    Settle();
    return m_depth;
}

Color RenderTexture::GetPixel(int x, int y) const
{
    if (!IsCreated() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return Color::Clear();
    // Answering from the noted colour spares a single read the whole fill.
    if (m_fillPending)
        return { m_fill[0], m_fill[1], m_fill[2], m_fill[3] };
    const float* p = Row(y) + 4 * x;
    return { p[0], p[1], p[2], p[3] };
}

void RenderTexture::SetPixel(int x, int y, Color c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    // Row settles a pending fill first; otherwise that fill would later paint over this texel.
    float* p = Row(y) + 4 * x;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    Store(p, 1);
}

void RenderTexture::Fill(Color c)
{
    Create();
    m_fill[0] = c.r, m_fill[1] = c.g, m_fill[2] = c.b, m_fill[3] = c.a;
    // Rounding the colour once here lets Settle copy it unchanged and GetPixel return the same
    // value.
    Store(m_fill, 1);
    m_fillPending = true;
}

void RenderTexture::ClearDepth()
{
    Create();
    if (!m_depth.empty())
        m_depthClearPending = true;
}

void RenderTexture::Store(float* p, size_t texels) const
{
    if (m_format != RenderTextureFormat::ARGB32)
        return;
    // For 0.5, 0.5 * 255 + 0.5 is 128, stored as 128/255, about 0.502.
    for (size_t i = 0; i < texels * 4; ++i) {
        const float v = p[i];
        const float c = v > 0 ? (v < 1 ? v : 1) : 0; // NaN becomes 0
        // Half up: c is never negative, so the cast truncates to the nearest step.
        p[i] = static_cast<float>(static_cast<int>(c * 255.0f + 0.5f)) * (1.0f / 255.0f);
    }
}

void RenderTexture::Sample(float u, float v, float out[4]) const
{
    if (!IsCreated()) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    if (m_fillPending) {
        std::copy_n(m_fill, 4, out);
        return;
    }
    // Texel centres lie at half steps, so subtracting 0.5 puts whole numbers on centres. Width 4
    // and u = 0.5 give 1.5, midway between texels 1 and 2.
    const float fx = u * static_cast<float>(m_width) - 0.5f;
    const float fy = v * static_cast<float>(m_height) - 0.5f;
    if (filterMode == FilterMode::Point) {
        // Adding 0.5 back selects the texel that contains the point. At u = 1 that is the width
        // itself, which the clamp brings back to the last column.
        const int x = std::clamp(static_cast<int>(std::floor(fx + 0.5f)), 0, m_width - 1);
        const int y = std::clamp(static_cast<int>(std::floor(fy + 0.5f)), 0, m_height - 1);
        std::copy_n(Row(y) + 4 * x, 4, out);
        return;
    }
    const float flx = std::floor(fx), fly = std::floor(fy);
    // Weights are taken before the indices are clamped. At u = 0, fx is -0.5 and tx 0.5, but both
    // columns clamp to 0, so the edge texel blends with itself.
    const float tx = fx - flx, ty = fy - fly;
    const int x0 = std::clamp(static_cast<int>(flx), 0, m_width - 1), x1 = std::clamp(static_cast<int>(flx) + 1, 0, m_width - 1);
    const int y0 = std::clamp(static_cast<int>(fly), 0, m_height - 1), y1 = std::clamp(static_cast<int>(fly) + 1, 0, m_height - 1);
    const float* a = Row(y0) + 4 * x0;
    const float* b = Row(y0) + 4 * x1;
    const float* c = Row(y1) + 4 * x0;
    const float* d = Row(y1) + 4 * x1;
    for (int i = 0; i < 4; ++i) {
        const float top = a[i] + (b[i] - a[i]) * tx;
        const float bottom = c[i] + (d[i] - c[i]) * tx;
        out[i] = top + (bottom - top) * ty;
    }
}

Color RenderTexture::Sample(float u, float v) const
{
    float o[4];
    Sample(u, v, o);
    return { o[0], o[1], o[2], o[3] };
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBits, RenderTextureFormat format, FilterMode filter)
{
    for (PooledTexture& p : Pool()) {
        RenderTexture& t = *p.texture;
        // The filter is not part of the match, since it can be set on a texture already made.
        if (!p.inUse && t.Width() == width && t.Height() == height && t.DepthBits() == depthBits && t.Format() == format) {
            p.inUse = true;
            t.filterMode = filter;
            // Returns at once if the pixels still exist, so a reused texture holds its former
            // contents until it is drawn to.
            t.Create();
            return &t;
        }
    }
    auto t = std::make_unique<RenderTexture>(width, height, depthBits, format);
    // The number is the pool's size before this one is added: the third texture gets 2.
    t->SetName("TempBuffer " + std::to_string(Pool().size()) + " " + std::to_string(width) + "x" + std::to_string(height));
    t->filterMode = filter;
    t->Create();
    RenderTexture* raw = t.get();
    Pool().push_back({ std::move(t), true });
    return raw;
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture)
{
    // Only marks the entry free; the texture stays pooled. A null or unpooled pointer matches
    // nothing.
    for (PooledTexture& p : Pool())
        if (p.texture.get() == texture)
            p.inUse = false;
}

int RenderTexture::TemporaryInUse()
{
    return static_cast<int>(std::count_if(Pool().begin(), Pool().end(), [](const PooledTexture& p) { return p.inUse; }));
}

void RenderTexture::CheckTemporariesAtEndOfFrame()
{
    if (const int n = TemporaryInUse(); n > 0)
        Console::LogWarning("RenderTexture.ReleaseTemporary - " + std::to_string(n)
            + " temporary render texture(s) still in use at the end of the frame.");
}

// Destroys textures still in use too, so pointers from GetTemporary must not be used afterwards.
void RenderTexture::ResetTemporaryPool() { Pool().clear(); }

} // namespace Platform
