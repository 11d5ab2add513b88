// ModuleLoader and ScriptedHotCodeRuntime: metadata images and the checks made before any
// module code runs (loading real modules is in the integration tests).
#include "platform/TypeRegistry.h"
#include "platform/hotcode/ModuleAbi.h"
#include "platform/hotcode/ModuleLoader.h"
#include "platform/hotcode/ScriptedHotCodeRuntime.h"

#include <gtest/gtest.h>

#include <string>

using Platform::HomologousImageMode;
using Platform::HotCodeResult;

namespace {

std::span<const uint8_t> Bytes(const std::string& s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

TEST(ModuleLoader, MetadataImagesAreCheckedAndRecordedOncePerModule)
{
    struct Case {
        const char* what;
        std::string image;
        HomologousImageMode mode;
        HotCodeResult expected;
    };
    const std::vector<Case> cases = {
        { "a super-set image", "MORROW-METADATA 1 Basalt.Framework\n\x01\x02payload", HomologousImageMode::SuperSet, HotCodeResult::OK },
        { "a consistent image, empty payload", "MORROW-METADATA 1 Platform.Core\n", HomologousImageMode::Consistent, HotCodeResult::OK },
        { "the same module again", "MORROW-METADATA 1 Basalt.Framework\nother", HomologousImageMode::Consistent, HotCodeResult::ALREADY_LOADED },
        { "no bytes", "", HomologousImageMode::SuperSet, HotCodeResult::EMPTY_IMAGE },
        { "no magic", "MORROW-METADATA 2 X\n", HomologousImageMode::SuperSet, HotCodeResult::BAD_IMAGE_HEADER },
        { "an unterminated header", "MORROW-METADATA 1 X", HomologousImageMode::SuperSet, HotCodeResult::BAD_IMAGE_HEADER },
        { "an empty module name", "MORROW-METADATA 1 \npayload", HomologousImageMode::SuperSet, HotCodeResult::BAD_IMAGE_HEADER },
        { "a control character in the name", "MORROW-METADATA 1 A\tB\n", HomologousImageMode::SuperSet, HotCodeResult::BAD_IMAGE_HEADER },
        { "an unknown mode", "MORROW-METADATA 1 Y\n", static_cast<HomologousImageMode>(7), HotCodeResult::UNSUPPORTED_MODE },
    };
    Platform::ModuleLoader loader;
    for (const Case& c : cases)
        EXPECT_EQ(loader.LoadMetadataForAOTAssembly(Bytes(c.image), c.mode), c.expected) << c.what;
    EXPECT_EQ(loader.MetadataMode("Basalt.Framework"), HomologousImageMode::SuperSet);
    EXPECT_EQ(loader.MetadataMode("Platform.Core"), HomologousImageMode::Consistent);
    EXPECT_FALSE(loader.HasMetadata("X"));
    EXPECT_FALSE(loader.HasMetadata("Y"));
}

TEST(ModuleLoader, RefusesImagesThatAreNoLoadableLibrary)
{
    struct Case {
        const char* what;
        std::string name;
        std::string image;
        HotCodeResult expected;
    };
    const std::vector<Case> cases = {
        { "no bytes", "M", "", HotCodeResult::EMPTY_IMAGE },
        { "text", "M", "MORROW-METADATA 1 M\n", HotCodeResult::BAD_IMAGE_HEADER },
        { "three bytes", "M", "\x7f" "EL", HotCodeResult::BAD_IMAGE_HEADER },
        { "no name", "", "\x7f" "ELF", HotCodeResult::BAD_IMAGE_HEADER },
        { "a damaged library", "M", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(200, '\0'), HotCodeResult::MODULE_OPEN_FAILED },
    };
    Platform::ModuleLoader loader;
    for (const Case& c : cases) {
        Platform::ModuleLoadResult r = loader.LoadModule(c.name, Bytes(c.image));
        EXPECT_EQ(r.code, c.expected) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    EXPECT_FALSE(loader.IsModuleLoaded("M"));
    EXPECT_FALSE(loader.Unload("M"));
}

struct ScriptedType {};
struct HostType {};

TEST(ScriptedHotCodeRuntime, RegistersUnderTheModuleNameAndUndoesAFailedEntry)
{
    Platform::ScriptedHotCodeRuntime runtime;
    std::string registeredAs;
    runtime.AddModule("Good", [&] {
        registeredAs = Platform::TypeRegistry::Register<ScriptedType>("Scripted.Type").Info().module;
        return MORROW_MODULE_OK;
    });
    runtime.AddModule("Bad", [] {
        Platform::TypeRegistry::Register<ScriptedType>("Scripted.Half");
        return MORROW_MODULE_FAILED;
    });

    EXPECT_TRUE(runtime.LoadModule("Good", Bytes("image")).Ok());
    EXPECT_EQ(registeredAs, "Good");
    EXPECT_TRUE(runtime.IsModuleLoaded("Good"));
    EXPECT_EQ(runtime.LoadModule("Good", Bytes("image")).code, HotCodeResult::ALREADY_LOADED);
    EXPECT_EQ(runtime.LoadModule("Bad", Bytes("image")).code, HotCodeResult::ENTRY_POINT_FAILED);
    EXPECT_EQ(Platform::TypeRegistry::Find("Scripted.Half"), nullptr);
    EXPECT_EQ(runtime.LoadModule("Missing", Bytes("image")).code, HotCodeResult::MODULE_OPEN_FAILED);
    ASSERT_EQ(runtime.LoadModuleCalls().size(), 4u);
    // Types registered afterwards belong to the host again.
    EXPECT_EQ(Platform::TypeRegistry::Register<HostType>("Scripted.Host").Info().module, "");
    Platform::TypeRegistry::UnregisterModule("Good");
    EXPECT_EQ(Platform::TypeRegistry::Find("Scripted.Type"), nullptr);
}

} // namespace
