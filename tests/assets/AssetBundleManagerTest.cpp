/*
 * Drives the static asset bundle manager, and a recorder of bundle use, against bundle files built
 * for each test. A manager test opens bundles synchronously or asynchronously, lets frames pass
 * until loading is idle, then compares reference counts, open bundles, stored errors and log lines
 * with exact values. The manifest supplies dependencies and variants, so bundles have to be built
 * before Initialize reads it. Manager records, loader hooks and the current loading asset are
 * static state, which later calls in the same test see. The recorder tests feed events to a
 * component and read the CSV text that destroying it writes.
 */
#include "AssetsFixture.h"

#include "framework/assets/AssetBundleRecorder.h"
#include "framework/assets/AssetLoaderInstance.h"
#include "framework/assets/ModuleZone.h"
#include "framework/core/EnumUtils.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using namespace AssetTests;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Fixture for tests that need an initialized manager whose operations advance with the frames. The
// variant tests use the plain AssetsFixture instead, because they build their own bundles first
// and initialize by hand.
class AssetBundleManager : public AssetsFixture {
protected:
    void SetUp() override
    {
        AssetsFixture::SetUp();
        // The bundle files and manifest must exist before StartLoader, since initialization reads
        // the manifest.
        Build(StandardBundles());
        StartLoader(); // initializes the manager and pumps its operations every frame
        // Startup writes log lines too. Dropping them lets the tests expect exact counts from
        // their own calls alone.
        Platform::Console::ClearRecent();
    }
};

} // namespace

TEST_F(AssetBundleManager, InitializeReadsTheManifestAndClosesItsBundle)
{
    ASSERT_NE(Basalt::AssetBundleManager::manifest(), nullptr);
    EXPECT_TRUE(Basalt::AssetBundleManager::IsInitialize());
    // The manifest lives in a bundle named after the platform. It is closed once read, so it
    // neither stays open in the engine nor shows up among the loaded names.
    EXPECT_FALSE(IsOpen(Basalt::FileUtils::PlatformName() + ".bundle"));
    EXPECT_TRUE(Basalt::AssetBundleManager::LoadedBundleNames().empty());
    EXPECT_THAT(Basalt::AssetBundleManager::GetAllDependenciesBundles("ui.bundle"), ElementsAre("shared.bundle", "common.bundle"));
    EXPECT_TRUE(Basalt::AssetBundleManager::HasAssetBundle("ui.bundle"));
    EXPECT_FALSE(Basalt::AssetBundleManager::HasAssetBundle("nope.bundle"));
}

// Traces the counts through a full life. The first open gives ui, shared and common one reference
// each; the second raises only ui to 2. The first unload brings ui to 1 and closes nothing, and
// the second brings it to 0, which also gives back the dependencies.
TEST_F(AssetBundleManager, SynchronousOpenTakesOneReferenceOnTheBundleAndEachDependency)
{
    Platform::AssetBundle* ui = Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(Count("ui.bundle"), 1);
    EXPECT_EQ(Count("shared.bundle"), 1);
    // shared.bundle depends on common.bundle as well, yet common stays at 1: dependencies are
    // taken from the flat list of the requested bundle, without following their own lists again.
    EXPECT_EQ(Count("common.bundle"), 1);
    EXPECT_THAT(*Basalt::AssetBundleManager::DependencyRecord("ui.bundle"), ElementsAre("shared.bundle", "common.bundle"));
    EXPECT_EQ(Logged("Asset", "LoadAssetBundle:ui.bundle"), 1);
    EXPECT_EQ(Logged("Asset", "LoadAssetBundleInternal ui.bundle--False--" + BundlePath("ui.bundle")), 1);
    EXPECT_EQ(Logged("Asset", "LoadAssetBundle - ui.bundle"), 1);

    // A second open of the same bundle: one more reference, no more on the dependencies.
    EXPECT_EQ(Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true), ui);
    EXPECT_EQ(Count("ui.bundle"), 2);
    EXPECT_EQ(Count("shared.bundle"), 1);

    // ui drops from 2 to 1, so the dependencies must stay open: their single reference belongs to
    // ui being open, not to one particular open call.
    Basalt::AssetBundleManager::UnloadAssetBundle("ui.bundle");
    EXPECT_TRUE(IsOpen("ui.bundle"));
    EXPECT_TRUE(IsOpen("common.bundle"));
    Basalt::AssetBundleManager::UnloadAssetBundle("ui.bundle");
    EXPECT_FALSE(IsOpen("ui.bundle"));
    EXPECT_FALSE(IsOpen("shared.bundle"));
    EXPECT_FALSE(IsOpen("common.bundle"));
    EXPECT_FALSE(Basalt::AssetBundleManager::DependencyRecord("ui.bundle"));
    EXPECT_TRUE(Basalt::AssetBundleManager::LoadedBundleNames().empty());
    EXPECT_EQ(Logged("Asset", "ui.bundle has been unloaded successfully"), 1);
    EXPECT_EQ(Logged("Asset", "common.bundle has been unloaded successfully"), 1);
}

// The second request joins the running load instead of starting another. Both requests still
// count, so the finished bundle has two references and needs two unloads.
TEST_F(AssetBundleManager, TwoAsynchronousLoadsInOneFrameStartOneOperation)
{
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    EXPECT_EQ(Basalt::AssetBundleManager::loadingOperations().size(), 1u);
    // This counts bundles being loaded, not requests: two requests for one name give 1.
    EXPECT_EQ(Basalt::AssetBundleManager::LoadingAssetBundlesCount(), 1);
    EXPECT_TRUE(Basalt::AssetBundleManager::IsLoadingAssetBundle("common.bundle"));
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_FALSE(Basalt::AssetBundleManager::HasLoadingAssetBundles());
    EXPECT_TRUE(IsOpen("common.bundle"));
    EXPECT_EQ(Count("common.bundle"), 2);
    EXPECT_GT(Basalt::AssetBundleManager::FindRecord("common.bundle")->LoadedTime, 0.0f);
    EXPECT_EQ(LoggedStartingWith("Asset", "Profile AssetBundle Load common.bundle: "), 1);
}

// For a bundle that is already open the asynchronous call acts at once: ui goes from 1 to 2, no
// operation is queued, and the dependencies keep their single reference.
TEST_F(AssetBundleManager, AsynchronousLoadOfAnOpenBundleTakesNoDependencyReferences)
{
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true), nullptr);
    Basalt::AssetBundleManager::LoadAssetBundleAsync("ui.bundle");
    EXPECT_TRUE(Basalt::AssetBundleManager::loadingOperations().empty());
    EXPECT_EQ(Count("ui.bundle"), 2);
    EXPECT_EQ(Count("shared.bundle"), 1);
    EXPECT_EQ(Count("common.bundle"), 1);
}

TEST_F(AssetBundleManager, AsynchronousLoadOpensTheDependenciesToo)
{
    Basalt::AssetBundleManager::LoadAssetBundleAsync("ui.bundle");
    // The requested bundle and its two dependencies each count as a load of their own.
    EXPECT_EQ(Basalt::AssetBundleManager::LoadingAssetBundlesCount(), 3);
    // Each name is preceded by a bar, so the text starts with one. The requested bundle comes
    // first, then its dependencies in manifest order.
    EXPECT_EQ(Basalt::AssetBundleManager::GetAllLoadingAssetBundleName(), "|ui.bundle|shared.bundle|common.bundle");
    ASSERT_TRUE(FramesUntilIdle());
    std::optional<std::string> error;
    auto record = Basalt::AssetBundleManager::GetLoadedAssetBundle("ui.bundle", error);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(error);
    EXPECT_TRUE(Basalt::AssetBundleManager::HasAsset("ui.bundle", "Panel"));
    EXPECT_FALSE(Basalt::AssetBundleManager::HasAsset("ui.bundle", "Nope"));
}

// Unloading before a load has finished must lower what the load will hand over. common is asked
// for twice and given back once, leaving 1; level adds 1 as its dependent, making 2; level's load
// then ends without a holder and returns that one, leaving 1.
TEST_F(AssetBundleManager, ReferencesGivenBackWhileLoadingCountOnTheLoad)
{
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    Basalt::AssetBundleManager::UnloadAssetBundle("common.bundle"); // still loading
    // level.bundle depends on common.bundle, so this request also joins the common load that is
    // still running.
    Basalt::AssetBundleManager::LoadAssetBundleAsync("level.bundle");
    Basalt::AssetBundleManager::UnloadAssetBundle("level.bundle");  // its only reference, while loading
    ASSERT_TRUE(FramesUntilIdle());
    // The caller's one left; level.bundle gave back its dependency reference as it was unloaded.
    EXPECT_EQ(Count("common.bundle"), 1);
    EXPECT_FALSE(IsOpen("level.bundle")); // closed as its load ended
    EXPECT_FALSE(Basalt::AssetBundleManager::FindRecord("level.bundle"));
    EXPECT_FALSE(Basalt::AssetBundleManager::DependencyRecord("level.bundle"));
    Basalt::AssetBundleManager::UnloadAssetBundle("common.bundle");
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// A bundle's own dependency record has to be released when the bundle really closes, even if that
// happens because another bundle let go of it. Otherwise common.bundle would keep one reference
// that nobody could return.
TEST_F(AssetBundleManager, ADependencyClosedThroughAnotherBundleGivesBackItsOwnRecord)
{
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true), nullptr);
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("shared.bundle", true), nullptr); // its own record: common
    // One reference comes from ui's record and one from shared's own record.
    EXPECT_EQ(Count("common.bundle"), 2);
    // shared drops from 2 to 1 and stays open for ui, so its record for common stays in force as
    // well.
    Basalt::AssetBundleManager::UnloadAssetBundle("shared.bundle");
    EXPECT_EQ(Count("shared.bundle"), 1);
    Basalt::AssetBundleManager::UnloadAssetBundle("ui.bundle"); // closes shared.bundle, whose record goes too
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_FALSE(Basalt::AssetBundleManager::DependencyRecord("shared.bundle"));
}

// A failed open with dependencies still leaves those dependencies open and recorded. The caller
// therefore has to unload the failed name too, and that unload must work without a loaded bundle
// behind it.
TEST_F(AssetBundleManager, UnloadingANeverOpenedBundleReleasesItsDependencyRecord)
{
    // Only the file goes. The manifest still lists ui.bundle, so its dependencies are found and
    // opened although the bundle itself cannot be.
    std::filesystem::remove(BundlePath("ui.bundle"));
    EXPECT_EQ(Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true), nullptr);
    EXPECT_EQ(Basalt::AssetBundleManager::LoadingError("ui.bundle"), "ui.bundle is not a valid asset bundle.");
    EXPECT_TRUE(IsOpen("shared.bundle"));
    EXPECT_TRUE(IsOpen("common.bundle"));
    ASSERT_TRUE(Basalt::AssetBundleManager::DependencyRecord("ui.bundle"));

    Basalt::AssetBundleManager::UnloadAssetBundle("ui.bundle");
    EXPECT_FALSE(Basalt::AssetBundleManager::DependencyRecord("ui.bundle"));
    EXPECT_FALSE(IsOpen("shared.bundle"));
    EXPECT_FALSE(IsOpen("common.bundle"));
    EXPECT_TRUE(Basalt::AssetBundleManager::LoadedBundleNames().empty());
}

// A failed load leaves its error behind for later queries, and the next request for the same name
// clears it as it starts, not when it ends.
TEST_F(AssetBundleManager, FailedAsynchronousLoadKeepsItsErrorUntilANewLoadStarts)
{
    Basalt::AssetBundleManager::LoadAssetBundleAsync("missing.bundle");
    ASSERT_TRUE(FramesUntilIdle());
    // The asynchronous path puts its own prefix before the message that a synchronous open stores
    // bare.
    const std::string expected = "Failed downloading bundle missing.bundle: missing.bundle is not a valid asset bundle.";
    EXPECT_EQ(Basalt::AssetBundleManager::LoadingError("missing.bundle"), expected);
    EXPECT_EQ(Logged("Asset", "missing.bundle is not a valid asset bundle."), 1); // the operation's own error line
    std::optional<std::string> error;
    EXPECT_EQ(Basalt::AssetBundleManager::GetLoadedAssetBundle("missing.bundle", error), nullptr);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(Logged("Asset", "GetLoadedAssetBundle missing.bundle error:" + expected), 1);

    Basalt::AssetBundleManager::LoadAssetBundleAsync("missing.bundle");
    // Checked before any frame passes, so it is the start of the new load that removed the old
    // error.
    EXPECT_FALSE(Basalt::AssetBundleManager::LoadingError("missing.bundle"));
}

// A bundle that is open itself is still withheld while a dependency is loading, so callers do not
// use it with its dependencies incomplete.
TEST_F(AssetBundleManager, ADependencyStillLoadingKeepsTheRecordBack)
{
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    // The synchronous open of shared.bundle cannot open common.bundle meanwhile: it joins its load.
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("shared.bundle", true), nullptr);
    // The line is logged again on each query, so after the nth call the expected count is n.
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(Basalt::AssetBundleManager::GetLoadedAssetBundle("shared.bundle"), nullptr);
        EXPECT_EQ(Logged("Asset", "GetLoadedAssetBundle shared.bundle dependencies bundlenull:common.bundle"), call);
    }
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_NE(Basalt::AssetBundleManager::GetLoadedAssetBundle("shared.bundle"), nullptr);
    // The joined load holds the dependency's reference for shared.bundle: releasing both
    // closes everything.
    EXPECT_EQ(Count("common.bundle"), 2);
    // shared closes and takes common from 2 to 1; the next call returns the reference of the first
    // asynchronous request.
    Basalt::AssetBundleManager::UnloadAssetBundle("shared.bundle");
    Basalt::AssetBundleManager::UnloadAssetBundle("common.bundle");
    EXPECT_TRUE(Basalt::AssetBundleManager::LoadedBundleNames().empty());
}

// The refused call returns null and takes no reference: after loading, the count is 1 from the
// asynchronous request alone. The caller must not unload for the refused open.
TEST_F(AssetBundleManager, SynchronousOpenIsRefusedWhileTheBundleLoadsAsynchronously)
{
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    EXPECT_EQ(Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false), nullptr);
    EXPECT_EQ(Logged("Asset", "LoadedAssetBundle Failed! - common.bundle is loading async."), 1);
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_EQ(Count("common.bundle"), 1);
}

// A stored error does not block another attempt, and storing it a second time under the same name
// must work. Neither attempt leaves a record or an open bundle.
TEST_F(AssetBundleManager, SecondSynchronousOpenOfAMissingBundleReplacesTheError)
{
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Basalt::AssetBundleManager::LoadAssetBundle("missing.bundle", false), nullptr);
        EXPECT_EQ(Basalt::AssetBundleManager::LoadingError("missing.bundle"), "missing.bundle is not a valid asset bundle.");
    }
    EXPECT_TRUE(Basalt::AssetBundleManager::LoadedBundleNames().empty());
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleManager, ASuccessfulOpenClearsARecordedError)
{
    // Moving the file away makes the first open fail; moving it back under its old name lets the
    // same request succeed.
    std::filesystem::rename(BundlePath("common.bundle"), BundlePath("common.saved"));
    Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false);
    ASSERT_TRUE(Basalt::AssetBundleManager::LoadingError("common.bundle"));
    std::filesystem::rename(BundlePath("common.saved"), BundlePath("common.bundle"));
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false), nullptr);
    EXPECT_FALSE(Basalt::AssetBundleManager::LoadingError("common.bundle"));
}

TEST_F(AssetBundleManager, LoadingNamesText)
{
    EXPECT_EQ(Basalt::AssetBundleManager::GetAllLoadingAssetBundleName(), "");
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    EXPECT_EQ(Basalt::AssetBundleManager::GetAllLoadingAssetBundleName(), "|common.bundle");
}

// The outcome of the check is read from the log. The four situations covered are a bundle never
// opened, one with a stored error, one whose dependency is closed, and one still loading.
TEST_F(AssetBundleManager, CheckCachedBundleReportsWithoutAnswering)
{
    Basalt::AssetBundleManager::CheckCachedBundle("ui.bundle");
    EXPECT_EQ(Logged("Asset", "GetLoadedAssetBundle assetBundleName:ui.bundle cacheNull"), 1);
    Basalt::AssetBundleManager::LoadAssetBundle("missing.bundle", false);
    Basalt::AssetBundleManager::CheckCachedBundle("missing.bundle");
    EXPECT_EQ(Logged("Asset", "GetLoadedAssetBundle assetBundleName:missing.bundle error:missing.bundle is not a valid asset bundle."), 1);
    Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true);
    // ui held the only reference on shared, so this extra unload takes it from 1 to 0 and closes
    // it while ui stays open.
    Basalt::AssetBundleManager::UnloadAssetBundle("shared.bundle"); // the dependency closes under ui.bundle
    Basalt::AssetBundleManager::CheckCachedBundle("ui.bundle");
    EXPECT_EQ(Logged("Asset", "GetLoadedAssetBundle assetBundleName:ui.bundle dependencies bundlenull:shared.bundle"), 1);
    Basalt::AssetBundleManager::LoadAssetBundleAsync("level.bundle");
    Basalt::AssetBundleManager::CheckCachedBundle("level.bundle");
    EXPECT_EQ(Logged("Asset", "LoadedAssetBundle Failed! - level.bundle is loading async."), 1);
}

namespace {

// One row of the variant table: what the manifest lists, which variants are active, and what a
// requested name should turn into.
struct VariantCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> listed;   // variant bundles of base "ui", in manifest order
    // In order of preference. No value means that variants were not set at all, which differs from
    // a list without a match.
    std::optional<std::vector<std::string>> active;
    std::string asked;
    std::string expected;
    // True when no active variant matches and the first listed one is taken instead, which logs a
    // warning.
    bool warns;
};

class AssetBundleManagerVariants : public AssetsFixture, public ::testing::WithParamInterface<VariantCase> {};

} // namespace

TEST_P(AssetBundleManagerVariants, RemapsToTheBestActiveVariant)
{
    const VariantCase& c = GetParam();
    // plain.bundle has no variant, so it can serve as a name that must pass through unchanged.
    std::vector<Platform::BundleSource> bundles { Bundle("plain.bundle", { Text("t", "t") }) };
    // The variant becomes the ending of the bundle name: base "ui" with "hd" is asked for as
    // "ui.hd".
    for (const std::string& v : c.listed)
        bundles.push_back(Bundle("ui", { Text("t", v) }, {}, v));
    Build(bundles);
    Basalt::AssetBundleManager::Initialize();
    Basalt::AssetBundleManager::SetActiveVariants(c.active);
    Platform::Console::ClearRecent();
    EXPECT_EQ(Basalt::AssetBundleManager::RemapVariantName(c.asked), c.expected);
    // A count of 0 matters as much as 1 here: a remap that finds a match, or leaves the name
    // alone, must not warn.
    EXPECT_EQ(Logged("Asset", "Ambigious asset bundle variant chosen because there was no matching active variant: " + c.expected), c.warns ? 1 : 0);
}

// With sd and hd listed and hd, sd active, asking for ui.sd gives ui.hd: hd is first in the active
// list, and neither manifest order nor the requested variant counts. With ld and sd listed and
// only hd active, nothing matches, so ui.ld is taken as first listed. ui.xd is not in the manifest
// and stays as it is. In the last row ui.sd is also the first listed, so only the missing warning
// shows that no fallback took place.
INSTANTIATE_TEST_SUITE_P(
    AssetBundleManager, AssetBundleManagerVariants,
    ::testing::Values(VariantCase { "FirstActiveVariantWins", { "sd", "hd" }, std::vector<std::string> { "hd", "sd" }, "ui.sd", "ui.hd", false },
                      VariantCase { "NoActiveVariantTakesTheFirstListed", { "ld", "sd" }, std::vector<std::string> { "hd" }, "ui.sd", "ui.ld", true },
                      VariantCase { "NotAVariantBundle", { "sd", "hd" }, std::vector<std::string> { "hd" }, "plain.bundle", "plain.bundle", false },
                      VariantCase { "UnknownName", { "sd", "hd" }, std::vector<std::string> { "hd" }, "ui.xd", "ui.xd", false },
                      VariantCase { "NoActiveVariants", { "sd", "hd" }, std::nullopt, "ui.sd", "ui.sd", false }),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

TEST_F(AssetBundleManager, DependenciesAreRemappedToTheirVariant)
{
    // Replaces the standard bundles, so Initialize has to run again to read the new manifest.
    // hud.bundle names ui.sd as its dependency.
    Build({ Bundle("ui", { Text("t", "sd") }, {}, "sd"), Bundle("ui", { Text("t", "hd") }, {}, "hd"),
            Bundle("hud.bundle", { Text("h", "h") }, { "ui.sd" }) });
    Basalt::AssetBundleManager::Initialize();
    Basalt::AssetBundleManager::SetActiveVariants(std::vector<std::string> { "hd" });
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("hud.bundle", true), nullptr);
    // The record keeps the remapped name, the bundle that was really opened, not the name in the
    // manifest.
    EXPECT_THAT(*Basalt::AssetBundleManager::DependencyRecord("hud.bundle"), ElementsAre("ui.hd"));
    EXPECT_TRUE(IsOpen("ui.hd"));
    EXPECT_FALSE(IsOpen("ui.sd"));
}

TEST_F(AssetBundleManager, WithoutAManifestNothingDependsOnAnything)
{
    // Takes away the manifest that SetUp had loaded, which puts the manager back to its state
    // before Initialize.
    Basalt::AssetBundleManager::ResetForTests();
    Platform::Console::ClearRecent();
    // The bundle itself still opens; without a manifest its dependencies are unknown, so they stay
    // closed and an error is logged.
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true), nullptr); // before Initialize
    const auto recent = Platform::Console::Recent();
    // Compares the type as well as the text, so the same words logged as a warning would not pass.
    EXPECT_TRUE(std::any_of(recent.begin(), recent.end(), [](const Platform::LogMessage& m) {
        return m.type == Platform::LogType::Error && m.message == "Please initialize AssetBundleManifest by calling AssetBundleManager.Initialize()";
    }));
    EXPECT_FALSE(IsOpen("shared.bundle"));
    EXPECT_TRUE(Basalt::AssetBundleManager::GetAllDependenciesBundles("ui.bundle").empty());
    EXPECT_EQ(Logged("Asset", "GetAllDependenciesBundles m_assetBundleManifest == null"), 1);
    // False even though ui.bundle is open at this point, because the answer comes from the
    // manifest.
    EXPECT_FALSE(Basalt::AssetBundleManager::HasAssetBundle("ui.bundle"));
    EXPECT_EQ(Basalt::AssetBundleManager::RemapVariantName("ui.sd"), "ui.sd");

    // Initialized without a manifest file: silent.
    std::filesystem::remove(BundlePath(Basalt::FileUtils::PlatformName() + ".bundle"));
    // The "Please initialize" error depends on whether Initialize has run, not on whether it found
    // a manifest.
    Basalt::AssetBundleManager::Initialize();
    Platform::Console::ClearRecent();
    Basalt::AssetBundleManager::LoadAssetBundle("level.bundle", true);
    // Shows that the open did log, so the loop below does not pass merely because the log is
    // empty.
    EXPECT_EQ(Logged("Asset", "LoadAssetBundle:level.bundle"), 1);
    for (const auto& m : Platform::Console::Recent())
        EXPECT_THAT(m.message, ::testing::Not(HasSubstr("Please initialize")));
}

TEST_F(AssetBundleManager, DumpsRecordsWithTheirAssets)
{
    // The loading asset is static and applies to records of any bundle until it is cleared, so it
    // must be reset before common.bundle is opened below.
    Basalt::LoadedAssetBundle::SetLoadingAsset(std::string("Panel"));
    Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", false);
    Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", false);
    Basalt::LoadedAssetBundle::SetLoadingAsset(std::nullopt);
    // Two references but Panel only 1: a new record starts with one reference that is not credited
    // to an asset, and only the second open goes through Retain.
    EXPECT_EQ(Basalt::AssetBundleManager::DumpCachedBundleInfo(), R"([{"bundleName":"ui.bundle","referencedCount":2,"refAsset":{"Panel":1}}])");
    Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false);
    EXPECT_EQ(Basalt::AssetBundleManager::DumpCachedBundleInfo(),
              R"([{"bundleName":"ui.bundle","referencedCount":2,"refAsset":{"Panel":1}},{"bundleName":"common.bundle","referencedCount":1,"refAsset":{}}])");
}

TEST_F(AssetBundleManager, RetainAndReleaseRecordTheLoadingAsset)
{
    // A record made by hand without a bundle, so only the counting is exercised.
    auto record = std::make_shared<Basalt::LoadedAssetBundle>();
    EXPECT_EQ(record->referencedCount(), 1);
    Basalt::LoadedAssetBundle::SetLoadingAsset(std::string("Icon"));
    record->Retain();
    record->Retain();
    // The total is now 3: the starting reference plus the two credited to Icon.
    EXPECT_EQ(record->referenceAsset().at("Icon"), 2);
    record->Release();
    EXPECT_EQ(record->referenceAsset().at("Icon"), 1);
    record->Release();
    // The entry is removed when its count reaches 0, so dumps do not list assets that hold
    // nothing.
    EXPECT_FALSE(record->referenceAsset().contains("Icon"));
    Basalt::LoadedAssetBundle::SetLoadingAsset(std::nullopt);
    EXPECT_TRUE(record->Release()); // the last reference
    EXPECT_FALSE(record->Release()); // already at 0: goes negative, answers false
    EXPECT_EQ(record->DumpBundleInfo(), R"({"refAsset":{}})");
}

// Cleanup has to deal with open bundles, running loads, stored errors and dependency records, so
// the test creates one of each beforehand.
TEST_F(AssetBundleManager, CleanupClosesEverythingDestroyingWhatWasTakenOut)
{
    Platform::AssetBundle* ui = Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true);
    Platform::Ref<Platform::Object> panel(ui->LoadAsset("Panel"));
    Basalt::AssetBundleManager::LoadAssetBundleAsync("level.bundle");
    Basalt::AssetBundleManager::LoadAssetBundle("missing.bundle", false);
    Basalt::AssetBundleManager::Cleanup();
    // The reference turns false once its object is destroyed. Cleanup destroys objects taken from
    // a bundle, while an ordinary unload in this fixture keeps them unless the flag is set.
    EXPECT_FALSE(panel);
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(Basalt::AssetBundleManager::LoadedBundleNames().empty());
    EXPECT_TRUE(Basalt::AssetBundleManager::loadingOperations().empty());
    EXPECT_FALSE(Basalt::AssetBundleManager::HasLoadingAssetBundles());
    EXPECT_FALSE(Basalt::AssetBundleManager::LoadingError("missing.bundle"));
    EXPECT_FALSE(Basalt::AssetBundleManager::DependencyRecord("ui.bundle"));
}

// A load can finish in the engine before the manager has taken the bundle over. Cleanup must close
// it then as well, or the file stays open and the next open of it is refused.
TEST_F(AssetBundleManager, CleanupClosesABundleWhoseLoadFinishedUnpumped)
{
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    auto operation = Basalt::AssetBundleManager::loadingOperations().at(0);
    // Asked from outside the pump (a progress figure): the request opens its bundle.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls without letting frames pass, so the manager does not process the finished load. The
    // ten-second limit turns a stuck load into a failed assertion instead of a hang.
    while (!operation->isDone() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(IsOpen("common.bundle"));
    Basalt::AssetBundleManager::Cleanup();
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false), nullptr); // not "open already"
}

TEST_F(AssetBundleManager, UnloadAllFlagDecidesWhetherTakenObjectsSurvive)
{
    for (bool unloadAll : { false, true }) {
        Basalt::AssetLoader::unloadAllLoadedObjectsOnUnloadBundle = unloadAll;
        Platform::Ref<Platform::Object> icon(Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", false)->LoadAsset("Icon"));
        // The count goes from 1 to 0, so the bundle really closes and the flag takes effect; with
        // another reference left nothing would be unloaded.
        Basalt::AssetBundleManager::UnloadAssetBundle("ui.bundle");
        EXPECT_EQ(static_cast<bool>(icon), !unloadAll) << unloadAll;
    }
}

// Each hook notes its call and then does the engine's work itself. The notes show that the manager
// goes through the hooks, with which arguments and in which order.
TEST_F(AssetBundleManager, LoaderHooksReplaceTheEnginesOpenAndUnload)
{
    std::vector<std::string> calls;
    Basalt::AssetLoader::AssetBundleLoaderSync = [&](const std::string& name, const std::string& path) {
        calls.push_back("open " + name + " " + path);
        return Platform::AssetBundle::LoadFromFile(path).bundle;
    };
    Basalt::AssetLoader::UnloadAssetBundle = [&](Platform::AssetBundle* bundle, bool all) {
        calls.push_back("unload " + bundle->BundleName() + (all ? " all" : " keep"));
        bundle->Unload(all);
    };
    // Must return an operation for the manager to pump; it does not wait for the bundle.
    Basalt::AssetLoader::AssetBundleLoader = [&](const std::string& name, const std::string& path) {
        calls.push_back("async " + name);
        return std::make_shared<Basalt::AssetBundleCreateOperation>(name, Platform::AssetBundle::LoadFromFileAsync(path));
    };
    Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false);
    Basalt::AssetBundleManager::UnloadAssetBundle("common.bundle");
    Basalt::AssetBundleManager::LoadAssetBundleAsync("level.bundle");
    // "keep" is the unload flag being off. For the asynchronous load the requested bundle is
    // started before its dependency, and the dependency goes through the hook too.
    EXPECT_THAT(calls, ElementsAre("open common.bundle " + BundlePath("common.bundle"), "unload common.bundle keep", "async level.bundle",
                                   "async common.bundle"));
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_TRUE(IsOpen("level.bundle"));
}

// A null operation counts as a failed load: the name does not stay in the loading list, and the
// stored error reads the same as for a missing file.
TEST_F(AssetBundleManager, HookAnsweringNoOperationFailsTheLoad)
{
    Basalt::AssetLoader::AssetBundleLoader = [](const std::string&, const std::string&) { return nullptr; };
    Basalt::AssetBundleManager::LoadAssetBundleAsync("common.bundle");
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_EQ(Basalt::AssetBundleManager::LoadingError("common.bundle"),
              "Failed downloading bundle common.bundle: common.bundle is not a valid asset bundle.");
}

TEST_F(AssetBundleManager, DownloadOperationOpensTheBundleFromItsAddress)
{
    Basalt::AssetBundleManager::LoadAssetBundleFromWWW("common.bundle");
    // The cast confirms that this call queues a download rather than a file load. The shared
    // pointer also keeps the operation alive for the progress check after it has finished.
    auto download = std::dynamic_pointer_cast<Basalt::AssetBundleDownloadOperation>(Basalt::AssetBundleManager::loadingOperations().at(0));
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->url(), "file://" + BundlePath("common.bundle"));
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_FLOAT_EQ(download->progress(), 1.0f);
    ASSERT_TRUE(IsOpen("common.bundle"));
    EXPECT_NE(Basalt::AssetBundleManager::GetLoadedAssetBundle("common.bundle"), nullptr);

    Basalt::AssetBundleManager::LoadAssetBundleFromWWW("missing.bundle");
    ASSERT_TRUE(FramesUntilIdle());
    // Only the prefix is fixed here; the rest of the message comes from the failed download.
    EXPECT_THAT(*Basalt::AssetBundleManager::LoadingError("missing.bundle"), HasSubstr("Failed downloading bundle missing.bundle: "));
}

// Releasing a record directly closes its bundle but leaves the entry in the manager. Such an entry
// must count as not loaded, and a new open must replace it, starting again at one reference.
TEST_F(AssetBundleManager, StaleEntryAnswersNothingAndIsReplacedByANewOpen)
{
    ASSERT_NE(Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false), nullptr);
    EXPECT_TRUE(Basalt::AssetBundleManager::GetLoadedAssetBundle("common.bundle")->Release()); // the last reference, taken directly
    EXPECT_FALSE(IsOpen("common.bundle"));
    ASSERT_NE(Basalt::AssetBundleManager::FindRecord("common.bundle"), nullptr); // the stale entry
    EXPECT_EQ(Basalt::AssetBundleManager::GetLoadedAssetBundle("common.bundle"), nullptr);
    EXPECT_EQ(Logged("Asset", "GetLoadedAssetBundle common.bundle cacheNull"), 1);
    EXPECT_FALSE(Basalt::AssetBundleManager::HasAsset("common.bundle", "c1"));

    Platform::AssetBundle* again = Basalt::AssetBundleManager::LoadAssetBundle("common.bundle", false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Basalt::AssetBundleManager::FindRecord("common.bundle")->assetBundle(), again);
    EXPECT_EQ(Count("common.bundle"), 1);
}

// These calls answer false even for a bundle that exists and that HasAssetBundle confirms, so
// callers cannot use them to find out whether it is there.
TEST_F(AssetBundleManager, ConstantAnswersForTheGamesCode)
{
    EXPECT_FALSE(Basalt::AssetBundleManager::CheckAssetBundle("ui.bundle"));
    EXPECT_FALSE(Basalt::AssetBundleManager::CheckBundleCache("ui.bundle"));
    EXPECT_FALSE(Basalt::AssetBundleManager::ReadFileFromByte(BundlePath("ui.bundle")));
    // Set through the loader but stored in the manager, where the next line reads it.
    Basalt::AssetLoader::SetBundleAutoUnloadTime(30);
    EXPECT_FLOAT_EQ(Basalt::AssetBundleManager::autoUnloadTime, 30);
    EXPECT_EQ(Basalt::EnumUtils::GetName(Basalt::ModuleZone::BossCard), "BossCard");
    EXPECT_EQ(static_cast<int>(Basalt::EnumUtils::GetEnum<Basalt::ModuleZone>("Function")), 13);
}

// The callback hears the names callers ask for, synchronously or not. ui.bundle also opens two
// dependencies and level.bundle one, and none of those three are reported.
TEST_F(AssetBundleManager, LoadBundleCallbackHearsEveryTopLevelRequest)
{
    std::vector<std::string> heard;
    Basalt::AssetLoader::SetLoadBundleCallBack(Platform::Delegate<void(const std::string&)>::Lambda([&](const std::string& n) { heard.push_back(n); }));
    Basalt::AssetBundleManager::LoadAssetBundle("ui.bundle", true);
    Basalt::AssetBundleManager::LoadAssetBundleAsync("level.bundle");
    EXPECT_THAT(heard, ElementsAre("ui.bundle", "level.bundle"));
}

// ---------------------------------------------------------------- recorder

namespace {

namespace fs = std::filesystem;

// Recorder files are written below the working folder. Each test runs in a working folder of its
// own (its temporary folder): ctest runs every case as its own process, several at once, and a
// shared folder would let one case remove another's file.
class AssetBundleRecorder : public AssetsFixture {
protected:
    fs::path m_previousFolder;
    void SetUp() override
    {
        AssetsFixture::SetUp();
        // Must be read before the folder changes, because TearDown goes back to it.
        m_previousFolder = fs::current_path();
        fs::create_directories(dir / "work");
        fs::current_path(dir / "work");
    }
    void TearDown() override
    {
        // Goes back first, so the base class tears down in the same working folder it was set up
        // in.
        fs::current_path(m_previousFolder);
        AssetsFixture::TearDown();
    }
    static std::vector<fs::path> Files()
    {
        std::vector<fs::path> found;
        // With the error code a missing output folder gives an empty list instead of an exception,
        // which matters when the recorder has written nothing.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Basalt::AssetBundleRecorder::OUTPUT_FOLDER, ec))
            if (e.path().filename().string().starts_with("AssetBundleRecorder_") && e.path().extension() == ".csv")
                found.push_back(e.path());
        return found;
    }
    static std::string Read(const fs::path& path)
    {
        // Binary mode keeps line ends and the leading byte order mark as written, so contents
        // compare byte for byte.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

} // namespace

TEST_F(AssetBundleRecorder, WritesOnlyTheHeaderWhenNothingWasRecorded)
{
    auto* recorder = Platform::GameObject::Create("Recorder")->AddComponent<Basalt::AssetBundleRecorder>();
    EXPECT_TRUE(Basalt::AssetLoader::bundleDebug);
    // Destroying the component is what writes the file. It happens within this call, so the file
    // can be looked for straight away.
    Platform::DestroyImmediate(recorder);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    // The first three bytes are the UTF-8 byte order mark. The header names the columns: screen
    // class, asset and bundle.
    EXPECT_EQ(Read(files[0]), "\xEF\xBB\xBF界面类名,资源名,bundle名\n");
    // "AssetBundleRecorder_yyyy-MM-dd-HH-mm-ss.csv"
    EXPECT_EQ(files[0].filename().string().size(), std::string("AssetBundleRecorder_2024-05-01-13-07-59.csv").size());
}

TEST_F(AssetBundleRecorder, GroupsByScreenInFirstRecordedOrder)
{
    auto* recorder = Platform::GameObject::Create("Recorder")->AddComponent<Basalt::AssetBundleRecorder>();
    using R = Basalt::AssetBundleRecorder;
    // No panel is open yet, so this load is filed under "Platform.Object".
    R::onAssetBundleLoaded.Invoke("boot.bundle", "Logo");
    R::onPanelShow.Invoke("Games.BagPanel");
    R::onAssetBundleLoaded.Invoke("bag.bundle", "Slot");
    R::onPanelShow.Invoke("Games.TipPanel");
    R::onAssetBundleLoaded.Invoke("tip.bundle", "Frame");
    // Hiding the top panel makes the one below it current again, so Coin counts for
    // Games.BagPanel.
    R::onPanelHide.Invoke("Games.TipPanel");
    R::onAssetBundleLoaded.Invoke("icons.bundle", "Coin");
    R::onAssetBundleLoaded.Invoke("bag2.bundle", "Slot"); // same screen, same asset: bundle replaced in place
    // Screens appear in the order of their first load, with their assets grouped beneath. Coin was
    // loaded after Frame but comes before it, because it belongs to the earlier screen. The second
    // Slot load changes only the bundle, and the row keeps its place.
    const std::string expected = "\xEF\xBB\xBF界面类名,资源名,bundle名\n"
                                 "Platform.Object,Logo,boot.bundle\n"
                                 "Games.BagPanel,Slot,bag2.bundle\n"
                                 "Games.BagPanel,Coin,icons.bundle\n"
                                 "Games.TipPanel,Frame,tip.bundle\n";
    EXPECT_EQ(recorder->ToCsv(), expected);
    Platform::DestroyImmediate(recorder);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Read(files[0]), expected);
    // The events are static and outlive the component, so a subscription left behind would call
    // into a destroyed recorder.
    EXPECT_EQ(R::onAssetBundleLoaded.Count(), 0u); // unsubscribed
    EXPECT_EQ(R::onPanelShow.Count(), 0u);
}

TEST_F(AssetBundleRecorder, WritesNothingWhenRecordIsOff)
{
    auto* recorder = Platform::GameObject::Create("Recorder")->AddComponent<Basalt::AssetBundleRecorder>();
    Basalt::AssetBundleRecorder::onAssetBundleLoaded.Invoke("boot.bundle", "Logo");
    // Switched off only after a load was recorded: the flag is checked again when the file would
    // be written, so rows already collected are dropped.
    recorder->record = false;
    Platform::DestroyImmediate(recorder);
    EXPECT_TRUE(Files().empty());
}
