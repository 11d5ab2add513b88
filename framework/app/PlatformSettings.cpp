/*
 * Sorts the device into categories and keeps the results in process-wide atomics that the getters
 * hand out. Each getter first goes through EnsureDetected(), which runs Detect() once behind a
 * flag and a lock, while RecomputeDeviceSettings() runs it again regardless of the flag. Detect()
 * must be called with the lock held, and the memory size it returns is passed to WarnLowMemory()
 * only after the lock is released.
 */
#include "framework/app/PlatformSettings.h"

#include "framework/app/PlatformDependentValue.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace Basalt {

namespace {

// Atomics: detection runs on the main thread, but the file utilities read the OS category
// (the platform folder name) from whichever thread builds a path.
std::atomic<OSCategory> s_os { OSCategory::Windows };
std::atomic<MemoryCategory> s_memory { MemoryCategory::High };
std::atomic<ScreenCategory> s_screen { ScreenCategory::PC };
std::atomic<ScreenDensityCategory> s_screenDensity { ScreenDensityCategory::High };
std::atomic<InputCategory> s_input { InputCategory::Mouse };
// Set after the categories are written, with release order, so a thread that reads true with
// acquire order also sees the values stored before it.
std::atomic<bool> s_detected { false };
// Serialises the writers. Getters read without it, so two categories read during a recompute may
// come from different detections.
std::mutex s_detectLock;

// The inch and dpi limits are compared with >, so a diagonal of exactly 13 inches counts as Tablet
// and exactly 300 dpi as Normal.
constexpr float PC_MIN_DIAGONAL_INCHES = 13;
constexpr float TABLET_MIN_DIAGONAL_INCHES = 9;
constexpr float MINI_TABLET_MIN_DIAGONAL_INCHES = 6;
constexpr float HIGH_DENSITY_MIN_DPI = 300;
constexpr int LOW_MEMORY_WARNING_MB = 500;
constexpr int MEDIUM_MEMORY_MIN_MB = 1000;
constexpr int HIGH_MEMORY_MIN_MB = 1500;

// Returns the memory size to warn about, if any; the caller logs it once the detection lock
// is released, so a logger that asks for a category cannot dead-lock.
std::optional<int> Detect()
{
    switch (Platform::Application::Platform()) {
    case Platform::RuntimePlatform::OSXEditor:
    case Platform::RuntimePlatform::OSXPlayer: s_os = OSCategory::Mac; break;
    case Platform::RuntimePlatform::WindowsEditor:
    case Platform::RuntimePlatform::WindowsPlayer: s_os = OSCategory::Windows; break;
    case Platform::RuntimePlatform::IPhonePlayer: s_os = OSCategory::iOS; break;
    case Platform::RuntimePlatform::Android: s_os = OSCategory::Android; break;
    case Platform::RuntimePlatform::WebGLPlayer: s_os = OSCategory::WebGL; break;
    default: break;
    }

    const Platform::DeviceInfo& device = Platform::Device::Get();
    s_input = device.touchSupported ? InputCategory::Touch : InputCategory::Mouse;

    if (device.dpi > 0) {
        const auto width = static_cast<float>(device.screenWidth);
        const auto height = static_cast<float>(device.screenHeight);
        // 1080 x 1920 pixels have a diagonal of about 2203; at 400 dpi that is 5.5 inches, a
        // Phone, and at 96 dpi about 23 inches, a PC.
        const float diagonal = std::sqrt(width * width + height * height) / device.dpi;
        if (diagonal > PC_MIN_DIAGONAL_INCHES)
            s_screen = ScreenCategory::PC;
        else if (diagonal > TABLET_MIN_DIAGONAL_INCHES)
            s_screen = ScreenCategory::Tablet;
        else if (diagonal > MINI_TABLET_MIN_DIAGONAL_INCHES)
            s_screen = ScreenCategory::MiniTablet;
        else
            s_screen = ScreenCategory::Phone;
    }
    // Outside the dpi check above: without a dpi the density becomes Normal instead of keeping its
    // previous value.
    s_screenDensity = device.dpi > HIGH_DENSITY_MIN_DPI ? ScreenDensityCategory::High : ScreenDensityCategory::Normal;

    const int memoryMB = device.systemMemoryMB;
    // 400 MB gives Low and is returned for the warning, 700 MB gives Low silently, 1200 MB gives
    // Medium, and exactly 1500 MB is already High.
    if (memoryMB < LOW_MEMORY_WARNING_MB) {
        s_memory = MemoryCategory::Low;
        return memoryMB;
    } else if (memoryMB < MEDIUM_MEMORY_MIN_MB) {
        s_memory = MemoryCategory::Low;
    } else if (memoryMB < HIGH_MEMORY_MIN_MB) {
        s_memory = MemoryCategory::Medium;
    } else {
        s_memory = MemoryCategory::High;
    }
    return std::nullopt;
}

void WarnLowMemory(std::optional<int> memoryMB)
{
    if (memoryMB)
        Log::System().Warning("Low Memory Warning: Device has only {0}MBs of system memory", *memoryMB);
}

// Double-checked: once detection has run, a getter costs one atomic load and never touches the
// lock.
void EnsureDetected()
{
    if (s_detected.load(std::memory_order_acquire))
        return;
    std::optional<int> lowMemoryMB;
    {
        std::lock_guard lock(s_detectLock);
        // Another thread may have finished detection while this one waited. Relaxed order is
        // enough because the lock already orders the two.
        if (s_detected.load(std::memory_order_relaxed))
            return;
        lowMemoryMB = Detect();
        s_detected.store(true, std::memory_order_release);
    }
    // The flag is already true here, so a logger that calls a getter returns at the first check.
    WarnLowMemory(lowMemoryMB);
}

} // namespace

OSCategory PlatformSettings::OS()
{
    EnsureDetected();
    return s_os;
}

MemoryCategory PlatformSettings::Memory()
{
    EnsureDetected();
    return s_memory;
}

ScreenCategory PlatformSettings::Screen()
{
    EnsureDetected();
    return s_screen;
}

InputCategory PlatformSettings::Input()
{
    EnsureDetected();
    return s_input;
}

ScreenDensityCategory PlatformSettings::ScreenDensity()
{
    EnsureDetected();
    return s_screenDensity;
}

// Asks the platform on every call and neither triggers nor needs detection.
std::string PlatformSettings::DeviceName()
{
    const std::string& model = Platform::Device::Get().deviceModel;
    return model.empty() ? std::string("unknown") : model;
}

// The flag isn't cleared first, so other threads keep reading the earlier values instead of
// waiting for the lock.
void PlatformSettings::RecomputeDeviceSettings()
{
    std::optional<int> lowMemoryMB;
    {
        std::lock_guard lock(s_detectLock);
        lowMemoryMB = Detect();
        s_detected.store(true, std::memory_order_release);
    }
    WarnLowMemory(lowMemoryMB);
}

void PlatformSettings::Dump()
{
    Log::System().Info("Platform : {0}", EnumUtils::GetName(OS()));
    Log::System().Info("Input : {0}", EnumUtils::GetName(Input()));
    Log::System().Info("Screen : {0}", EnumUtils::GetName(Screen()));
    Log::System().Info("ScreenDensity : {0}", EnumUtils::GetName(ScreenDensity()));
}

// Restores the values as well as the flag, because Detect() can leave the OS and screen categories
// as they were. Keep these in step with the initialisers at the top.
void PlatformSettings::ResetForTests()
{
    std::lock_guard lock(s_detectLock);
    s_os = OSCategory::Windows;
    s_memory = MemoryCategory::High;
    s_screen = ScreenCategory::PC;
    s_screenDensity = ScreenDensityCategory::High;
    s_input = InputCategory::Mouse;
    s_detected.store(false, std::memory_order_release);
}

namespace PlatformValueDetail {

void ReportMissingValue(PlatformCategory dimension)
{
    switch (dimension) {
    case PlatformCategory::OS: Log::System().Error("Could not find OS dependent value"); return;
    case PlatformCategory::Screen: Log::System().Error("Could not find screen dependent value"); return;
    case PlatformCategory::Memory: Log::System().Error("Could not find memory dependent value"); return;
    case PlatformCategory::Input: Log::System().Error("Could not find input dependent value"); return;
    case PlatformCategory::ScreenDensity: Log::System().Error("Could not find screen density dependent value"); return;
    }
    // Reached only by a value outside the enumeration, since each named case returns.
    Log::System().Error("Could not find platform dependent value for dimension {0}", static_cast<int32_t>(dimension));
}

} // namespace PlatformValueDetail

} // namespace Basalt
