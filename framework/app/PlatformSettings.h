#pragma once
// PlatformSettings: what kind of device this is, in five independent categories.
//
//     if (Basalt::PlatformSettings::Screen() == Basalt::ScreenCategory::Phone) ...
//     Basalt::PlatformSettings::OS();          // also the platform folder name (FileUtils::PlatformName)
//     Basalt::PlatformSettings::Dump();        // four info lines on the System logger
//
// The categories are detected from the engine's runtime platform and device facts
// (Platform::Application, Platform::Device) the first time any of them is read, and again
// only when RecomputeDeviceSettings() is called, so a test or a host that changes the device
// facts calls it afterwards. Detection:
//   OS       macOS editor or player -> Mac, Windows editor or player -> Windows, iPhone -> iOS,
//            Android -> Android, web player -> WebGL; any other runtime (Linux) keeps the
//            previous value, which before the first detection is Windows.
//   Input    Touch when the device supports touch, else Mouse.
//   Screen   only with a dpi above 0: diagonal = sqrt(width^2 + height^2) / dpi inches;
//            above 13 PC, above 9 Tablet, above 6 MiniTablet, else Phone. Without a dpi the
//            previous value stays (PC before the first detection).
//   Density  High above 300 dpi, else Normal.
//   Memory   system memory below 1000 MB Low (below 500 MB also the warning
//            "Low Memory Warning: Device has only {n}MBs of system memory"), below 1500 MB
//            Medium, else High.
//
// Values chosen by category are PlatformDependentValue.h. Main thread for detection; the
// category getters may be read from any thread.
#include "framework/core/EnumUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Basalt {

enum class OSCategory : int32_t { Windows = 1, Mac = 2, iOS = 3, Android = 4, WebGL = 5 };
enum class ScreenCategory : int32_t { Phone = 1, MiniTablet = 2, Tablet = 3, PC = 4 };
enum class MemoryCategory : int32_t { Low = 0, Medium = 1, High = 2 };
enum class InputCategory : int32_t { Mouse = 0, Touch = 1 };
enum class ScreenDensityCategory : int32_t { Normal = 0, High = 1 };
// The dimension a PlatformDependentValue chooses by.
enum class PlatformCategory : int32_t { OS = 0, Screen = 1, Memory = 2, Input = 3, ScreenDensity = 4 };

class PlatformSettings final {
public:
    PlatformSettings() = delete;

    static OSCategory OS();
    static MemoryCategory Memory();
    static ScreenCategory Screen();
    static InputCategory Input();
    static ScreenDensityCategory ScreenDensity();

    // The device model, or "unknown" when the platform gives none.
    static std::string DeviceName();

    static void RecomputeDeviceSettings();

    // "Platform : ", "Input : ", "Screen : ", "ScreenDensity : " with the member names, as info.
    static void Dump();

    // Back to the values before detection (Windows, High memory, PC screen, High density,
    // Mouse); the next read detects again. Tests only.
    static void ResetForTests();
};

} // namespace Basalt

// Member names for enumeration parsing and printing (EnumUtils).
template <> struct Basalt::EnumInfo<Basalt::OSCategory> {
    static constexpr std::string_view FULL_NAME = "Basalt.OSCategory";
    static constexpr std::pair<std::string_view, Basalt::OSCategory> VALUES[] = {
        { "Windows", Basalt::OSCategory::Windows },
        { "Mac", Basalt::OSCategory::Mac },
        { "iOS", Basalt::OSCategory::iOS },
        { "Android", Basalt::OSCategory::Android },
        { "WebGL", Basalt::OSCategory::WebGL },
    };
};

template <> struct Basalt::EnumInfo<Basalt::ScreenCategory> {
    static constexpr std::string_view FULL_NAME = "Basalt.ScreenCategory";
    static constexpr std::pair<std::string_view, Basalt::ScreenCategory> VALUES[] = {
        { "Phone", Basalt::ScreenCategory::Phone },
        { "MiniTablet", Basalt::ScreenCategory::MiniTablet },
        { "Tablet", Basalt::ScreenCategory::Tablet },
        { "PC", Basalt::ScreenCategory::PC },
    };
};

template <> struct Basalt::EnumInfo<Basalt::MemoryCategory> {
    static constexpr std::string_view FULL_NAME = "Basalt.MemoryCategory";
    static constexpr std::pair<std::string_view, Basalt::MemoryCategory> VALUES[] = {
        { "Low", Basalt::MemoryCategory::Low },
        { "Medium", Basalt::MemoryCategory::Medium },
        { "High", Basalt::MemoryCategory::High },
    };
};

template <> struct Basalt::EnumInfo<Basalt::InputCategory> {
    static constexpr std::string_view FULL_NAME = "Basalt.InputCategory";
    static constexpr std::pair<std::string_view, Basalt::InputCategory> VALUES[] = {
        { "Mouse", Basalt::InputCategory::Mouse },
        { "Touch", Basalt::InputCategory::Touch },
    };
};

template <> struct Basalt::EnumInfo<Basalt::ScreenDensityCategory> {
    static constexpr std::string_view FULL_NAME = "Basalt.ScreenDensityCategory";
    static constexpr std::pair<std::string_view, Basalt::ScreenDensityCategory> VALUES[] = {
        { "Normal", Basalt::ScreenDensityCategory::Normal },
        { "High", Basalt::ScreenDensityCategory::High },
    };
};

template <> struct Basalt::EnumInfo<Basalt::PlatformCategory> {
    static constexpr std::string_view FULL_NAME = "Basalt.PlatformCategory";
    static constexpr std::pair<std::string_view, Basalt::PlatformCategory> VALUES[] = {
        { "OS", Basalt::PlatformCategory::OS },
        { "Screen", Basalt::PlatformCategory::Screen },
        { "Memory", Basalt::PlatformCategory::Memory },
        { "Input", Basalt::PlatformCategory::Input },
        { "ScreenDensity", Basalt::PlatformCategory::ScreenDensity },
    };
};
