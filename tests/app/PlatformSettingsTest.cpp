// Device categories and values chosen by category: detection from the engine's device facts,
// and the fall-back chains of PlatformDependentValue.
#include "framework/app/PlatformDependentValue.h"
#include "framework/app/PlatformSettings.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "support/TempDir.h"

#include <optional>
#include <string>
#include <vector>

using Basalt::InputCategory;
using Basalt::MemoryCategory;
using Basalt::OSCategory;
using Basalt::PlatformCategory;
using Basalt::ScreenCategory;
using Basalt::ScreenDensityCategory;
using Platform::RuntimePlatform;

namespace {

// System lines on the engine console ("[System] ..."), of one console channel.
std::vector<std::string> SystemLines(Platform::LogType type)
{
    std::vector<std::string> lines;
    constexpr std::string_view PREFIX = "[System] ";
    // Matching the prefix as well as the type keeps other console lines out, so a test can compare
    // the whole result exactly. The prefix is cut off and the console's order is kept.
    for (const Platform::LogMessage& m : Platform::Console::Recent())
        if (m.type == type && m.message.starts_with(PREFIX))
            lines.push_back(m.message.substr(PREFIX.size()));
    return lines;
}

// The runtime platform, the device facts, the detected settings and the console are static state
// shared by the whole process. The fixture resets them on both sides of a test, so that a
// detection made in one test can't show up in the next, which matters here because some settings
// deliberately keep their previous value.
class CategoryFixture : public ::testing::Test {
protected:
    TestSupport::TempDir dir;

    void SetUp() override
    {
        Platform::Application::ResetForTests();
        Platform::Device::Reset();
        Platform::Application::SetPersistentDataPath(dir.Str());
        Basalt::PlatformSettings::ResetForTests();
        // Settle the loggers' own start-up (reading "log.config", through these very file
        // utilities) before the test looks at what was logged.
        Basalt::Log::Load();
        // Drops what the loading above may have logged, so the tests see just the lines they cause
        // themselves.
        Platform::Console::ClearRecent();
    }
    // GoogleTest runs this before the fixture's members are destroyed, so the temporary directory
    // still exists while the log files are reset.
    void TearDown() override
    {
        Basalt::PlatformSettings::ResetForTests();
        Basalt::Log::ResetFilesForTests();
        Platform::Application::ResetForTests();
        Platform::Device::Reset();
    }

    // Puts the platform and the device facts in place first and recomputes last, because the
    // settings hold on to their last detection and don't notice changed facts by themselves.
    // Fields that a caller leaves out of the DeviceInfo have the struct's defaults, not the values
    // of the previous call.
    static void Detect(RuntimePlatform platform, Platform::DeviceInfo device)
    {
        Platform::Application::SetRuntimePlatform(platform);
        Platform::Device::Set(std::move(device));
        Basalt::PlatformSettings::RecomputeDeviceSettings();
    }
};

} // namespace

// Two empty fixtures, so that the tests are reported under two suite names. Inside a test the bare
// name means the fixture, which is why the tested classes are written with Basalt:: in front.
class PlatformSettings : public CategoryFixture {};
class PlatformDependentValue : public CategoryFixture {};

// The screen category comes from the diagonal in inches, the square root of width² + height²
// divided by the dpi. The upper bounds belong to the smaller category: up to 6 is a phone, up to 9
// a mini tablet, up to 13 a tablet, and beyond that a PC. Density is a separate question: 300 dpi
// is still normal, 301 is high.
TEST_F(PlatformSettings, ScreenAndDensityFollowTheDiagonalAndDpi)
{
    struct Case {
        int width, height;
        float dpi;
        ScreenCategory screen;
        ScreenDensityCategory density;
    };
    // The rows on a bound use 3:4 sizes, whose diagonal is a whole number of pixels, so the bound
    // is hit without rounding: 1440x1920 has a diagonal of 2400 pixels, and 2400 / 400 is exactly
    // 6.
    const Case cases[] = {
        { 1080, 2340, 400, ScreenCategory::MiniTablet, ScreenDensityCategory::High }, // 6.44 in
        { 1440, 1920, 400, ScreenCategory::Phone, ScreenDensityCategory::High },      // exactly 6 in
        { 1080, 1920, 480, ScreenCategory::Phone, ScreenDensityCategory::High },      // 4.59 in
        { 1728, 2304, 320, ScreenCategory::MiniTablet, ScreenDensityCategory::High }, // exactly 9 in
        { 1536, 2048, 264, ScreenCategory::Tablet, ScreenDensityCategory::Normal },   // 9.70 in
        { 2340, 3120, 300, ScreenCategory::Tablet, ScreenDensityCategory::Normal },   // exactly 13 in, 300 dpi
        { 2400, 3200, 300, ScreenCategory::PC, ScreenDensityCategory::Normal },       // 13.3 in
        { 1920, 1080, 96, ScreenCategory::PC, ScreenDensityCategory::Normal },
        { 1200, 1920, 301, ScreenCategory::MiniTablet, ScreenDensityCategory::High },
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the rows share the same two checks.
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.dpi);
        Detect(RuntimePlatform::Android, { .screenWidth = c.width, .screenHeight = c.height, .dpi = c.dpi });
        EXPECT_EQ(Basalt::PlatformSettings::Screen(), c.screen);
        EXPECT_EQ(Basalt::PlatformSettings::ScreenDensity(), c.density);
    }
}

TEST_F(PlatformSettings, WithoutDpiTheScreenStaysAsItWasAndDensityIsNormal)
{
    Detect(RuntimePlatform::Android, { .screenWidth = 1080, .screenHeight = 1920, .dpi = 480 });
    // Stops the test if the starting point is wrong; the checks below mean something only when the
    // screen was a phone before.
    ASSERT_EQ(Basalt::PlatformSettings::Screen(), ScreenCategory::Phone);

    // A dpi of 0 gives no diagonal in inches, so the screen category is left alone even though the
    // pixel size has changed. Density has no such memory: it falls from high back to normal.
    Detect(RuntimePlatform::Android, { .screenWidth = 1920, .screenHeight = 1080, .dpi = 0 });
    EXPECT_EQ(Basalt::PlatformSettings::Screen(), ScreenCategory::Phone);
    EXPECT_EQ(Basalt::PlatformSettings::ScreenDensity(), ScreenDensityCategory::Normal);
}

TEST_F(PlatformSettings, OperatingSystemFollowsTheRuntimePlatform)
{
    struct Case {
        RuntimePlatform platform;
        OSCategory os;
    };
    // The editor and the player of one system give the same category.
    const Case cases[] = {
        { RuntimePlatform::OSXEditor, OSCategory::Mac },
        { RuntimePlatform::OSXPlayer, OSCategory::Mac },
        { RuntimePlatform::WindowsEditor, OSCategory::Windows },
        { RuntimePlatform::WindowsPlayer, OSCategory::Windows },
        { RuntimePlatform::IPhonePlayer, OSCategory::iOS },
        { RuntimePlatform::Android, OSCategory::Android },
        { RuntimePlatform::WebGLPlayer, OSCategory::WebGL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        Detect(c.platform, {});
        EXPECT_EQ(Basalt::PlatformSettings::OS(), c.os);
    }
}

TEST_F(PlatformSettings, AnUnlistedRuntimeKeepsThePreviousOperatingSystem)
{
    // Sets the platform without Detect, so the call to OS() below triggers the first detection
    // itself. That detection has no category for Linux and leaves the initial value standing.
    Platform::Application::SetRuntimePlatform(RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(Basalt::PlatformSettings::OS(), OSCategory::Windows); // the value before any detection

    Detect(RuntimePlatform::Android, {});
    // The second detection does run, but finds no category for this platform, so the Android
    // result of the first one stays.
    Detect(RuntimePlatform::LinuxEditor, {});
    EXPECT_EQ(Basalt::PlatformSettings::OS(), OSCategory::Android);
}

TEST_F(PlatformSettings, InputFollowsTouchSupport)
{
    Detect(RuntimePlatform::Android, { .touchSupported = true });
    EXPECT_EQ(Basalt::PlatformSettings::Input(), InputCategory::Touch);
    // The platform is the same as before, so the change to mouse can come from the touch flag
    // alone.
    Detect(RuntimePlatform::Android, { .touchSupported = false });
    EXPECT_EQ(Basalt::PlatformSettings::Input(), InputCategory::Mouse);
}

TEST_F(PlatformSettings, MemoryBoundsAndTheLowMemoryWarning)
{
    struct Case {
        int megabytes;
        MemoryCategory memory;
        bool warns;
    };
    // Rows sit on both sides of the bounds: below 1000 MB is low, from 1000 medium, from 1500
    // high. The warning has its own bound inside the low range: 499 warns, while 500 is low as
    // well but silent.
    const Case cases[] = {
        { 0, MemoryCategory::Low, true },      { 499, MemoryCategory::Low, true },
        { 500, MemoryCategory::Low, false },   { 999, MemoryCategory::Low, false },
        { 1000, MemoryCategory::Medium, false }, { 1499, MemoryCategory::Medium, false },
        { 1500, MemoryCategory::High, false }, { 16384, MemoryCategory::High, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        // Without this the warning of an earlier row would still be on the console and would fail
        // the silent rows.
        Platform::Console::ClearRecent();
        Detect(RuntimePlatform::Android, { .systemMemoryMB = c.megabytes });
        EXPECT_EQ(Basalt::PlatformSettings::Memory(), c.memory);
        const auto warnings = SystemLines(Platform::LogType::Warning);
        if (c.warns)
            EXPECT_THAT(warnings, testing::ElementsAre("Low Memory Warning: Device has only " + std::to_string(c.megabytes)
                                                       + "MBs of system memory"));
        else
            EXPECT_THAT(warnings, testing::IsEmpty());
    }
}

TEST_F(PlatformSettings, DetectsOnFirstUseAndOnlyAgainWhenAsked)
{
    Platform::Application::SetRuntimePlatform(RuntimePlatform::IPhonePlayer);
    // Facts are set but no recompute is asked for. SetUp has reset the settings, so the first
    // getter below has to run the detection on its own.
    Platform::Device::Set({ .screenWidth = 1080, .screenHeight = 1920, .dpi = 480, .systemMemoryMB = 1200, .touchSupported = true });
    EXPECT_EQ(Basalt::PlatformSettings::Screen(), ScreenCategory::Phone);
    EXPECT_EQ(Basalt::PlatformSettings::OS(), OSCategory::iOS);
    EXPECT_EQ(Basalt::PlatformSettings::Memory(), MemoryCategory::Medium);
    EXPECT_EQ(Basalt::PlatformSettings::Input(), InputCategory::Touch);

    // From here the facts and the settings disagree on purpose: the getters must go on answering
    // iOS and phone until a recompute is requested.
    Platform::Application::SetRuntimePlatform(RuntimePlatform::Android);
    Platform::Device::Set({});
    EXPECT_EQ(Basalt::PlatformSettings::OS(), OSCategory::iOS);
    EXPECT_EQ(Basalt::PlatformSettings::Screen(), ScreenCategory::Phone);

    Basalt::PlatformSettings::RecomputeDeviceSettings();
    EXPECT_EQ(Basalt::PlatformSettings::OS(), OSCategory::Android);
    // The default device facts amount to a PC screen, so this differs from the phone seen before
    // and proves that the screen was detected again.
    EXPECT_EQ(Basalt::PlatformSettings::Screen(), ScreenCategory::PC);
}

TEST_F(PlatformSettings, DeviceNameIsTheModelOrUnknown)
{
    Platform::Device::Set({ .deviceModel = "Pixel 7" });
    EXPECT_EQ(Basalt::PlatformSettings::DeviceName(), "Pixel 7");
    // No recompute stands between the two halves, so the name must be read from the device on the
    // call, unlike the categories, which keep their detected value.
    Platform::Device::Set({ .deviceModel = "" });
    EXPECT_EQ(Basalt::PlatformSettings::DeviceName(), "unknown");
}

TEST_F(PlatformSettings, DumpWritesFourInfoLinesWithMemberNames)
{
    Detect(RuntimePlatform::Android, { .screenWidth = 1080, .screenHeight = 2340, .dpi = 400, .touchSupported = true });
    // Leaves just the lines of Dump on the console. The match below is exact in number and order,
    // so another line added to Dump, such as one for memory, has to be added there too.
    Platform::Console::ClearRecent();
    Basalt::PlatformSettings::Dump();
    EXPECT_THAT(SystemLines(Platform::LogType::Log),
                testing::ElementsAre("Platform : Android", "Input : Touch", "Screen : MiniTablet", "ScreenDensity : High"));
}

// --- PlatformDependentValue -----------------------------------------------------------------------

namespace {

// Names the slots of a PlatformDependentValue as data, so that a table row can list which ones to
// fill. A new slot also needs a case in SetSlot and in GetSlot and an entry in the list that the
// read-back test walks.
enum class Slot {
    PC, Mac, iOS, Android, WebGL, Tablet, MiniTablet, Phone, Mouse, Touch,
    LowMemory, MediumMemory, HighMemory, NormalScreenDensity, HighScreenDensity,
};

// Every slot gets its own value, so the answer tells which slot was taken.
int ValueOf(Slot s) { return 100 + static_cast<int>(s); }

// Fills one slot with its own number from ValueOf: PC gets 100, Mac 101, and so on up to 114 for
// HighScreenDensity. None of them is 0, which is what an unset slot or a failed lookup gives.
void SetSlot(Basalt::PlatformDependentValue<int>& v, Slot s)
{
    const int x = ValueOf(s);
    switch (s) {
    case Slot::PC: v.SetPC(x); break;
    case Slot::Mac: v.SetMac(x); break;
    case Slot::iOS: v.SetiOS(x); break;
    case Slot::Android: v.SetAndroid(x); break;
    case Slot::WebGL: v.SetWebGL(x); break;
    case Slot::Tablet: v.SetTablet(x); break;
    case Slot::MiniTablet: v.SetMiniTablet(x); break;
    case Slot::Phone: v.SetPhone(x); break;
    case Slot::Mouse: v.SetMouse(x); break;
    case Slot::Touch: v.SetTouch(x); break;
    case Slot::LowMemory: v.SetLowMemory(x); break;
    case Slot::MediumMemory: v.SetMediumMemory(x); break;
    case Slot::HighMemory: v.SetHighMemory(x); break;
    case Slot::NormalScreenDensity: v.SetNormalScreenDensity(x); break;
    case Slot::HighScreenDensity: v.SetHighScreenDensity(x); break;
    }
}

int GetSlot(const Basalt::PlatformDependentValue<int>& v, Slot s)
{
    switch (s) {
    case Slot::PC: return v.PC();
    case Slot::Mac: return v.Mac();
    case Slot::iOS: return v.iOS();
    case Slot::Android: return v.Android();
    case Slot::WebGL: return v.WebGL();
    case Slot::Tablet: return v.Tablet();
    case Slot::MiniTablet: return v.MiniTablet();
    case Slot::Phone: return v.Phone();
    case Slot::Mouse: return v.Mouse();
    case Slot::Touch: return v.Touch();
    case Slot::LowMemory: return v.LowMemory();
    case Slot::MediumMemory: return v.MediumMemory();
    case Slot::HighMemory: return v.HighMemory();
    case Slot::NormalScreenDensity: return v.NormalScreenDensity();
    case Slot::HighScreenDensity: return v.HighScreenDensity();
    }
    // Reached only for a value outside the enumerators. It equals neither a slot's number nor the
    // default 0, so a comparison with either fails.
    return -1;
}

// Devices that land in one category of each dimension.
const Platform::DeviceInfo PHONE { .screenWidth = 1080, .screenHeight = 1920, .dpi = 480 };
// About 6.44 inches, just past the phone bound of 6.
const Platform::DeviceInfo MINI_TABLET { .screenWidth = 1080, .screenHeight = 2340, .dpi = 400 };
// 2560 pixels of diagonal at 264 dpi, about 9.7 inches, between the bounds 9 and 13.
const Platform::DeviceInfo TABLET { .screenWidth = 1536, .screenHeight = 2048, .dpi = 264 };
// About 22.9 inches, far beyond the tablet bound of 13.
const Platform::DeviceInfo DESKTOP { .screenWidth = 1920, .screenHeight = 1080, .dpi = 96 };
// Low, yet above the 500 MB under which detection logs a warning.
const Platform::DeviceInfo LOW_MEMORY { .systemMemoryMB = 800 };
const Platform::DeviceInfo MEDIUM_MEMORY { .systemMemoryMB = 1200 };
const Platform::DeviceInfo HIGH_MEMORY { .systemMemoryMB = 4096 };
const Platform::DeviceInfo TOUCH { .touchSupported = true };
const Platform::DeviceInfo MOUSE { .touchSupported = false };
// Density needs nothing but the dpi, and 400 and 200 lie clearly on either side of the 300 bound.
const Platform::DeviceInfo HIGH_DENSITY { .dpi = 400 };
const Platform::DeviceInfo NORMAL_DENSITY { .dpi = 200 };

// The messages without the "[System] " prefix, which SystemLines has already cut off.
constexpr const char* OS_FAILURE = "Could not find OS dependent value";
constexpr const char* SCREEN_FAILURE = "Could not find screen dependent value";
constexpr const char* MEMORY_FAILURE = "Could not find memory dependent value";
constexpr const char* INPUT_FAILURE = "Could not find input dependent value";
constexpr const char* DENSITY_FAILURE = "Could not find screen density dependent value";

} // namespace

// A lookup tries the slot of the detected category first and then moves along a fixed chain. An
// operating system falls back to PC; a phone goes to tablet and then PC, leaving out mini tablet;
// high memory goes to medium and then low; touch goes to mouse; high density goes to normal. No
// chain leads back up, so a low-memory device with just medium and high filled gets nothing.
TEST_F(PlatformDependentValue, ValuesFallBackAlongTheFixedChains)
{
    struct Case {
        const char* name;
        PlatformCategory dimension;
        RuntimePlatform platform;
        Platform::DeviceInfo device;
        // The slots to fill. Rows often add one that must not win, so that a wrong chain gives a
        // visibly different number.
        std::vector<Slot> set;
        std::optional<Slot> taken; // none: the chain is exhausted
        // Rows that expect a slot leave this out; it is read only when taken is empty.
        const char* failure = nullptr;
    };
    const Case cases[] = {
        { "windows takes PC", PlatformCategory::OS, RuntimePlatform::WindowsPlayer, {}, { Slot::PC, Slot::Mac }, Slot::PC },
        { "windows without PC", PlatformCategory::OS, RuntimePlatform::WindowsPlayer, {},
          { Slot::Mac, Slot::iOS, Slot::Android, Slot::WebGL, Slot::Tablet }, std::nullopt, OS_FAILURE },
        { "mac takes its own", PlatformCategory::OS, RuntimePlatform::OSXPlayer, {}, { Slot::Mac, Slot::PC }, Slot::Mac },
        { "mac falls back to PC", PlatformCategory::OS, RuntimePlatform::OSXPlayer, {}, { Slot::PC, Slot::iOS }, Slot::PC },
        { "iOS falls back to PC", PlatformCategory::OS, RuntimePlatform::IPhonePlayer, {}, { Slot::PC, Slot::Android }, Slot::PC },
        { "android with only PC", PlatformCategory::OS, RuntimePlatform::Android, {}, { Slot::PC }, Slot::PC },
        { "android with nothing", PlatformCategory::OS, RuntimePlatform::Android, {}, {}, std::nullopt, OS_FAILURE },
        { "android ignores iOS", PlatformCategory::OS, RuntimePlatform::Android, {}, { Slot::iOS }, std::nullopt, OS_FAILURE },
        { "webgl takes its own", PlatformCategory::OS, RuntimePlatform::WebGLPlayer, {}, { Slot::WebGL, Slot::PC }, Slot::WebGL },

        { "phone takes its own", PlatformCategory::Screen, RuntimePlatform::Android, PHONE, { Slot::Phone, Slot::Tablet }, Slot::Phone },
        { "phone falls to tablet", PlatformCategory::Screen, RuntimePlatform::Android, PHONE, { Slot::Tablet, Slot::MiniTablet, Slot::PC }, Slot::Tablet },
        { "phone falls to PC", PlatformCategory::Screen, RuntimePlatform::Android, PHONE, { Slot::PC, Slot::MiniTablet }, Slot::PC },
        { "phone never takes mini tablet", PlatformCategory::Screen, RuntimePlatform::Android, PHONE, { Slot::MiniTablet }, std::nullopt, SCREEN_FAILURE },
        { "mini tablet takes its own", PlatformCategory::Screen, RuntimePlatform::Android, MINI_TABLET, { Slot::MiniTablet, Slot::Tablet }, Slot::MiniTablet },
        { "mini tablet falls to tablet", PlatformCategory::Screen, RuntimePlatform::Android, MINI_TABLET, { Slot::Tablet, Slot::Phone }, Slot::Tablet },
        { "tablet falls to PC", PlatformCategory::Screen, RuntimePlatform::Android, TABLET, { Slot::PC, Slot::MiniTablet, Slot::Phone }, Slot::PC },
        { "PC without PC", PlatformCategory::Screen, RuntimePlatform::Android, DESKTOP, { Slot::Tablet, Slot::Phone }, std::nullopt, SCREEN_FAILURE },

        { "high falls to medium", PlatformCategory::Memory, RuntimePlatform::Android, HIGH_MEMORY, { Slot::MediumMemory, Slot::LowMemory }, Slot::MediumMemory },
        { "high falls to low", PlatformCategory::Memory, RuntimePlatform::Android, HIGH_MEMORY, { Slot::LowMemory }, Slot::LowMemory },
        { "medium skips high", PlatformCategory::Memory, RuntimePlatform::Android, MEDIUM_MEMORY, { Slot::HighMemory, Slot::LowMemory }, Slot::LowMemory },
        { "low never climbs", PlatformCategory::Memory, RuntimePlatform::Android, LOW_MEMORY, { Slot::MediumMemory, Slot::HighMemory }, std::nullopt, MEMORY_FAILURE },

        { "touch takes its own", PlatformCategory::Input, RuntimePlatform::Android, TOUCH, { Slot::Touch, Slot::Mouse }, Slot::Touch },
        { "touch falls to mouse", PlatformCategory::Input, RuntimePlatform::Android, TOUCH, { Slot::Mouse }, Slot::Mouse },
        { "mouse never takes touch", PlatformCategory::Input, RuntimePlatform::Android, MOUSE, { Slot::Touch }, std::nullopt, INPUT_FAILURE },

        { "high density falls to normal", PlatformCategory::ScreenDensity, RuntimePlatform::Android, HIGH_DENSITY, { Slot::NormalScreenDensity }, Slot::NormalScreenDensity },
        { "high density takes its own", PlatformCategory::ScreenDensity, RuntimePlatform::Android, HIGH_DENSITY, { Slot::HighScreenDensity, Slot::NormalScreenDensity }, Slot::HighScreenDensity },
        { "normal never takes high", PlatformCategory::ScreenDensity, RuntimePlatform::Android, NORMAL_DENSITY, { Slot::HighScreenDensity }, std::nullopt, DENSITY_FAILURE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detect(c.platform, c.device);
        // Removes the error that an earlier row may have logged, since both branches below compare
        // the complete list of errors.
        Platform::Console::ClearRecent();
        // A new object for each row, filled before it is first asked: a value keeps its first
        // answer, so a reused one would repeat the result of the row before.
        Basalt::PlatformDependentValue<int> value(c.dimension);
        for (Slot s : c.set)
            SetSlot(value, s);

        if (c.taken) {
            // In the row "phone falls to tablet" the slots hold 105 for tablet, 106 for mini
            // tablet and 100 for PC, so 105 shows that the tablet slot was taken.
            EXPECT_EQ(value.Value(), ValueOf(*c.taken));
            EXPECT_THAT(SystemLines(Platform::LogType::Error), testing::IsEmpty());
        } else {
            // An exhausted chain gives a default int and logs one error, whose text depends on the
            // dimension.
            EXPECT_EQ(value.Value(), 0);
            EXPECT_THAT(SystemLines(Platform::LogType::Error), testing::ElementsAre(c.failure));
        }
    }
}

TEST_F(PlatformDependentValue, SlotsReadBackWhatWasSetAndTheDefaultOtherwise)
{
    // The dimension decides which chain Value() follows, not which slots can be stored: this OS
    // value also has to hold the screen, input, memory and density slots.
    Basalt::PlatformDependentValue<int> value(PlatformCategory::OS);
    const Slot all[] = { Slot::PC, Slot::Mac, Slot::iOS, Slot::Android, Slot::WebGL, Slot::Tablet, Slot::MiniTablet,
                         Slot::Phone, Slot::Mouse, Slot::Touch, Slot::LowMemory, Slot::MediumMemory, Slot::HighMemory,
                         Slot::NormalScreenDensity, Slot::HighScreenDensity };
    // Runs through before the first slot is set, so a 0 can't be confused with a stored number.
    for (Slot s : all)
        EXPECT_EQ(GetSlot(value, s), 0);
    for (Slot s : all) {
        SetSlot(value, s);
        EXPECT_EQ(GetSlot(value, s), ValueOf(s)) << static_cast<int>(s);
    }
    EXPECT_EQ(value.Type(), PlatformCategory::OS);
}

TEST_F(PlatformDependentValue, TheFirstAnswerIsCachedUntilReset)
{
    Detect(RuntimePlatform::Android, {});
    Basalt::PlatformDependentValue<std::string> value(PlatformCategory::OS);
    value.SetPC("pc");
    EXPECT_EQ(value.Value(), "pc");

    // Both the slots and the platform change after the first answer. A new lookup for Android
    // would now prefer "android", but the cached "pc" has to stay.
    value.SetAndroid("android");
    Detect(RuntimePlatform::IPhonePlayer, {});
    EXPECT_EQ(value.Value(), "pc");
    // The implicit conversion must give the same cached answer as Value().
    const std::string converted = value;
    EXPECT_EQ(converted, "pc");

    // Drops the cached answer, so the next lookup sees the platform as it is now, iOS, and takes
    // "ios" ahead of the "pc" that is still stored.
    value.Reset();
    value.SetiOS("ios");
    EXPECT_EQ(value.Value(), "ios");
}

TEST_F(PlatformDependentValue, AFailureIsCachedAndLoggedOnce)
{
    Detect(RuntimePlatform::Android, TOUCH);
    Platform::Console::ClearRecent();
    Basalt::PlatformDependentValue<int> value(PlatformCategory::Input);
    // Touch is detected but neither the touch nor the mouse slot is filled, so this first read
    // fails, logs the error and caches the 0.
    EXPECT_EQ(static_cast<int>(value), 0);
    // Would satisfy the chain, but setting a slot doesn't discard the cached failure: the next
    // read gives 0 again without a second error.
    value.SetMouse(7);
    EXPECT_EQ(static_cast<int>(value), 0);
    EXPECT_THAT(SystemLines(Platform::LogType::Error), testing::ElementsAre(INPUT_FAILURE));

    value.Reset();
    // Reset clears the answer but not the slots, so the 7 stored before it is now found by way of
    // the mouse fallback.
    EXPECT_EQ(static_cast<int>(value), 7);
}
