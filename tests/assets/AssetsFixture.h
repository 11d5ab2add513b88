/*
 * Builds bundles from small in-memory descriptions, opens them through the real loader and steps
 * the engine frame by frame so tests can look at the result. A test calls Build first and
 * StartLoader second, because the manifest must be on disk when the loader is created. Frame moves
 * simulated time, while FramesUntil also lets real time pass for the worker threads. Count, IsOpen
 * and the two Logged helpers read process-wide tables, not members, so SetUp and TearDown have to
 * bring those tables back to a known state around a test.
 */
#pragma once
// A test of the asset pipeline: bundles built at test time into the streaming-assets folder of a
// temporary directory, a manual-clock engine, the framework loggers echoed to the console (so a
// test can look for their texts), and every process-wide table reset afterwards.
#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/SceneMgr.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/BundleBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace AssetTests {

// Concatenation without `"literal" + std::string&&`, which GCC 12 at -O3 misreads as an overflow.
inline std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

inline Platform::BundleAssetSource Text(std::string name, std::string text)
{
    return { std::move(name), "TextAsset", std::move(text) };
}

// The name goes into the JSON unescaped, so it must contain no quotes or backslashes. "PanelRoot"
// gives a template with that name and one object, id 1, of the same name.
inline std::string TemplateJson(const std::string& rootName)
{
    return R"({"name": ")" + rootName + R"(", "objects": [{"id": 1, "name": ")" + rootName + R"("}]})";
}

inline Platform::BundleAssetSource Template(std::string name, std::string type = "ObjectTemplate")
{
    // Built before the return statement, since name is moved from there and would no longer be
    // readable.
    std::string json = TemplateJson(name + "Root");
    return { std::move(name), std::move(type), std::move(json) };
}

inline Platform::BundleSource Bundle(std::string name, std::vector<Platform::BundleAssetSource> assets,
                                     std::vector<std::string> dependencies = {}, std::string variant = {})
{
    Platform::BundleSource b;
    b.name = std::move(name);
    b.variant = std::move(variant);
    b.dependencies = std::move(dependencies);
    b.assets = std::move(assets);
    return b;
}

// common.bundle <- shared.bundle <- ui.bundle; level.bundle <- common.bundle.
inline std::vector<Platform::BundleSource> StandardBundles()
{
    // ui.bundle names just its direct dependency; common.bundle reaches it through shared.bundle,
    // which gives tests a chain of two steps.
    return {
        Bundle("common.bundle", { Text("c1", "common one"), Text("c2", "common two") }),
        Bundle("shared.bundle", { Text("s1", "shared one") }, { "common.bundle" }),
        Bundle("ui.bundle", { Template("Panel"), Text("Icon", "icon"), Text("Label", "label") }, { "shared.bundle" }),
        Bundle("level.bundle", { Template("Arena", "Scene"), Text("Notes", "notes") }, { "common.bundle" }),
    };
}

class AssetsFixture : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    // Declared before the engine, which keeps its address, so that it is also destroyed after it.
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    // Null until StartLoader runs.
    Platform::GameObject* main = nullptr;

    void SetUp() override
    {
        Platform::Application::ResetForTests();
        Platform::Application::SetStreamingAssetsPath(dir / "streaming");
        // Set before EnableLogs, whose configuration file lies in this folder.
        Platform::Application::SetPersistentDataPath(dir / "persistent");
        EnableLogs(true);
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
    }

    void TearDown() override
    {
        // The engine goes while the tables below are still filled, so whatever its destruction
        // touches is still there.
        engine.reset();
        Basalt::AssetLoader::ResetForTests(); // hooks first: they may refer to the test's locals
        Basalt::AssetLoader::Clearup();
        Basalt::AssetBundleManager::ResetForTests();
        Basalt::AssetCache::ResetForTests();
        Basalt::SceneMgr::ResetForTests();
        Platform::AssetBundle::ResetForTests();
        Basalt::Log::ResetFilesForTests();
        Platform::Application::ResetForTests();
        // Loaded again once the paths are reset, so that the next test does not inherit this one's
        // log settings.
        Basalt::Log::Load();
    }

    // The loggers of the pipeline print on the console from Debug on (or not at all).
    void EnableLogs(bool on)
    {
        // With on false the text stays empty and is still written, which replaces the file from an
        // earlier call.
        std::string config;
        if (on)
            for (const char* name : { "Asset", "MissingAssets", "Scene", "Reset", "System" })
                config += std::string("[") + name + "]\nConsolePrinting = on\nMinLevel = debug\n";
        dir.Write("persistent/log.config", config);
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        // Logged counts what the console remembers, so counting starts from zero here.
        Platform::Console::ClearRecent();
    }

    std::string PlatformFolder() const { return dir / ("streaming/" + Basalt::FileUtils::PlatformName()); }
    std::string BundlePath(const std::string& bundle) const { return PlatformFolder() + "/" + bundle; }

    void Build(std::vector<Platform::BundleSource> bundles)
    {
        Platform::BundleBuildDesc desc;
        desc.platform = Basalt::FileUtils::PlatformName();
        desc.compressionLevel = 1;
        desc.bundles = std::move(bundles);
        Platform::BundleBuildReport report;
        // A failed ASSERT returns from this function, which must therefore be void; the calling
        // test goes on after it.
        ASSERT_EQ(Platform::BundleBuilder::Build(desc, PlatformFolder(), &report), Platform::BundleResult::Ok) << report.error;
    }

    // The launcher's order: the entry object gets the asset loader, which reads the manifest.
    Basalt::AssetLoader* StartLoader()
    {
        main = Platform::GameObject::Create("Main");
        main->MarkSurviveSceneLoad();
        return main->AddComponent<Basalt::AssetLoader>();
    }

    // The clock moves before the step, so the step already sees the new time. The default is about
    // one frame at 60 per second.
    void Frame(double dt = 0.016)
    {
        clock.Advance(dt);
        engine->Step();
    }

    // Frames until pred holds; the bundle workers run on their own threads, so real time passes too.
    template <class Pred>
    bool FramesUntil(Pred pred, double realSeconds = 10)
    {
        // The limit is measured in real time; the manual clock moves with the frames and says
        // nothing about how long the workers have had.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        // Tested before the first frame, so a condition that already holds costs no frame.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            Frame();
            // Gives the workers a chance to run. At 200 microseconds a round there are at most
            // 5000 frames a real second, or 80 simulated seconds.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    bool FramesUntilIdle() { return FramesUntil([] { return Basalt::AssetBundleManager::loadingOperations().empty(); }); }

    // Zero means either no record or a record without references; the two cannot be told apart
    // here.
    static int32_t Count(const std::string& bundle)
    {
        auto record = Basalt::AssetBundleManager::FindRecord(bundle);
        return record ? record->referencedCount() : 0;
    }
    // Asks the platform and not the manager's records, so the two views can be checked against one
    // another.
    static bool IsOpen(const std::string& bundle) { return Platform::AssetBundle::FindLoaded(bundle) != nullptr; }

    // Console lines of a logger: "[Asset] text".
    static int Logged(const std::string& logger, const std::string& text)
    {
        // The whole message has to match. Use LoggedStartingWith for lines that end in a varying
        // part, such as a duration.
        const std::string line = "[" + logger + "] " + text;
        const auto recent = Platform::Console::Recent();
        return static_cast<int>(std::count_if(recent.begin(), recent.end(), [&](const Platform::LogMessage& m) { return m.message == line; }));
    }
    static int LoggedStartingWith(const std::string& logger, const std::string& prefix)
    {
        const std::string start = "[" + logger + "] " + prefix;
        const auto recent = Platform::Console::Recent();
        return static_cast<int>(
            std::count_if(recent.begin(), recent.end(), [&](const Platform::LogMessage& m) { return m.message.starts_with(start); }));
    }
};

} // namespace AssetTests
