// ModuleLoader with the real sample module: loaded from bytes into this host, its types are the
// host's and its loggers are the host's.
#include "LauncherTestSupport.h"

#include "launcher/IGameManager.h"
#include "platform/GameObject.h"
#include "platform/hotcode/ModuleLoader.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using namespace LauncherTest;

namespace {

// Opened in binary so that no byte is translated on the way in. A path that cannot be opened
// yields an empty string rather than an error, so the caller has to check the size, as SetUp does.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture takes the name the suite reports, which hides the class under test here; that one
// needs its Platform:: prefix. gtest builds a fresh fixture for each test, so the loader starts
// with no module and the image is read anew.
class ModuleLoader : public LauncherFixture {
protected:
    Platform::ModuleLoader loader;
    const std::string image = ReadFile(MORROW_SAMPLE_MODULE);

    void SetUp() override
    {
        LauncherFixture::SetUp();
        ASSERT_GT(image.size(), 4u) << MORROW_SAMPLE_MODULE;
    }

    // Reaches the module's manager by name through the registry, as nothing here links against the
    // module. The property sits on the base type, hence the step through type->base. A missing
    // type, base or property gives null; a property holding a type other than exactly
    // IGameManager* makes any_cast throw.
    Morrow::IGameManager* Manager()
    {
        const Platform::TypeInfo* type = Platform::TypeRegistry::Find("Morrow.GameManager");
        if (!type || !type->base)
            return nullptr;
        auto* property = type->base->FindStaticProperty("Instance");
        return property ? std::any_cast<Morrow::IGameManager*>((*property)()) : nullptr;
    }
};

TEST_F(ModuleLoader, SampleModuleRegistersItsTypesInTheHostRegistry)
{
    Platform::ModuleLoadResult r = loader.LoadModule(ModuleName(), Bytes(image));
    ASSERT_TRUE(r.Ok()) << Platform::HotCodeResultName(r.code) << ": " << r.error;
    EXPECT_TRUE(loader.IsModuleLoaded(ModuleName()));

    const Platform::TypeInfo* manager = Platform::TypeRegistry::Find("Morrow.GameManager");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->module, ModuleName());
    ASSERT_NE(manager->base, nullptr);
    EXPECT_EQ(manager->base->name, "Morrow.GameManagerBase");
    EXPECT_NE(manager->base->FindStaticProperty("Instance"), nullptr);

    // A module component made through the host's registry runs in the host's frame loop.
    const Platform::TypeInfo* spinnerType = Platform::TypeRegistry::Find("Games.Spinner");
    ASSERT_NE(spinnerType, nullptr);
    auto* go = Platform::GameObject::Create("Spun");
    Platform::Component* spinner = go->AddComponent(*spinnerType);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(Platform::TypeRegistry::OfObject(*spinner), spinnerType);
    // One sixteenth is exact in binary floating point, so eight steps make exactly 0.5 s, and 90 *
    // 0.5 = 45.
    Frames(8, 1.0 / 16); // 90 degrees a second for half a second
    EXPECT_NEAR(go->GetTransform().LocalEulerAngles().y, 45, 0.5);

    // The entry point's line went through the host's loggers to the host's console.
    EXPECT_THAT(ConsoleLines("[Simulation] ModuleEntry"),
        ::testing::ElementsAre("[Simulation] ModuleEntry - \"" + ModuleName() + "\" registered its types."));

    // The name is already taken, so even identical bytes are refused instead of registering the
    // types twice.
    EXPECT_EQ(loader.LoadModule(ModuleName(), Bytes(image)).code, Platform::HotCodeResult::ALREADY_LOADED);
    // Spinner's code belongs to the module, so the object is destroyed while the fixture's loader
    // still exists.
    Platform::DestroyImmediate(go);
}

TEST_F(ModuleLoader, ModuleLoggersFollowTheHostsLogSettings)
{
    ASSERT_TRUE(loader.LoadModule(ModuleName(), Bytes(image)).Ok());
    Morrow::IGameManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    manager->CheckLoading();
    EXPECT_EQ(ConsoleLines("[Simulation] GameManager.CheckLoading()").size(), 1u);

    // The host silences Simulation: the module's next line is dropped.
    temp.Write("persistent/log.config", "[Launcher]\nConsolePrinting = on\n");
    Basalt::Log::Load();
    // Without this the line from the first CheckLoading would still be listed and the emptiness
    // check would fail.
    Platform::Console::ClearRecent();
    manager->CheckLoading();
    EXPECT_TRUE(ConsoleLines("[Simulation]").empty());

    temp.Write("persistent/log.config", "[Simulation]\nConsolePrinting = on\nMinLevel = warning\n");
    Basalt::Log::Load();
    // The line has to pass a minimum of warning, so the level reaches the module's loggers as well
    // as the on/off switch.
    manager->OnLowMemory();
    EXPECT_EQ(ConsoleLines("[Simulation] GameManager.OnLowMemory()").size(), 1u);
}

TEST_F(ModuleLoader, UnloadRemovesTheModulesTypes)
{
    ASSERT_TRUE(loader.LoadModule(ModuleName(), Bytes(image)).Ok());
    ASSERT_NE(Platform::TypeRegistry::Find("Games.Spinner"), nullptr);
    EXPECT_TRUE(loader.Unload(ModuleName()));
    EXPECT_FALSE(loader.IsModuleLoaded(ModuleName()));
    EXPECT_EQ(Platform::TypeRegistry::Find("Games.Spinner"), nullptr);
    EXPECT_EQ(Platform::TypeRegistry::Find("Morrow.GameManager"), nullptr);
    // And it can be loaded again.
    EXPECT_TRUE(loader.LoadModule(ModuleName(), Bytes(image)).Ok());
    EXPECT_NE(Platform::TypeRegistry::Find("Games.Spinner"), nullptr);
}

} // namespace
