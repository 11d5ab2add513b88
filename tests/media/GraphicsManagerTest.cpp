// The graphics manager over scripted devices and options, and the resolution list.
#include "MediaFixture.h"

#include "framework/media/GraphicsManager.h"
#include "framework/media/ScreenEffectShaders.h"
#include "framework/media/ScreenEffectsMgr.h"

using namespace MediaTests;
using Basalt::GraphicsManager;
using Basalt::GraphicsQuality;
using Basalt::GraphicsResolution;
using Basalt::Option;
using Platform::GameObject;
using Platform::QualitySettings;

// Feeds device facts and stored options to a graphics manager and reads the outcome from static
// state: the quality settings, the shader detail limit, the frame rate and the console. Adding the
// component already applies the options, so a test fills the store and sets the density before
// that. Destroying the manager is a step of its own, because that is when the screen size is
// saved. The last two tests use no fixture and reset the static state they depend on themselves.
class GraphicsManagerTest : public MediaTest {
protected:
    // Shared with the options, so a test can plant values before the manager exists and later read
    // what the manager saved.
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();

    void SetUp() override
    {
        MediaTest::SetUp();
        Basalt::Options::Get().SetValueStore(store);
    }
    // Copies the current device facts and changes the density alone, so that the other facts a
    // test has set are kept.
    static void Dpi(float dpi)
    {
        Platform::DeviceInfo d = Platform::Device::Get();
        d.dpi = dpi;
        Platform::Device::Set(d);
    }
};

TEST_F(GraphicsManagerTest, DensityAndOptionsChooseTheSettings)
{
    // StoredHigh has no branch of its own in the expectations below: a stored level must not
    // change the outcome, which follows the density.
    enum class Opt { None, Msaa4, Fxaa, StoredHigh };
    // 0 stands for an unknown density and must not count as low; 179 and 180 lie on the two sides
    // of the limit.
    const float densities[] = { 0, 160, 179, 180, 400 };
    const Opt options[] = { Opt::None, Opt::Msaa4, Opt::Fxaa, Opt::StoredHigh };
    Basalt::RegisterScreenEffectShaders();
    for (float dpi : densities)
        for (Opt opt : options) {
            const std::string what = "dpi " + std::to_string(dpi) + " option " + std::to_string(static_cast<int>(opt));
            // Each of the 20 combinations starts from reset state, so the shaders are registered
            // and the store is attached anew.
            Reset();
            Basalt::RegisterScreenEffectShaders();
            // The store object outlives the rounds, so an option planted in the last one would
            // otherwise leak into this one.
            store->values.clear();
            Basalt::Options::Get().SetValueStore(store);
            Dpi(dpi);
            if (opt == Opt::Msaa4)
                store->values[Option::GFX_MSAA] = int32_t { 4 };
            if (opt == Opt::Fxaa)
                store->values[Option::GFX_FXAA] = true;
            if (opt == Opt::StoredHigh)
                store->values[Option::GFX_QUALITY] = int32_t { 2 };
            auto* effects = GameObject::Create("Effects")->AddComponent<Basalt::ScreenEffectsMgr>();
            auto* fancy = GameObject::Create("Fancy water");
            auto* go = GameObject::Create("Graphics");
            auto* gfx = go->AddComponent<GraphicsManager>();
            gfx->RegisterLowQualityDisableObject(fancy);
            // The object was registered after the component had been added, so the settings are
            // applied once more to reach it.
            gfx->UpdateQualitySettings();

            // 179 is low; 180, 400 and the unknown 0 are not.
            const bool low = dpi > 0 && dpi < 180;
            const int lod = low ? 101 : 201;
            int samples = low ? 0 : 2;
            // An explicit sample count beats the density, so even a low device gets 4. FXAA works
            // the other way and switches multisampling off at both levels.
            if (opt == Opt::Msaa4)
                samples = 4;
            if (opt == Opt::Fxaa)
                samples = 0;
            EXPECT_EQ(gfx->RenderQualityLevel(), low ? GraphicsQuality::Low : GraphicsQuality::Medium) << what;
            EXPECT_EQ(QualitySettings::GetQualityLevel(), low ? 0 : 1) << what;
            // Stops here when no change was recorded, because taking the last element of an empty
            // list is undefined.
            ASSERT_FALSE(QualitySettings::Changes().empty()) << what;
            EXPECT_TRUE(QualitySettings::Changes().back().applyExpensiveChanges) << what;
            EXPECT_EQ(Platform::Shader::GlobalMaximumLOD(), lod) << what;
            // The limit must be set on each loaded shader as well as globally; registering the
            // effect shaders gives this loop something to check.
            for (auto* shader : Platform::Shader::AllLoaded())
                EXPECT_EQ(shader->MaximumLOD(), lod) << what << " " << shader->Name();
            EXPECT_EQ(QualitySettings::AntiAliasing(), samples) << what;
            EXPECT_EQ(fancy->ActiveSelf(), !low) << what;
            EXPECT_FALSE(effects->GetGameObject().ActiveSelf()) << what << ": the screen effects run only at High";
            EXPECT_FALSE(gfx->RealtimeShadows()) << what;
            EXPECT_EQ(QualitySettings::TargetFrameRate(), 30) << what;
            EXPECT_EQ(QualitySettings::VSyncCount(), 0) << what;
            const std::string line = std::string(low ? "Low Quality Disable: " : "Low Quality Enable: ") + "Graphics";
            const auto lines = Lines("System");
            // The line names the manager's own object and must occur exactly once. The console is
            // cleared at the end of a round, so lines of earlier rounds cannot add to the count.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << what;
            // The manager has to be gone before the next round creates its own.
            Platform::DestroyImmediate(go);
            Platform::DestroyImmediate(fancy);
            Platform::DestroyImmediate(&effects->GetGameObject());
            Platform::Console::ClearRecent();
        }
}

TEST_F(GraphicsManagerTest, ALevelSetOrStoredIsSavedAndGivesWayToTheDensityRule)
{
    Dpi(400);
    auto* gfx = GameObject::Create("Graphics")->AddComponent<GraphicsManager>();
    EXPECT_EQ(GraphicsManager::Get(), gfx);
    gfx->SetRenderQualityLevel(GraphicsQuality::High);
    // Reading this way also checks presence and type: at throws if nothing was saved, get throws
    // if the value is not an int32_t.
    EXPECT_EQ(std::get<int32_t>(store->values.at(Option::GFX_QUALITY)), 2);
    // Saving and applying are separate. High is stored as 2, but a density of 400 still puts
    // Medium in force.
    EXPECT_EQ(gfx->RenderQualityLevel(), GraphicsQuality::Medium);
    Dpi(100);
    // The same in the other direction: Medium is stored as 1, while a density of 100 falls under
    // 180 and gives Low.
    gfx->SetRenderQualityLevel(GraphicsQuality::Medium);
    EXPECT_EQ(std::get<int32_t>(store->values.at(Option::GFX_QUALITY)), 1);
    EXPECT_EQ(gfx->RenderQualityLevel(), GraphicsQuality::Low);
}

TEST_F(GraphicsManagerTest, FrameRateAndVerticalSyncOptions)
{
    store->values[Option::GFX_TARGET_FRAME_RATE] = int32_t { 45 };
    store->values[Option::GFX_VSYNC] = int32_t { 2 };
    // No frame runs before the checks, so both options must take effect while the component is
    // being added.
    GameObject::Create("Graphics")->AddComponent<GraphicsManager>();
    EXPECT_EQ(Platform::Application::TargetFrameRate(), 45);
    EXPECT_EQ(engine.TargetFrameRate(), 45) << "the frame loop paces to it";
    EXPECT_EQ(Platform::Application::VSyncCount(), 2);
    EXPECT_EQ(Lines("System"), std::vector<std::string> { "Target frame rate: 45" });
    // Removing the option shows that the first frame reads the store again and does not reuse the
    // 45 from before.
    store->values.erase(Option::GFX_TARGET_FRAME_RATE);
    Frame(); // the first frame sets it again: 30 without the option
    EXPECT_EQ(Platform::Application::TargetFrameRate(), 30);
}

TEST_F(GraphicsManagerTest, AnOptionOfAnotherTypeCountsAsUnset)
{
    store->values[Option::GFX_MSAA] = std::string("4");
    store->values[Option::GFX_FXAA] = int32_t { 1 };
    Dpi(400);
    GameObject::Create("Graphics")->AddComponent<GraphicsManager>();
    // The two wrong types would show up differently: accepting the string would give 4 samples and
    // accepting the integer as true would give 0. Only ignoring both leaves the 2 samples of the
    // Medium level.
    EXPECT_EQ(QualitySettings::AntiAliasing(), 2);
}

TEST_F(GraphicsManagerTest, WithoutAStoreNothingIsSetOrSaved)
{
    Basalt::Options::Get().SetValueStore(nullptr);
    Dpi(0);
    auto* go = GameObject::Create("Graphics");
    auto* gfx = go->AddComponent<GraphicsManager>();
    // One of two occasions for saving; the other is the destruction below. Neither may fail
    // without a store or write to the one that was detached.
    gfx->SetRenderQualityLevel(GraphicsQuality::Low);
    EXPECT_EQ(QualitySettings::AntiAliasing(), 2);
    Platform::DestroyImmediate(go);
    // The fixture still holds the detached store, so a late write to it would be seen here.
    EXPECT_TRUE(store->values.empty());
}

TEST_F(GraphicsManagerTest, TheScreenSizeIsSavedOnlyWhenNotFullScreen)
{
    for (const bool full : { false, true }) {
        store->values.clear();
        Platform::Application::SetResolution(1920, 1080, full);
        Platform::DeviceInfo d = Platform::Device::Get();
        // Differs on purpose from the resolution set above: the saved size must be the device's
        // 1280 x 720 and not the requested 1920 x 1080.
        d.screenWidth = 1280, d.screenHeight = 720;
        Platform::Device::Set(d);
        auto* go = GameObject::Create("Graphics");
        go->AddComponent<GraphicsManager>();
        // Destruction triggers the saving and also clears the manager's global instance, which is
        // checked next.
        Platform::DestroyImmediate(go);
        EXPECT_EQ(GraphicsManager::Get(), nullptr);
        if (full) {
            // The store was emptied at the start of the round, so a width found here could not be
            // left over from the windowed round.
            EXPECT_FALSE(store->values.contains(Option::GFX_WIDTH));
        } else {
            EXPECT_EQ(std::get<int32_t>(store->values.at(Option::GFX_WIDTH)), 1280);
            EXPECT_EQ(std::get<int32_t>(store->values.at(Option::GFX_HEIGHT)), 720);
        }
    }
}

TEST_F(GraphicsManagerTest, AnUnknownPresetNameLeavesThePresetAlone)
{
    auto* gfx = GameObject::Create("Graphics")->AddComponent<GraphicsManager>();
    // Counts the recorded changes as well as the level, because setting the same level again would
    // leave the level equal and still add an entry.
    const size_t changes = QualitySettings::Changes().size();
    const int level = QualitySettings::GetQualityLevel();
    Platform::Console::ClearRecent();
    gfx->SetQualityByName("Ultra");
    EXPECT_EQ(QualitySettings::GetQualityLevel(), level);
    EXPECT_EQ(QualitySettings::Changes().size(), changes);
    EXPECT_TRUE(Platform::Console::Recent().empty());
    // Two presets share a name, which tells a search that stops at the first match (index 0) from
    // one that keeps the last (index 2).
    QualitySettings::SetNames({ "Low", "High", "Low" });
    gfx->SetQualityByName("Low");
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2) << "the last index of that name";
}

TEST_F(GraphicsManagerTest, TheFirstFrameLogsTheSystemAndGpuBlocks)
{
    Platform::DeviceInfo d;
    d.screenWidth = 2400, d.screenHeight = 1080, d.dpi = 420;
    d.systemMemoryMB = 5724, d.graphicsMemoryMB = 1024, d.deviceModel = "Phone X";
    d.hostName = "phone-1", d.operatingSystemText = "Android OS 12", d.processorType = "ARM64", d.processorCount = 8;
    d.graphicsDeviceID = 7, d.graphicsDeviceName = "Adreno 650", d.graphicsDeviceVendor = "Qualcomm";
    d.graphicsDeviceVersion = "OpenGL ES 3.2", d.graphicsShaderLevel = 50, d.npotSupport = "Full";
    d.supportedRenderTargetCount = 8, d.supports3DTextures = true, d.supportsComputeShaders = true;
    d.supportsImageEffects = true, d.supportsRenderToCubemap = true, d.supportsShadows = true;
    d.supportsSparseTextures = false, d.supportsHalfRenderTexture = true;
    Platform::Device::Set(d);
    // The values fill the limits in the order in which the GPU lines are expected below, from 23
    // for high precision to 16 for vertex attributes. The test keeps the driver to count how often
    // it is asked.
    auto driver = std::make_shared<Platform::ScriptedGpuDriver>(Platform::GPULimits { 23, 15, 8, 16, 16, 32, 4096, 2048, 8192, 256, 512, 31, 16 });
    Platform::GpuDriver::Install(driver);
    auto* gfx = GameObject::Create("Graphics")->AddComponent<GraphicsManager>();
    // Drops what adding the component logged, so that the comparison sees the lines of the first
    // frame alone.
    Platform::Console::ClearRecent();
    Frame();
    const std::vector<std::string> want {
        "System Info:",
        "SystemInfo - Device Name: phone-1",
        "SystemInfo - Device Model: Phone X",
        "SystemInfo - OS: Android OS 12",
        "SystemInfo - CPU Type: ARM64",
        "SystemInfo - CPU Cores: 8",
        "SystemInfo - System Memory: 5724",
        "SystemInfo - Screen Resolution: 2400x1080",
        "SystemInfo - Screen DPI: 420",
        "SystemInfo - GPU ID: 7",
        "SystemInfo - GPU Name: Adreno 650",
        "SystemInfo - GPU Vendor: Qualcomm",
        "SystemInfo - GPU Memory: 1024",
        "SystemInfo - GPU Shader Level: 50",
        "SystemInfo - GPU NPOT Support: Full",
        "SystemInfo - Graphics API: OpenGL ES 3.2",
        "SystemInfo - Graphics Supported Render Target Count: 8",
        "SystemInfo - Graphics Supports 3D Textures: True",
        "SystemInfo - Graphics Supports Compute Shaders: True",
        "SystemInfo - Graphics Supports Image Effects: True",
        "SystemInfo - Graphics Supports Render To Cubemap: True",
        "SystemInfo - Graphics Supports Shadows: True",
        "SystemInfo - Graphics Supports Sparse Textures: False",
        "SystemInfo - Graphics RenderTextureFormat.ARGBHalf: True",
        "SystemInfo - Graphics Metal Support: False",
        "GPU Limits:",
        "GPU - Fragment High Precision: 23",
        "GPU - Fragment Medium Precision: 15",
        "GPU - Fragment Low Precision: 8",
        "GPU - Fragment Max Texture Units: 16",
        "GPU - Vertex Max Texture Units: 16",
        "GPU - Combined Max Texture Units: 32",
        "GPU - Max Texture Size: 4096",
        "GPU - Max Cube-Map Texture Size: 2048",
        "GPU - Max Renderbuffer Size: 8192",
        "GPU - Fragment Max Uniform Vectors: 256",
        "GPU - Vertex Max Uniform Vectors: 512",
        "GPU - Max Varying Vectors: 31",
        "GPU - Vertex Max Attribs: 16",
    };
    // Compares the complete list, so an extra line, a missing line or a changed order fails too.
    EXPECT_EQ(Lines("System"), want);
    // One query delivers all the limits; they are not fetched line by line.
    EXPECT_EQ(driver->Calls(), 1);
    Platform::GpuDriver::Install(nullptr);
    // The manager was created under the scripted driver and still returns the desktop limits, so
    // it asks the installed driver at the time of the call and keeps no copy.
    EXPECT_EQ(gfx->GetGPULimits(), Platform::DesktopGpuDriver::LIMITS);
    d.graphicsDeviceVersion = "Metal 3";
    // The half-float flag of the device is still set. The line must turn False all the same,
    // because that format also needs render textures at all.
    d.supportsRenderTextures = false;
    Platform::Device::Set(d);
    Platform::Console::ClearRecent();
    gfx->LogSystemInfo();
    const auto lines = Lines("System");
    EXPECT_EQ(lines.back(), "SystemInfo - Graphics Metal Support: True");
    // The half-float line comes just before the Metal line, which closes the system block; no GPU
    // block follows when only the system info is logged.
    EXPECT_EQ(lines[lines.size() - 2], "SystemInfo - Graphics RenderTextureFormat.ARGBHalf: False");
}

TEST_F(GraphicsManagerTest, TheMachinesOwnFactsFillTheDesktopDefaults)
{
    const Platform::DeviceInfo& d = Platform::Device::Get();
    EXPECT_FALSE(d.hostName.empty());
    EXPECT_FALSE(d.processorType.empty());
    // Ties this test to Linux, since the text comes from the machine that runs it.
    EXPECT_TRUE(d.operatingSystemText.starts_with("Linux")) << d.operatingSystemText;
    EXPECT_GT(d.processorCount, 0);
}

TEST_F(GraphicsManagerTest, LowQualityObjectsAreRegisteredOnce)
{
    auto* gfx = GameObject::Create("Graphics")->AddComponent<GraphicsManager>();
    auto* a = GameObject::Create("A");
    gfx->RegisterLowQualityDisableObject(a);
    // A second registration must not add a second entry, or the single removal below would leave
    // the object in the list.
    gfx->RegisterLowQualityDisableObject(a);
    EXPECT_EQ(gfx->LowQualityObjects().size(), 1u);
    gfx->DeregisterLowQualityDisableObject(a);
    // Removing an object that is no longer listed does nothing.
    gfx->DeregisterLowQualityDisableObject(a);
    EXPECT_TRUE(gfx->LowQualityObjects().empty());
    gfx->SetScreenResolution(10, 10, true);
    EXPECT_EQ(Platform::Device::Get().screenWidth, 1920) << "the manager never changes the screen's size";
}

TEST(QualitySettings, PresetsByIndexWithAWarningForOneOutsideTheList)
{
    // The presets and their change list are static and no fixture clears them here, so the test
    // resets them at both ends.
    QualitySettings::ResetForTests();
    Platform::Console::ClearRecent();
    EXPECT_EQ(QualitySettings::Names(), (std::vector<std::string> { "Low", "Medium", "High" }));
    QualitySettings::SetQualityLevel(2, false);
    // One past the end and one before the start: both are refused with a warning and keep level 2,
    // instead of being clamped into the range.
    QualitySettings::SetQualityLevel(3);
    QualitySettings::SetQualityLevel(-1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    // Refused calls leave no entry, so the list holds the one accepted change.
    ASSERT_EQ(QualitySettings::Changes().size(), 1u);
    EXPECT_FALSE(QualitySettings::Changes()[0].applyExpensiveChanges);
    std::vector<std::string> warnings;
    for (const auto& m : Platform::Console::Recent())
        if (m.type == Platform::LogType::Warning)
            warnings.push_back(m.message);
    EXPECT_EQ(warnings, (std::vector<std::string> { "QualitySettings.SetQualityLevel - 3 is not a quality level (0 to 2).",
                            "QualitySettings.SetQualityLevel - -1 is not a quality level (0 to 2)." }));
    QualitySettings::ResetForTests();
}

TEST(GraphicsResolution, OrderEqualityHashAndTheList)
{
    GraphicsResolution::ResetForTests();
    Platform::Application::ResetForTests();
    Platform::DeviceInfo d;
    // Unsorted and with 800 x 600 twice, so that the list has to order the sizes and drop the
    // duplicate.
    d.resolutions = { { 1280, 720 }, { 800, 600 }, { 1280, 600 }, { 800, 600 } };
    Platform::Device::Set(d);
    const GraphicsResolution r(1920, 1080);
    EXPECT_FLOAT_EQ(r.aspectRatio, 1920.0f / 1080);
    // The height, 17 times the width and a constant: 1080 + 32640 + 6647 = 40367.
    EXPECT_EQ(r.GetHashCode(), 1080 + 17 * 1920 + 6647);
    EXPECT_EQ(r.CompareTo(nullptr), 1) << "anything that is not a resolution sorts first";
    const GraphicsResolution same = GraphicsResolution::create(1920, 1080);
    EXPECT_TRUE(r.Equals(same));
    // Equal resolutions must have equal hashes, or a hash container would keep both.
    EXPECT_EQ(Basalt::GraphicsResolutionHash {}(r), Basalt::GraphicsResolutionHash {}(same));
    // Width decides and height breaks ties: 1280 x 720 comes after 800 x 900 despite the smaller
    // height, and after 1280 x 600 because of the larger one.
    const struct {
        GraphicsResolution a, b;
        int order;
    } cases[] = {
        { { 800, 600 }, { 1280, 600 }, -1 },
        { { 1280, 600 }, { 1280, 720 }, -1 },
        { { 1280, 720 }, { 1280, 600 }, 1 },
        { { 1280, 720 }, { 800, 900 }, 1 },
        { { 640, 480 }, { 640, 480 }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.CompareTo(&c.b), c.order) << c.a.x << "x" << c.a.y;
    // Asks for the list on each call, so the same lambda shows it before and after a size is
    // added.
    auto sizes = [] {
        std::vector<std::pair<int, int>> out;
        for (const auto& g : GraphicsResolution::list())
            out.emplace_back(g.x, g.y);
        return out;
    };
    EXPECT_EQ(sizes(), (std::vector<std::pair<int, int>> { { 800, 600 }, { 1280, 600 }, { 1280, 720 } }));
    // A size already in the list is turned down, and the result says so.
    EXPECT_FALSE(GraphicsResolution::add(1280, 720));
    EXPECT_EQ(sizes().size(), 3u);
    // The new size is put in its sorted place between 800 and 1280 wide, not at the end.
    EXPECT_TRUE(GraphicsResolution::add(1024, 768));
    EXPECT_EQ(sizes(), (std::vector<std::pair<int, int>> { { 800, 600 }, { 1024, 768 }, { 1280, 600 }, { 1280, 720 } }));
    // The current size is not one of the listed ones, so it is not picked from the list.
    EXPECT_EQ(GraphicsResolution::current(), GraphicsResolution(1920, 1080));
    // The list is static and now holds sizes made up for this test, which a later test must not
    // find.
    GraphicsResolution::ResetForTests();
    Platform::Application::ResetForTests();
}
