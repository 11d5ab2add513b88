/*
 * Runs the loader from start to quit: synchronous and asynchronous loads, levels, progress and
 * scoped loaders. A load is answered from the cache, or it opens the bundle with its dependencies
 * and, when asynchronous, queues an operation that frames carry forward. A success leaves a cache
 * entry holding one bundle reference, and a failed load has to return what it took, which is why
 * so many tests end on a count or on an empty list of open bundles. Where exact progress matters,
 * operations set by hand take the place of real loads.
 */
#include "AssetsFixture.h"

#include "framework/assets/AssetBundleRecorder.h"
#include "framework/assets/AssetLoadOperation.h"
#include "framework/assets/AssetLoaderInstance.h"
#include "framework/assets/AssetProgress.h"
#include "framework/assets/AssetTypes.h"
#include "framework/assets/LevelLoadOperation.h"
#include "platform/ObjectTemplate.h"
#include "platform/TypeRegistry.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace AssetTests;
using Basalt::AssetBundleManager;
using Basalt::AssetCache;
using Basalt::ObjectCallback;
using Platform::UserData;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Its callbacks capture this object by address, so it has to stay in place and outlive the loads
// it was given to.
struct Calls {
    std::vector<std::string> list;
    // The tag tells several callbacks apart in one list. The number is added only if int data was
    // passed: tag a with data 5 gives "a:Icon:obj:5", and without data "a:Icon:obj".
    ObjectCallback Callback(const std::string& tag)
    {
        return ObjectCallback::Lambda([this, tag](const std::string& name, Platform::Object* object, const UserData& data) {
            const int* n = data.As<int>();
            list.push_back(tag + ":" + name + ":" + (object ? "obj" : "none") + (n ? Cat({ ":", std::to_string(*n) }) : std::string()));
        });
    }
};

// Hides Basalt::AssetLoader inside the tests, which therefore name the real loader with its
// namespace.
class AssetLoader : public AssetsFixture {
protected:
    Basalt::AssetLoader* loader = nullptr;
    // The bundles have to exist before the loader starts, because the manifest is expected to be
    // available right after that. Clearing the log comes last so that only messages of the test
    // itself are counted.
    void SetUp() override
    {
        AssetsFixture::SetUp();
        Build(StandardBundles());
        loader = StartLoader();
        Platform::Console::ClearRecent();
    }
};

// An operation whose state the test sets.
class ManualOperation : public Basalt::LoadOperation {
public:
    bool done = false;
    // Independent of done, so a test can hold an operation at 0.5 unfinished or finish it without
    // touching its progress.
    float value = 0;
    bool isDone() const override { return done; }
    float progress() const override { return value; }
};

} // namespace

TEST_F(AssetLoader, CreationInitializesTheBundleManager)
{
    EXPECT_EQ(Basalt::AssetLoader::Get(), loader);
    EXPECT_TRUE(Basalt::AssetLoader::IsInited);
    EXPECT_NE(AssetBundleManager::manifest(), nullptr);
    EXPECT_FALSE(Basalt::AssetLoader::SimulateAssetBundleInEditor());
    // The setter has no effect here: the getter goes on answering false, so bundles stay the
    // source of assets.
    Basalt::AssetLoader::SetSimulateAssetBundleInEditor(true);
    EXPECT_FALSE(Basalt::AssetLoader::SimulateAssetBundleInEditor());
}

// The untyped and the typed call share one entry and differ only in the text they log. The count
// stays at 1 after three loads, since only the load that made the entry took a reference.
TEST_F(AssetLoader, SynchronousLoadAnswersFromTheCacheTheSecondTime)
{
    auto* icon = Basalt::AssetLoader::LoadAsset<Platform::TextAsset>("ui.bundle", "Icon", false);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Text(), "icon");
    EXPECT_EQ(LoggedStartingWith("Asset", "Profile Asset Load Icon: "), 1);
    const int64_t firstStamp = AssetCache::Find("ui.bundle", "Icon")->lastRequestTimestamp();
    EXPECT_EQ(Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", false), icon);
    EXPECT_EQ(Logged("Asset", "LoadAsset FromCache assetBundleName:ui.bundle assetName:Icon"), 1);
    EXPECT_EQ(Basalt::AssetLoader::LoadAsset<Platform::TextAsset>("ui.bundle", "Icon", false), icon);
    EXPECT_EQ(Logged("Asset", "LoadAsset<T> FromCache assetBundleName:ui.bundle assetName:Icon"), 1);
    // Not strictly greater, because both readings may fall on the same clock value.
    EXPECT_GE(AssetCache::Find("ui.bundle", "Icon")->lastRequestTimestamp(), firstStamp);
    EXPECT_EQ(Count("ui.bundle"), 1); // cache hits take no reference
}

// Empty names are answered on the spot without an operation. The asynchronous form still calls
// back before it returns, with a null object and the caller's data; the empty asset name is what
// leaves two colons in "a::none:1".
TEST_F(AssetLoader, EmptyNamesLoadNothing)
{
    Calls calls;
    EXPECT_EQ(Basalt::AssetLoader::LoadAsset("", "Icon", false), nullptr);
    EXPECT_EQ(Basalt::AssetLoader::LoadAsset("ui.bundle", "", false), nullptr);
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "", calls.Callback("a"), UserData::Make(1), false);
    EXPECT_THAT(calls.list, ElementsAre("a::none:1"));
    EXPECT_TRUE(AssetBundleManager::loadingOperations().empty());
}

// The failed load takes a reference to look into the bundle and has to return it. A leak would
// show as 2 in the first case and as a bundle left open in the second.
TEST_F(AssetLoader, MissingAssetLeavesTheReferenceCountAsItWas)
{
    ASSERT_NE(Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", false), nullptr);
    EXPECT_EQ(Count("ui.bundle"), 1);
    EXPECT_EQ(Basalt::AssetLoader::LoadAsset("ui.bundle", "Nope", false), nullptr);
    EXPECT_EQ(Count("ui.bundle"), 1);
    EXPECT_EQ(Logged("MissingAssets", "Failed to load bundle for Nope. Should be in bundle ui.bundle."), 1);
    // Without anything else loaded the bundle closes again.
    EXPECT_EQ(Basalt::AssetLoader::LoadAsset("level.bundle", "Nope", false), nullptr);
    EXPECT_FALSE(IsOpen("level.bundle"));
}

TEST_F(AssetLoader, ABundleThatDoesNotOpenLeavesNoDependencyOpen)
{
    // Deleted after the loader has started, so the manager still knows the bundle and its
    // dependencies and the failure comes only when the file is opened. Dependencies opened for it
    // have to be closed again.
    std::filesystem::remove(BundlePath("ui.bundle"));
    EXPECT_EQ(Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", false), nullptr);
    EXPECT_EQ(Logged("Asset", "ui.bundle is not a valid asset bundle."), 1);
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_FALSE(AssetBundleManager::DependencyRecord("ui.bundle"));
}

// The list is checked without a frame in between. Callers must be ready for their callback to run
// inside LoadAssetAsync whenever the key is already cached.
TEST_F(AssetLoader, AsynchronousLoadOfACachedKeyCallsBackBeforeItReturns)
{
    Calls calls;
    Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Icon", calls.Callback("a"), UserData::Make(5), false);
    EXPECT_THAT(calls.list, ElementsAre("a:Icon:obj:5"));
    EXPECT_EQ(Logged("Asset", "LoadAssetAsync FromCache assetBundleName:ui.bundle assetName:Icon"), 1);
}

// The second call joins the first, so there is one load, one profile line and one reference for
// two callbacks. Its persistent argument of true is dropped, because the entry takes the flag of
// the request that was there first.
TEST_F(AssetLoader, AsynchronousLoadOfANewKeyCallsBackInALaterFrame)
{
    Calls calls;
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Icon", calls.Callback("a"), {}, false);
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Icon", calls.Callback("b"), {}, true);
    EXPECT_TRUE(calls.list.empty());
    EXPECT_TRUE(Basalt::AssetLoader::IsAssetLoading("ui.bundle", "Icon"));
    Frame();
    EXPECT_TRUE(calls.list.empty()); // bundles and asset take at least the next frames
    ASSERT_TRUE(FramesUntil([&] { return calls.list.size() == 2; }));
    EXPECT_THAT(calls.list, ElementsAre("a:Icon:obj", "b:Icon:obj"));
    EXPECT_FALSE(Basalt::AssetLoader::IsAssetLoading("ui.bundle", "Icon"));
    EXPECT_FALSE(AssetCache::Find("ui.bundle", "Icon")->persistent()); // the first request decides
    EXPECT_EQ(Count("ui.bundle"), 1);
    EXPECT_EQ(Count("common.bundle"), 1);
    EXPECT_EQ(LoggedStartingWith("Asset", "Profile Asset Load Icon: "), 1);
}

// The synchronous load overtakes the operation that is still running. It serves the waiting
// callback itself and removes the request, so the operation later finds none and must neither call
// back again nor keep its reference.
TEST_F(AssetLoader, SynchronousLoadCompletesAPendingRequest)
{
    Calls calls;
    ASSERT_NE(Basalt::AssetLoader::LoadAsset("ui.bundle", "Label", false), nullptr); // the bundle is open
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Icon", calls.Callback("a"), {}, false);
    Platform::Object* icon = Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    ASSERT_NE(icon, nullptr);
    EXPECT_THAT(calls.list, ElementsAre("a:Icon:obj"));
    EXPECT_FALSE(AssetCache::HasRequest("ui.bundle", "Icon"));
    // The overtaken operation holds its reference until it ends, so the count below is reliable
    // only once the queue is idle.
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_EQ(Logged("MissingAssets", "request==NULL"), 1);
    EXPECT_THAT(calls.list, ElementsAre("a:Icon:obj"));
    EXPECT_EQ(Count("ui.bundle"), 2); // two entries: the asynchronous load gave its reference back
    AssetCache::ClearAllCaches(false);
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// The failed request stays in the cache and answers later calls for its key with null, without
// starting an operation. To try such a key again, the failed request has to be removed first.
TEST_F(AssetLoader, AKeyThatFailedAnswersAtOnce)
{
    Calls calls;
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Nope", calls.Callback("first"), {}, false);
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_THAT(calls.list, ElementsAre("first:Nope:none"));
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Nope", calls.Callback("again"), {}, false);
    EXPECT_THAT(calls.list, ElementsAre("first:Nope:none", "again:Nope:none"));
    EXPECT_TRUE(AssetBundleManager::loadingOperations().empty());
}

TEST_F(AssetLoader, AFailedBundleFailsTheAssetLoad)
{
    // Removes a dependency and leaves ui.bundle itself intact. The error has to travel upwards: it
    // is logged for ui.bundle with the dependency's message inside, and the asset callback
    // receives null.
    std::filesystem::remove(BundlePath("shared.bundle"));
    Calls calls;
    Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Icon", calls.Callback("a"), {}, false);
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_THAT(calls.list, ElementsAre("a:Icon:none"));
    EXPECT_EQ(Logged("Asset", "GetLoadedAssetBundle ui.bundle dependencies error:Failed downloading bundle shared.bundle: "
                              "shared.bundle is not a valid asset bundle."),
              1);
    // The failed load gave back its reference, and with it the dependency references.
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_FALSE(AssetBundleManager::DependencyRecord("ui.bundle"));
}

// The entry is found but its object is no TextAsset, so the typed load goes to the bundle. Its own
// entry is then refused because the key is taken: the caller gets the real text, while the cache
// keeps the stranger.
TEST_F(AssetLoader, TypedLoadOfACachedKeyOfAnotherTypeLoadsAgain)
{
    Platform::BinaryAsset stranger("Icon", "Sprite", "");
    ASSERT_NE(Basalt::AssetLoader::LoadAsset("ui.bundle", "Label", false), nullptr); // keeps the bundle open
    // Added by hand, which takes no bundle reference. The count of 1 checked at the end therefore
    // belongs to Label alone.
    ASSERT_TRUE(AssetCache::Add("ui.bundle", "Icon", false, &stranger));
    auto* icon = Basalt::AssetLoader::LoadAsset<Platform::TextAsset>("ui.bundle", "Icon", false);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(AssetCache::Find("ui.bundle", "Icon")->assetObject(), &stranger);
    EXPECT_EQ(Logged("Asset", "AssetCache: Loaded asset Icon twice.  This probably happened because it was loaded asynchronously and synchronously."), 1);
    EXPECT_EQ(Count("ui.bundle"), 1); // the refused entry's reference went back
    // The cache still refers to the stranger, which lives on the stack, so the entry is dropped
    // while that object exists.
    AssetCache::ForceClearAllCaches();
}

// The reference of the opening call is not returned when the loads finish. Clearing the three
// entries would take the count from 4 to 1 and leave the bundle open.
TEST_F(AssetLoader, LoadAllAssetsOfABundle)
{
    Basalt::AssetLoader::LoadAllAssetAsync("ui.bundle", true);
    ASSERT_TRUE(FramesUntilIdle());
    for (const char* asset : { "Panel", "Icon", "Label" })
        EXPECT_TRUE(AssetCache::HasItem("ui.bundle", asset)) << asset;
    EXPECT_EQ(Count("ui.bundle"), 4); // three entries and the synchronous open
    Basalt::AssetLoader::LoadAllAssetAsync("missing.bundle", false);
    EXPECT_EQ(Logged("Asset", "missing.bundle is not a valid asset bundle."), 1);
}

// A level has no asset object, so its entry holds null and serves to keep the bundle open. Being
// persistent, it outlasts the ordinary clear, and only a clear that includes persistent entries
// closes the bundle.
TEST_F(AssetLoader, LoadLevelInstantiatesTheSceneAndCachesItPersistently)
{
    Platform::Ref<Platform::GameObject> old(Platform::GameObject::Create("OldSceneObject"));
    Basalt::AssetProgress progress;
    // Has to come before LoadLevel, because the capture takes only operations queued between the
    // two calls.
    progress.BeginCapture();
    Basalt::AssetLoader::LoadLevel("level.bundle", "Arena", false);
    ASSERT_TRUE(progress.EndCapture());
    EXPECT_FALSE(progress.isDone());
    ASSERT_TRUE(FramesUntil([&] { return progress.isDone(); }));
    EXPECT_FLOAT_EQ(progress.progress(), 1.0f);
    EXPECT_NE(Platform::GameObject::Find("ArenaRoot"), nullptr);
    EXPECT_FALSE(old);
    EXPECT_NE(Platform::GameObject::Find("Main"), nullptr); // survives scene loads
    auto entry = AssetCache::Find("level.bundle", "Arena");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->persistent());
    EXPECT_EQ(entry->assetObject(), nullptr);
    AssetCache::ClearAllCaches(false);
    EXPECT_TRUE(IsOpen("level.bundle"));
    AssetCache::ClearAllCaches(true);
    EXPECT_FALSE(IsOpen("level.bundle"));
}

// Differs from the test before only in the last argument. With true the new root is added and
// OldSceneObject must live on.
TEST_F(AssetLoader, AdditiveLevelKeepsTheCurrentScene)
{
    Platform::Ref<Platform::GameObject> old(Platform::GameObject::Create("OldSceneObject"));
    Basalt::AssetLoader::LoadLevel("level.bundle", "Arena", true);
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_TRUE(old);
    EXPECT_NE(Platform::GameObject::Find("ArenaRoot"), nullptr);
}

// A level that fails leaves no entry, so no later clear would return the reference; the operation
// has to do that itself.
TEST_F(AssetLoader, ALevelTheBundleLacksFailsAndGivesItsReferenceBack)
{
    Basalt::AssetLoader::LoadLevel("level.bundle", "Nowhere", false);
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_FALSE(AssetCache::HasItem("level.bundle", "Nowhere"));
    EXPECT_FALSE(IsOpen("level.bundle"));
    // Compares the beginning only, as the text after the colon gives the reason for the failure.
    EXPECT_EQ(LoggedStartingWith("Asset", "Failed to load level Nowhere from bundle level.bundle: "), 1);
}

// An operation counts with 0.99 of its progress until Tick has taken it out, and then as 1; the
// sum is divided by the number of operations. With a second one at 0.5 the steps are 0.495 / 2 =
// 0.2475, then 1.485 / 2 = 0.7425, then 1.495 / 2 = 0.7475. Full progress is thus reached only
// when everything has been pumped.
TEST_F(AssetLoader, CurrentProgressCountsPumpedOperationsAsWholeAndCapsTheRest)
{
    EXPECT_FALSE(Basalt::AssetLoader::BeginProgress()); // nothing pending
    EXPECT_FLOAT_EQ(Basalt::AssetLoader::CurrentProgress(), 1.0f);
    auto finished = std::make_shared<ManualOperation>();
    auto half = std::make_shared<ManualOperation>();
    half->value = 0.5f;
    AssetBundleManager::AddOperation(finished);
    AssetBundleManager::AddOperation(half);
    // Fixes the set that is measured, so both operations have to be queued before it. With nothing
    // pending it returns false, as seen at the top.
    ASSERT_TRUE(Basalt::AssetLoader::BeginProgress());
    EXPECT_FLOAT_EQ(Basalt::AssetLoader::CurrentProgress(), 0.5f * 0.99f / 2);
    finished->done = true;
    finished->value = 1;
    EXPECT_FLOAT_EQ(Basalt::AssetLoader::CurrentProgress(), (0.99f + 0.495f) / 2); // done, not yet pumped
    AssetBundleManager::Tick();
    EXPECT_FLOAT_EQ(Basalt::AssetLoader::CurrentProgress(), (1 + 0.495f) / 2); // 0.7475
    // Ends the measurement although one operation is still at half, and without a measurement the
    // answer is 1.
    Basalt::AssetLoader::EndProgress();
    EXPECT_FLOAT_EQ(Basalt::AssetLoader::CurrentProgress(), 1.0f);
}

// An empty capture is done but its progress is 0, unlike CurrentProgress, which answers 1 when
// nothing is pending. Callers have to ask isDone and not wait for the value to reach 1.
TEST_F(AssetLoader, AssetProgressOfAnEmptyCapture)
{
    Basalt::AssetProgress progress;
    progress.BeginCapture();
    EXPECT_FALSE(progress.EndCapture());
    EXPECT_TRUE(progress.isDone());
    EXPECT_FLOAT_EQ(progress.progress(), 0.0f);
}

TEST_F(AssetLoader, AssetProgressCapturesOnlyWhatStartedInBetween)
{
    auto before = std::make_shared<ManualOperation>();
    // Already queued when the capture begins, so it must be left out.
    AssetBundleManager::AddOperation(before);
    Basalt::AssetProgress progress;
    progress.BeginCapture();
    auto inside = std::make_shared<ManualOperation>();
    AssetBundleManager::AddOperation(inside);
    ASSERT_TRUE(progress.EndCapture());
    ASSERT_EQ(progress.operations().size(), 1u);
    EXPECT_EQ(progress.operations()[0], inside);
    inside->done = true;
    EXPECT_FALSE(progress.isDone()); // done but not pumped
    // Takes the finished operation off the manager's list, which is what the capture waits for.
    // The earlier operation never finishes, so this also shows that it does not hold the capture
    // back.
    AssetBundleManager::Tick();
    EXPECT_TRUE(progress.isDone());
    progress.Clear();
    EXPECT_TRUE(progress.operations().empty());
}

TEST_F(AssetLoader, RoutinesWaitOnLoadOperations)
{
    struct Host : Platform::Component {};
    auto* host = main->AddComponent<Host>();
    auto op = std::make_shared<ManualOperation>();
    bool resumed = false;
    // The operation and the flag are parameters and not captures: a coroutine copies its
    // parameters into its own frame, whereas captures stay in the lambda object and are lost with
    // it.
    auto routine = [](std::shared_ptr<ManualOperation> o, bool* flag) -> Platform::Routine {
        co_await o;
        *flag = true;
    };
    host->StartRoutine(routine(op, &resumed));
    Frame();
    EXPECT_FALSE(resumed);
    // MoveNext tells whether to go on waiting, so it is the opposite of isDone. Current has no
    // value to offer in between.
    EXPECT_TRUE(op->MoveNext());
    EXPECT_EQ(op->Current(), nullptr);
    op->done = true;
    EXPECT_FALSE(op->MoveNext());
    // Setting done wakes nobody. The routine looks at the operation again when a frame runs.
    Frame();
    EXPECT_TRUE(resumed);
}

// A scoped loader takes one reference per bundle, however many assets it loads from it: three
// entries plus one make 4, and Release brings that to 3. The cache entries are not its own and
// stay until the cache is cleared.
TEST_F(AssetLoader, ScopedLoaderGivesBackExactlyItsReferences)
{
    auto scoped = Basalt::AssetLoader::GetLoader();
    for (const char* asset : { "Panel", "Icon", "Label" })
        ASSERT_NE(scoped->LoadAsset("ui.bundle", asset, true), nullptr) << asset;
    EXPECT_THAT(scoped->bundleNames(), ElementsAre("ui.bundle"));
    EXPECT_EQ(Count("common.bundle"), 1); // dependencies are the bundle's, not the loader's
    EXPECT_EQ(Count("ui.bundle"), 4); // three entries and the loader's one
    EXPECT_FALSE(AssetCache::Find("ui.bundle", "Icon")->persistent()); // instance loads never are
    scoped->Release();
    EXPECT_EQ(Count("ui.bundle"), 3);
    EXPECT_TRUE(scoped->bundleNames().empty());
    AssetCache::ClearAllCaches(false);
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// The entry and the loader hold one reference each, and clearing the cache takes the count from 2
// to 1. Release then has to do the full closing work, including dependencies and their record,
// just as the last cache entry would.
TEST_F(AssetLoader, ScopedLoaderHoldingTheLastReferenceClosesTheBundleAndItsDependencies)
{
    auto scoped = Basalt::AssetLoader::GetLoader();
    ASSERT_NE(scoped->LoadAsset("ui.bundle", "Icon", false), nullptr);
    AssetCache::ClearAllCaches(false); // a scene switch: only the loader's reference is left
    EXPECT_EQ(Count("ui.bundle"), 1);
    EXPECT_TRUE(IsOpen("common.bundle"));
    scoped->Release();
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(AssetBundleManager::LoadedBundleNames().empty());
    EXPECT_FALSE(AssetBundleManager::DependencyRecord("ui.bundle"));
}

// While common.bundle is still loading, the manager does not hand out shared.bundle as loaded,
// although s1 itself can be read. The loader then takes no reference and so must not list the
// bundle.
TEST_F(AssetLoader, ScopedLoaderTakesNothingOnABundleTheManagerDoesNotAnswer)
{
    AssetBundleManager::LoadAssetBundleAsync("common.bundle"); // shared.bundle's dependency is loading
    auto scoped = Basalt::AssetLoader::GetLoader();
    ASSERT_NE(scoped->LoadAsset("shared.bundle", "s1", false), nullptr);
    EXPECT_TRUE(scoped->bundleNames().empty());
    ASSERT_TRUE(FramesUntilIdle());
    scoped->Release(); // gives back nothing it did not take
    // The 1 is the reference of the cache entry for s1. Had Release returned one that was never
    // taken, the entry would have lost its bundle.
    EXPECT_EQ(Count("shared.bundle"), 1);
    AssetCache::ClearAllCaches(false);
    // Matches the LoadAssetBundleAsync at the start, whose reference belongs to no cache entry and
    // is not returned by clearing the cache.
    AssetBundleManager::UnloadAssetBundle("common.bundle");
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Three loads from one bundle still count once for the loader. Two entries plus the loader make 3,
// the missing asset adds nothing, and after Release the two entries remain.
TEST_F(AssetLoader, ScopedLoaderAsynchronousLoadsCountOnce)
{
    Calls calls;
    auto scoped = Basalt::AssetLoader::GetLoader();
    scoped->LoadAssetAsync("common.bundle", "c1", calls.Callback("a"), {}, false);
    scoped->LoadAssetAsync("common.bundle", "c2", calls.Callback("b"), {}, false);
    scoped->LoadAssetAsync("common.bundle", "missing", calls.Callback("c"), {}, false);
    ASSERT_TRUE(FramesUntil([&] { return calls.list.size() == 3; }));
    // Asynchronous asset loads finish in whatever order the worker threads finish them.
    EXPECT_THAT(calls.list, UnorderedElementsAre("a:c1:obj", "b:c2:obj", "c:missing:none"));
    EXPECT_EQ(Count("common.bundle"), 3);
    scoped->Release();
    EXPECT_EQ(Count("common.bundle"), 2);
}

TEST_F(AssetLoader, ForwardsAndQuestions)
{
    // Asks whether the bundle is known and not whether it is open, so it is true while
    // GetAssetBundle still returns null.
    EXPECT_TRUE(Basalt::AssetLoader::HasAssetBundle("ui.bundle"));
    EXPECT_EQ(Basalt::AssetLoader::GetAssetBundle("ui.bundle"), nullptr);
    Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    EXPECT_EQ(Basalt::AssetLoader::GetAssetBundle("ui.bundle"), Platform::AssetBundle::FindLoaded("ui.bundle"));
    // Label has not been loaded at this point; the answer concerns what the bundle contains and
    // not what is cached.
    EXPECT_TRUE(Basalt::AssetLoader::HasAsset("ui.bundle", "Label"));
    EXPECT_THAT(Basalt::AssetLoader::GetAllDependenciesBundles("ui.bundle"), ElementsAre("shared.bundle", "common.bundle"));
    EXPECT_EQ(Basalt::AssetLoader::GetAllLoadingAssetBundleName(), "");
    EXPECT_EQ(Basalt::AssetLoader::DumpCachedBundleInfo(), AssetBundleManager::DumpCachedBundleInfo());
}

TEST_F(AssetLoader, ClearupEmptiesTheCacheAndClosesEverything)
{
    Platform::Ref<Platform::Object> panel(Basalt::AssetLoader::LoadAsset("ui.bundle", "Panel", true));
    Platform::Ref<Platform::Object> detached(Basalt::AssetLoader::LoadAsset("level.bundle", "Arena", true));
    // Brings ui.bundle to 2 references, so emptying the cache leaves 1 and the bundle has to be
    // closed by force. level.bundle has only its entry's reference and closes together with it,
    // hence the different fates of the two templates.
    AssetBundleManager::LoadAssetBundle("ui.bundle", false); // a reference beyond the cache's
    // Leaves a request and an operation pending with an empty callback. Clearup has to remove both
    // at once, since no frame runs before the checks.
    Basalt::AssetLoader::LoadAssetAsync("common.bundle", "c1", {}, {}, false);
    Basalt::AssetLoader::Clearup();
    EXPECT_FALSE(panel);   // its bundle was still open: closed destroying what was taken out
    EXPECT_TRUE(detached); // its bundle closed with the cache entry, keeping the template
    EXPECT_FALSE(AssetCache::HasRequest("common.bundle", "c1"));
    EXPECT_FALSE(AssetCache::HasItem("ui.bundle", "Panel"));
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(AssetBundleManager::loadingOperations().empty());
}

// Icon is loaded as persistent, so its absence shows that quitting clears more than an ordinary
// clear does.
TEST_F(AssetLoader, QuittingClearsEverything)
{
    Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", true);
    Frame(); // the loader has started
    engine->Quit();
    EXPECT_FALSE(AssetCache::HasItem("ui.bundle", "Icon"));
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Components can be created, and their fields and methods reached, through names alone. The
// compiler does not check such names, so a renamed type or member shows up only in lookups like
// these.
TEST_F(AssetLoader, ComponentsAreCreatableByName)
{
    Basalt::RegisterAssetTypes();
    for (const char* name : { "Basalt.AssetLoader", "Basalt.SceneMgr", "Basalt.AssetBundleRecorder" }) {
        const Platform::TypeInfo* type = Platform::TypeRegistry::Find(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_NE(type->factory, nullptr) << name;
    }
    EXPECT_NE(Platform::TypeRegistry::Find("Basalt.SceneMgr")->FindMethod("OnLowMemory"), nullptr);
    auto* go = Platform::GameObject::Create("FromRegistry");
    auto* recorder = Platform::TypeRegistry::Find("Basalt.AssetBundleRecorder")->Create(*go);
    ASSERT_NE(recorder, nullptr);
    auto* field = Platform::TypeRegistry::Find("Basalt.AssetBundleRecorder")->FindField("record");
    ASSERT_NE(field, nullptr);
    // Sets the field through the registry, which sees only the base component. The next line reads
    // the real member to show that the value has reached it.
    EXPECT_TRUE(field->set(*recorder, false, nullptr));
    EXPECT_FALSE(static_cast<Basalt::AssetBundleRecorder*>(recorder)->record);
}
