#pragma once
// Render textures: images the renderer draws into and samples from, and the pool of
// temporary ones.
//
//     Platform::RenderTexture mask(910, 512, 32);          // width, height, depth bits
//     mask.filterMode = Platform::FilterMode::Bilinear;
//     mask.Create();                                       // pixels exist from here on
//     camera->targetTexture = &mask;
//     RenderTexture* tmp = Platform::RenderTexture::GetTemporary(910, 512);
//     ...
//     Platform::RenderTexture::ReleaseTemporary(tmp);      // every frame, before it ends
//
// Pixels are four floats (red, green, blue, alpha) per texel, rows from the bottom up (y up, as
// screen points). ARGB32 keeps 8 bits per channel: every write clamps to [0, 1] and rounds to the
// nearest step of 1/255 (halves up). ARGBHalf keeps what is written (wider than half floats; values above 1 stay).
// A texture with depth bits has a depth buffer of view distances (smaller is nearer).
// Sampling clamps to the edges; Bilinear filtering interpolates the four nearest texels, Point
// takes the nearest. Create allocates (cleared to transparent black, depth far), Release frees;
// DiscardContents tells the renderer the pixels need not be kept (they are left as they are:
// whoever reads them next must have drawn them first).
//
// Temporary textures: GetTemporary hands out a pooled texture of that size, depth, format and
// filtering (made when the pool has none free), ReleaseTemporary gives it back. One still out
// when a frame ends is reported as a console warning, "RenderTexture.ReleaseTemporary - {n}
// temporary render texture(s) still in use at the end of the frame." Main thread only.
#include "platform/Math.h"
#include "platform/Object.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform {

namespace Detail {
// Storage the system hands out already zeroed and maps only when first touched: a texture that
// is created but never drawn to (the screen of a headless run) costs neither the time nor the
// pages of clearing it, and one that is drawn to pays for its pages as it is drawn.
template <class T>
struct ZeroedAllocator {
    static_assert(std::is_trivially_default_constructible_v<T>, "zero bits must be a valid T");
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (void* p = std::calloc(n, sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    // Value-initialised elements keep calloc's zeros (0.0f is all zero bits).
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};
} // namespace Detail

enum class RenderTextureFormat : int32_t { ARGB32 = 0, ARGBHalf = 2 };
enum class FilterMode : int32_t { Point = 0, Bilinear = 1 };

class RenderTexture : public Object {
public:
    FilterMode filterMode = FilterMode::Bilinear;

    RenderTexture(int width, int height, int depthBits = 0, RenderTextureFormat format = RenderTextureFormat::ARGB32);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int DepthBits() const { return m_depthBits; }
    RenderTextureFormat Format() const { return m_format; }
    bool IsCreated() const { return !m_pixels.empty(); }

    bool Create();
    void Release();
    void DiscardContents() { ++m_discards; }
    int DiscardCount() const { return m_discards; }
    // Changes the size (and drops the contents) of a texture; the screen follows the device so.
    void Resize(int width, int height);

    // Created on first use.
    std::span<float> Pixels();
    std::span<const float> Pixels() const;
    float* Row(int y) { return Pixels().data() + static_cast<size_t>(y) * m_width * 4; }
    const float* Row(int y) const { return Pixels().data() + static_cast<size_t>(y) * m_width * 4; }
    std::span<float> DepthBuffer();
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    void Fill(Color c);
    void ClearDepth();
    // Applies the format's storage rule to n texels written at p (ARGB32: clamp and round).
    void Store(float* p, size_t texels) const;

    // Filtered sample at texture coordinates (0,0) lower left to (1,1) upper right.
    void Sample(float u, float v, float out[4]) const;
    Color Sample(float u, float v) const;

    static RenderTexture* GetTemporary(int width, int height, int depthBits = 0,
        RenderTextureFormat format = RenderTextureFormat::ARGB32, FilterMode filter = FilterMode::Bilinear);
    static void ReleaseTemporary(RenderTexture* texture);
    static int TemporaryInUse();
    // The end-of-frame check (Engine::Step only).
    static void CheckTemporariesAtEndOfFrame();
    // Frees the whole pool (tests).
    static void ResetTemporaryPool();

private:
    int m_width;
    int m_height;
    int m_depthBits;
    RenderTextureFormat m_format;
    void Settle() const;

    int m_discards = 0;
    // Storage is settled lazily (see Settle), also from const readers.
    mutable std::vector<float, Detail::ZeroedAllocator<float>> m_pixels;
    mutable std::vector<float, Detail::ZeroedAllocator<float>> m_depth;
    mutable bool m_fillPending = false;
    mutable bool m_depthClearPending = false;
    float m_fill[4] = { 0, 0, 0, 0 };
};

} // namespace Platform
