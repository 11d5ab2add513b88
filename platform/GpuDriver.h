#pragma once
// GpuDriver — the seam through which code asks the graphics driver for its limits.
//
// On a phone a native library asks the driver; this machine's renderer is our own software
// renderer (Graphics.h), so the engine layer offers one small interface with two
// implementations:
//
//   DesktopGpuDriver    the default: the documented limits of our renderer (below).
//   ScriptedGpuDriver   for tests: answers the limits it was given and counts the calls.
//
//     auto driver = std::make_shared<Platform::ScriptedGpuDriver>(limits);
//     Platform::GpuDriver::Install(driver);             // until Install(nullptr)
//     Platform::GPULimits l;
//     Platform::GpuDriver::Current().GetLimits(l);
//
// Our renderer's limits: it computes in 32-bit floats (23 bits of precision at every precision
// qualifier), reads any number of textures (reported as 16 per stage, 32 combined), and keeps
// textures and render buffers of up to 16384 texels a side; its programs are C++ functions, so
// uniform, varying and attribute counts are bounded only by memory (reported as 1024 uniform
// vectors per stage, 32 varyings, 16 vertex attributes). Main thread only.
#include <cstdint>
#include <memory>

namespace Platform {

// The driver's limits, thirteen integers in this order.
struct GPULimits {
    int32_t highPrecisionBits = 0;
    int32_t mediumPrecisionBits = 0;
    int32_t lowPrecisionBits = 0;
    int32_t maxFragmentTextureUnits = 0;
    int32_t maxVertexTextureUnits = 0;
    int32_t maxCombinedTextureUnits = 0;
    int32_t maxTextureSize = 0;
    int32_t maxCubeMapSize = 0;
    int32_t maxRenderBufferSize = 0;
    int32_t maxFragmentUniforms = 0;
    int32_t maxVertexUniforms = 0;
    int32_t maxVaryings = 0;
    int32_t maxVertexAttribs = 0;
    constexpr bool operator==(const GPULimits&) const = default;
};

class GpuDriver {
public:
    virtual ~GpuDriver() = default;
    virtual void GetLimits(GPULimits& limits) = 0;

    // The installed driver, or the desktop one.
    static GpuDriver& Current();
    static void Install(std::shared_ptr<GpuDriver> driver);
};

class DesktopGpuDriver final : public GpuDriver {
public:
    static constexpr GPULimits LIMITS { 23, 23, 23, 16, 16, 32, 16384, 16384, 16384, 1024, 1024, 32, 16 };
    void GetLimits(GPULimits& limits) override { limits = LIMITS; }
};

class ScriptedGpuDriver final : public GpuDriver {
public:
    explicit ScriptedGpuDriver(GPULimits limits) : m_limits(limits) {}
    void GetLimits(GPULimits& limits) override
    {
        ++m_calls;
        limits = m_limits;
    }
    int Calls() const { return m_calls; }

private:
    GPULimits m_limits;
    int m_calls = 0;
};

} // namespace Platform
