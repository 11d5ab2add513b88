/*
 * Loads small bundles built for each test through AssetLoader and checks what the cache keeps,
 * whom it calls back and when bundles close. An asynchronous load first appears as a request that
 * collects callbacks; when the load ends, the callbacks run and a cached entry takes the request's
 * place, or the request stays behind as failed. An entry holds one reference on its bundle, so the
 * tests read bundle counts to see whether clearing gave that reference back. The later suite adds
 * instances, whose own count on an entry decides when the entry is cleared. Loads and destruction
 * advance only with frames, so checks on them come after Frame, FramesUntil or FramesUntilIdle.
 */
#include "AssetsFixture.h"

#include "framework/assets/AssetLoadOperation.h"
#include "framework/assets/InstanceCache.h"
#include "framework/data/TimeUtils.h"
#include "platform/ObjectTemplate.h"

#include <gmock/gmock.h>

using namespace AssetTests;
using Basalt::AssetLoader;
using Basalt::CacheRequest;
using Basalt::ObjectCallback;
using Platform::UserData;
using ::testing::ElementsAre;

namespace {

// A callback target that can be destroyed.
class Listener : public Platform::Component {
public:
    // Points at the fixture's list and is not owned here. OnLoaded uses it without a null check,
    // so it must be set before a load can answer.
    std::vector<std::string>* calls = nullptr;
    void OnLoaded(const std::string& name, Platform::Object* object, const UserData& data)
    {
        // As gives null when the data holds no int, which is written as "-". Listener a receiving
        // Icon with tag 1 therefore records "a:Icon:obj:1", and a failed load records "none" in
        // the third place.
        const int* tag = data.As<int>();
        calls->push_back(Name() + ":" + name + ":" + (object ? "obj" : "none") + ":" + (tag ? std::to_string(*tag) : "-"));
    }
};

// This class takes the short name AssetCache, which is why the tests write Basalt::AssetCache in
// full for the cache itself.
class AssetCache : public AssetsFixture {
protected:
    // All listeners of a test write here, so the order of the strings is the order of the
    // callbacks across listeners.
    std::vector<std::string> calls;
    void SetUp() override
    {
        AssetsFixture::SetUp();
        Build(StandardBundles());
        StartLoader();
        // Drops what setup logged, because the tests compare exact message counts.
        Platform::Console::ClearRecent();
    }
    // The component lives on a new game object of its own, so destroying one listener leaves the
    // others intact.
    Listener* MakeListener(const std::string& name)
    {
        auto* l = Platform::GameObject::Create(name)->AddComponent<Listener>();
        l->SetName(name);
        l->calls = &calls;
        return l;
    }
    // Builds a fresh callback on each call. Removal by callback still works with it because
    // callbacks compare equal by their content, not by being the same object. The text is the
    // label that appears in log messages.
    static ObjectCallback Cb(Listener* l) { return ObjectCallback(l, &Listener::OnLoaded, "Listener.OnLoaded"); }
};

} // namespace

TEST_F(AssetCache, RequestersOfOneKeyShareOneLoadAndAreCalledInArrivalOrder)
{
    Listener* a = MakeListener("a");
    Listener* b = MakeListener("b");
    Listener* gone = MakeListener("gone");
    // The tags 1, 2 and 3 tell the three requesters apart, since bundle and asset are the same for
    // all of them.
    AssetLoader::LoadAssetAsync("ui.bundle", "Icon", Cb(a), UserData::Make(1), false);
    AssetLoader::LoadAssetAsync("ui.bundle", "Icon", Cb(gone), UserData::Make(2), false);
    AssetLoader::LoadAssetAsync("ui.bundle", "Icon", Cb(b), UserData::Make(3), false);
    auto request = Basalt::AssetCache::GetRequest("ui.bundle", "Icon");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->requesters().size(), 3u);
    // The operation list is not limited to asset loads, so only those that cast to
    // AssetLoadOperation are counted. Three requesters with one such operation prove that the load
    // is shared.
    size_t assetOperations = 0;
    for (const auto& op : Basalt::AssetBundleManager::loadingOperations())
        assetOperations += std::dynamic_pointer_cast<Basalt::AssetLoadOperation>(op) != nullptr;
    EXPECT_EQ(assetOperations, 1u);

    // The middle requester goes while the load is still pending. Its callback must be skipped with
    // one log line and must not stop the walk before it reaches b.
    Platform::DestroyImmediate(gone);
    ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("a:Icon:obj:1", "b:Icon:obj:3"));
    // A finished load turns the request into an item; the key must not be found as both.
    EXPECT_FALSE(Basalt::AssetCache::HasRequest("ui.bundle", "Icon"));
    EXPECT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
    EXPECT_EQ(Logged("System", "Target for callback Listener.OnLoaded is null."), 1);
}

TEST_F(AssetCache, ACallbackThatJoinsDuringTheWalkIsCalledInTheSameWalk)
{
    std::vector<std::string> order;
    // The request is built directly, without loader or bundles, so the walk over its callbacks can
    // be started by hand.
    auto request = std::make_shared<CacheRequest>(false, 0);
    ObjectCallback second = ObjectCallback::Lambda([&](const std::string&, Platform::Object*, const UserData&) { order.push_back("second"); });
    request->AddRequester(ObjectCallback::Lambda([&](const std::string&, Platform::Object*, const UserData&) {
        order.push_back("first");
        // Adds to the list while OnLoadFailed is walking it. The walk must cope with a list that
        // grows and may reallocate, and must check its end again after each call.
        request->AddRequester(second, {});
    }), {});
    request->OnLoadFailed("x");
    EXPECT_THAT(order, ElementsAre("first", "second"));
    EXPECT_TRUE(request->DidFail());
    EXPECT_EQ(Logged("Asset", "Fatal Error: Asset not found in bundles: x"), 1);
}

TEST_F(AssetCache, RemovingTheLastRequesterRemovesTheRequestAndTheLoadGivesItsReferenceBack)
{
    Listener* a = MakeListener("a");
    // Data compares by object and not by value: another UserData::Make(7) does not match in the
    // next removal, so the same object has to be kept for the one that succeeds.
    const UserData data = UserData::Make(7);
    AssetLoader::LoadAssetAsync("ui.bundle", "Icon", Cb(a), data, false);
    EXPECT_FALSE(Basalt::AssetCache::RemoveRequest("ui.bundle", "Icon", Cb(a), UserData::Make(7))); // other data object
    EXPECT_TRUE(Basalt::AssetCache::RemoveRequest("ui.bundle", "Icon", Cb(a), data));
    EXPECT_FALSE(Basalt::AssetCache::HasRequest("ui.bundle", "Icon"));
    // Removing the request does not stop the running load. It finishes, finds no request to hand
    // its asset to, logs that and returns its bundle reference, so the bundle and its dependency
    // close.
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Logged("MissingAssets", "request==NULL"), 1);
    EXPECT_EQ(Logged("MissingAssets", "Failed to load bundle for Icon. Should be in bundle ui.bundle."), 1);
    EXPECT_FALSE(IsOpen("ui.bundle"));
    EXPECT_FALSE(IsOpen("common.bundle"));
}

TEST_F(AssetCache, RemoveRequesterTakesTheLastEqualOne)
{
    CacheRequest request(false, 0);
    Listener* a = MakeListener("a");
    // The requesters are added as one, two, one. Removing "one" takes index 2 and leaves one, two;
    // taking the first match would leave two, one, which the checks below would catch.
    const UserData one = UserData::Make(1), two = UserData::Make(2);
    request.AddRequester(Cb(a), one);
    request.AddRequester(Cb(a), two);
    request.AddRequester(Cb(a), one);
    EXPECT_TRUE(request.RemoveRequester(Cb(a), one));
    ASSERT_EQ(request.requesters().size(), 2u);
    EXPECT_EQ(request.requesters()[0].callbackData, one);
    EXPECT_EQ(request.requesters()[1].callbackData, two);
}

TEST_F(AssetCache, PersistentEntriesSurviveOrdinaryClears)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*clear)();
        bool persistentSurvives;
    };
    const Case cases[] = {
        { "ClearAllCaches(false)", [] { Basalt::AssetCache::ClearAllCaches(false); }, true },
        { "ClearCache(false)", [] { Basalt::AssetCache::ClearCache("ui.bundle", false); }, true },
        { "ClearAllCaches(true)", [] { Basalt::AssetCache::ClearAllCaches(true); }, false },
        { "ForceClearAllCaches", [] { Basalt::AssetCache::ForceClearAllCaches(); }, false },
    };
    for (const Case& c : cases) {
        // Icon is persistent and Label is not, giving the bundle two references. A clear that
        // spares persistent entries leaves 1, a full one leaves 0.
        ASSERT_NE(AssetLoader::LoadAsset("ui.bundle", "Icon", true), nullptr) << c.name;
        ASSERT_NE(AssetLoader::LoadAsset("ui.bundle", "Label", false), nullptr) << c.name;
        c.clear();
        EXPECT_EQ(Basalt::AssetCache::HasItem("ui.bundle", "Icon"), c.persistentSurvives) << c.name;
        EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Label")) << c.name;
        EXPECT_EQ(Count("ui.bundle"), c.persistentSurvives ? 1 : 0) << c.name;
        // Removes what the row left behind, so that the next row starts with an empty cache and a
        // closed bundle.
        Basalt::AssetCache::ClearAllCaches(true);
        EXPECT_FALSE(IsOpen("ui.bundle")) << c.name;
    }
}

TEST_F(AssetCache, EveryEntryHoldsOneReferenceAndTheLastClearClosesTheBundles)
{
    for (const char* asset : { "Panel", "Icon", "Label" })
        ASSERT_NE(AssetLoader::LoadAsset("ui.bundle", asset, false), nullptr) << asset;
    // Three entries give ui.bundle a count of 3, while the bundles it depends on stay at 1: they
    // are held once for the open bundle, not once for each asset.
    EXPECT_EQ(Count("ui.bundle"), 3);
    EXPECT_EQ(Count("shared.bundle"), 1);
    EXPECT_EQ(Count("common.bundle"), 1);
    Basalt::AssetCache::ClearItem("ui.bundle", "Panel");
    Basalt::AssetCache::ClearItem("ui.bundle", "Icon");
    // Two of the three references are back, 3 - 2 = 1, and that last one still keeps the
    // dependencies open.
    EXPECT_EQ(Count("ui.bundle"), 1);
    EXPECT_TRUE(IsOpen("common.bundle"));
    Basalt::AssetCache::ClearItem("ui.bundle", "Label");
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(Basalt::AssetBundleManager::LoadedBundleNames().empty());
}

TEST_F(AssetCache, ClearingAnIndividualAssetUnloadsItAndATemplateGoesWithItsBundle)
{
    // The Ref turns false once its object is gone, which lets the test see unloading without
    // touching a dead pointer.
    Platform::Ref<Platform::Object> icon(AssetLoader::LoadAsset("ui.bundle", "Icon", false));
    Platform::Ref<Platform::Object> panel(AssetLoader::LoadAsset("ui.bundle", "Panel", false));
    Basalt::AssetCache::ClearItem("ui.bundle", "Icon");
    EXPECT_FALSE(icon); // a text is unloaded by itself
    EXPECT_TRUE(panel);
    // Panel holds the last reference, so this clear also closes the bundle. The template itself
    // outlives that until unused assets are swept.
    Basalt::AssetCache::ClearItem("ui.bundle", "Panel");
    EXPECT_TRUE(panel); // detached from its closed bundle, released with unused assets
    panel.Reset();
    // The 1 is the detached panel; the icon went earlier, when its own entry was cleared.
    EXPECT_EQ(Platform::AssetBundle::UnloadUnusedAssets(), 1u);
}

TEST_F(AssetCache, ClearItemOfAnUnknownKey)
{
    EXPECT_FALSE(Basalt::AssetCache::ClearItem("ui.bundle", "Nothing")); // no cache for the bundle yet
    AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    EXPECT_FALSE(Basalt::AssetCache::ClearItem("ui.bundle", "Nothing"));
    // The count covers both failed calls, so exactly one of them writes the message.
    EXPECT_EQ(Logged("Asset", "AssetCache.ClearItem() - there is no asset and no request for key Nothing in Basalt.AssetCache"), 1);
}

TEST_F(AssetCache, ClearingARequestCancelsItWithoutCallingAnyone)
{
    Listener* a = MakeListener("a");
    AssetLoader::LoadAssetAsync("ui.bundle", "Icon", Cb(a), {}, false);
    // Keeps the request alive past ClearItem, so its state can still be read after the cache has
    // dropped it.
    auto request = Basalt::AssetCache::GetRequest("ui.bundle", "Icon");
    EXPECT_TRUE(Basalt::AssetCache::ClearItem("ui.bundle", "Icon"));
    // Cancelling marks the request as failed, but unlike a real failure it does not call the
    // requesters.
    EXPECT_TRUE(request->DidFail());
    ASSERT_TRUE(FramesUntilIdle());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(IsOpen("ui.bundle"));
}

TEST_F(AssetCache, ClearBetweenTimesIncludesBothEnds)
{
    AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    // One fixed stamp serves as the reference for all windows, so the rows do not depend on the
    // clock.
    const int64_t stamp = Basalt::AssetCache::Find("ui.bundle", "Icon")->lastRequestTimestamp();
    struct Case {
        const char* name;
        int64_t start, end;
        bool cleared;
    };
    // A window includes both its ends: one that stops at stamp - 1 misses the entry and one that
    // stops at stamp takes it. A window whose end lies before its start contains nothing.
    const Case cases[] = {
        { "end before start", stamp + 10, stamp - 10, false },
        { "ends before", stamp - 20, stamp - 1, false },
        { "starts after", stamp + 1, stamp + 20, false },
        { "exactly at start", stamp, stamp + 20, true },
        { "exactly at end", stamp - 20, stamp, true },
    };
    for (const Case& c : cases) {
        // Only rows that cleared the entry need a new load; after the others it is still cached.
        if (!Basalt::AssetCache::HasItem("ui.bundle", "Icon"))
            AssetLoader::LoadAsset("ui.bundle", "Icon", false);
        // A new load brings its own time, so the stamp is put back before each clear.
        Basalt::AssetCache::Find("ui.bundle", "Icon")->SetLastRequestTimestamp(stamp);
        Basalt::AssetCache::ClearAllCachesBetween(c.start, c.end, false);
        EXPECT_EQ(!Basalt::AssetCache::HasItem("ui.bundle", "Icon"), c.cleared) << c.name;
    }
    // Persistent entries only with clearPersistent.
    Basalt::AssetCache::ClearAllCaches(true);
    AssetLoader::LoadAsset("ui.bundle", "Icon", true);
    Basalt::AssetCache::Find("ui.bundle", "Icon")->SetLastRequestTimestamp(stamp);
    // Start and end are the same moment, the smallest window that still contains the entry. Only
    // the persistence flag differs between this call and the next.
    Basalt::AssetCache::ClearAllCachesBetween(stamp, stamp, false);
    EXPECT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
    Basalt::AssetCache::ClearAllCachesBetween(stamp, stamp, true);
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
}

TEST_F(AssetCache, ClearItemsKeepsTheLowerCaseNamesOfTheSet)
{
    for (const char* asset : { "Panel", "Icon", "Label" })
        AssetLoader::LoadAsset("ui.bundle", asset, false);
    // Entry names are lowered before the lookup while the set is used as given. Icon becomes
    // "icon" and is kept; Label becomes "label", which the set lacks, so it is cleared.
    const std::set<std::string> keep { "icon", "Label" }; // "Label" is mixed case: never matches
    Basalt::AssetCache::ClearItems("ui.bundle", &keep);
    EXPECT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Label"));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Panel"));
    // A null set keeps no names, so the remaining Icon goes as well.
    Basalt::AssetCache::ClearItems("ui.bundle", static_cast<const std::set<std::string>*>(nullptr));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
}

TEST_F(AssetCache, CacheClearTimeIsZeroUntilTheFirstFullClear)
{
    EXPECT_EQ(Basalt::AssetCache::GetCacheClearTime(), 0);
    // Clearing a single bundle's cache does not count as a full clear and leaves the time at 0,
    // even with persistent entries included.
    Basalt::AssetCache::ClearCache("ui.bundle", true);
    EXPECT_EQ(Basalt::AssetCache::GetCacheClearTime(), 0);
    // Taken before the clear, so the comparison may be equal when both fall on the same clock
    // step.
    const int64_t before = Basalt::TimeUtils::BinaryStamp();
    Basalt::AssetCache::ClearAllCaches(false);
    EXPECT_GE(Basalt::AssetCache::GetCacheClearTime(), before);
}

TEST_F(AssetCache, AddingAKeyTwiceKeepsTheFirstEntry)
{
    // A different object under the same key; it shows which of the two the cache keeps.
    Platform::TextAsset other("other", "x");
    Platform::Object* icon = AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    EXPECT_FALSE(Basalt::AssetCache::Add("ui.bundle", "Icon", false, &other));
    EXPECT_EQ(Logged("Asset", "AssetCache: Loaded asset Icon twice.  This probably happened because it was loaded asynchronously and synchronously."), 1);
    // The entry still points at the first object, so pointers handed out by the earlier load stay
    // the cached ones.
    EXPECT_EQ(Basalt::AssetCache::Find("ui.bundle", "Icon")->assetObject(), icon);
    EXPECT_EQ(Basalt::CachedAsset::Find(&other), nullptr); // the refused entry is not found by its object
    EXPECT_EQ(Basalt::CachedAsset::Find(icon), Basalt::AssetCache::Find("ui.bundle", "Icon"));
}

TEST_F(AssetCache, EntriesAreFoundByTheIdentityOfTheirObject)
{
    // Thousands of live objects, each found as its own entry: keys never collide.
    EnableLogs(false);
    // Holding every object until the end keeps all addresses distinct; a freed address could be
    // reused and hide a mix-up.
    std::vector<std::unique_ptr<Platform::TextAsset>> objects;
    for (int i = 0; i < 5000; ++i) {
        objects.push_back(std::make_unique<Platform::TextAsset>(Cat({ "t", std::to_string(i) }), ""));
        ASSERT_TRUE(Basalt::AssetCache::Add(Basalt::CachedAsset::Create(Cat({ "t", std::to_string(i) }), "many.bundle", false, 0, objects.back().get())));
    }
    for (int i = 0; i < 5000; ++i) {
        auto entry = Basalt::CachedAsset::Find(objects[static_cast<size_t>(i)].get());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name(), Cat({ "t", std::to_string(i) }));
    }
    // Drops the entries while the vector still owns their objects, so no entry outlives its
    // object.
    Basalt::AssetCache::ForceClearAllCaches();
}

TEST_F(AssetCache, FailedRequestsStayUntilRemoved)
{
    Listener* a = MakeListener("a");
    AssetLoader::LoadAssetAsync("ui.bundle", "Missing", Cb(a), UserData::Make(1), false);
    ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
    // A failed load still calls its requesters, with a null object and their own data.
    EXPECT_THAT(calls, ElementsAre("a:Missing:none:1"));
    // The failed request stays in the cache under its key until it is removed explicitly.
    EXPECT_TRUE(Basalt::AssetCache::GetRequest("ui.bundle", "Missing")->DidFail());
    EXPECT_EQ(Logged("Asset", "Fatal Error: Asset not found in bundles: Missing"), 1);
    EXPECT_FALSE(IsOpen("ui.bundle")); // the failed load gave its reference back
    Basalt::AssetCache::ClearAllCachesFailedRequests();
    EXPECT_FALSE(Basalt::AssetCache::HasRequest("ui.bundle", "Missing"));
}

TEST_F(AssetCache, DumpListsEveryBundleCache)
{
    AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    AssetLoader::LoadAsset("common.bundle", "c1", false);
    // Raises only Icon's own count, which the dump shows. That count is separate from the
    // reference the entry holds on its bundle.
    Basalt::InstanceCache::Retain(Basalt::AssetCache::Find("ui.bundle", "Icon")->assetObject());
    // The bundle loaded first is listed first, although "common.bundle" would sort before
    // "ui.bundle".
    EXPECT_EQ(Basalt::AssetCache::DumpCachedInfo(), R"([{"ui.bundle":[{"name":"Icon","referencedCount":1}]},{"common.bundle":[{"name":"c1","referencedCount":0}]}])");
}

TEST_F(AssetCache, SetItemPersistent)
{
    AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    // Persistence can be changed after loading: the entry was loaded as not persistent and now
    // survives an ordinary clear.
    Basalt::AssetCache::SetItemPersistent("ui.bundle", "Icon", true);
    Basalt::AssetCache::ClearAllCaches(false);
    EXPECT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
}

// ---------------------------------------------------------------- instances

namespace {
// Reuses the setup above under a second suite name. Since the name hides the real cache, the tests
// write Basalt::InstanceCache in full.
class InstanceCache : public AssetCache {};
} // namespace

TEST_F(InstanceCache, TheLastDestroyedInstanceClearsItsAsset)
{
    auto* panel = AssetLoader::LoadAsset<Platform::ObjectTemplate>("ui.bundle", "Panel", false);
    ASSERT_NE(panel, nullptr);
    // Both ways to instantiate, by key and by template object, count on the same entry, so two
    // instances give 2.
    Platform::Ref<Platform::GameObject> a(Basalt::InstanceCache::Instantiate("ui.bundle", "Panel"));
    Platform::Ref<Platform::GameObject> b(Basalt::InstanceCache::Instantiate(panel, { 1, 2, 3 }, Platform::Quaternion::Identity()));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->Name(), "PanelRoot");
    EXPECT_EQ(b->GetTransform().Position(), Platform::Vector3(1, 2, 3));
    EXPECT_EQ(Basalt::AssetCache::Find("ui.bundle", "Panel")->referencedCount(), 2);

    EXPECT_TRUE(Basalt::InstanceCache::Destroy(a.Get()));
    EXPECT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Panel"));
    // The count goes from 1 to 0 and the entry is cleared at once, while the destroyed objects
    // themselves last until the frame ends.
    EXPECT_TRUE(Basalt::InstanceCache::Destroy(b.Get()));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Panel"));
    EXPECT_FALSE(IsOpen("ui.bundle"));
    Frame(); // destruction is carried out at the end of the frame
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
}

TEST_F(InstanceCache, AnInstanceOfAClearedEntryNeverClearsTheEntryThatReplacedIt)
{
    ASSERT_NE(AssetLoader::LoadAsset<Platform::ObjectTemplate>("ui.bundle", "Panel", false), nullptr);
    Platform::GameObject* first = Basalt::InstanceCache::Instantiate("ui.bundle", "Panel");
    ASSERT_NE(first, nullptr);
    Basalt::AssetCache::ClearAllCaches(false); // a scene switch: the entry goes, its instance stays
    EXPECT_FALSE(IsOpen("ui.bundle"));

    ASSERT_NE(AssetLoader::LoadAsset<Platform::ObjectTemplate>("ui.bundle", "Panel", false), nullptr);
    Platform::GameObject* second = Basalt::InstanceCache::Instantiate("ui.bundle", "Panel");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Count("ui.bundle"), 1);

    // The first instance belongs to the entry that was cleared. Counting it down by key would take
    // the new entry from 1 to 0 and close the bundle while the second instance still uses it.
    EXPECT_TRUE(Basalt::InstanceCache::Destroy(first));
    ASSERT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Panel"));
    EXPECT_EQ(Basalt::AssetCache::Find("ui.bundle", "Panel")->referencedCount(), 1);
    EXPECT_TRUE(IsOpen("ui.bundle"));
    EXPECT_TRUE(IsOpen("shared.bundle"));
    EXPECT_EQ(Count("ui.bundle"), 1);

    EXPECT_TRUE(Basalt::InstanceCache::Destroy(second));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Panel"));
    EXPECT_FALSE(IsOpen("ui.bundle"));
    EXPECT_FALSE(IsOpen("shared.bundle"));
    EXPECT_EQ(Basalt::InstanceCache::InstanceCount(), 0u);
}

TEST_F(InstanceCache, ObjectsItDidNotMakeAreLeftAlone)
{
    Platform::Ref<Platform::GameObject> other(Platform::GameObject::Create("Other"));
    EXPECT_FALSE(Basalt::InstanceCache::Destroy(other.Get()));
    EXPECT_FALSE(Basalt::InstanceCache::Destroy(nullptr));
    // Runs a frame so that a destruction wrongly requested above would be carried out and noticed.
    Frame();
    EXPECT_TRUE(other);
}

TEST_F(InstanceCache, OnlyCachedTemplatesInstantiate)
{
    // Instantiate only looks in the cache and does not start a load of its own.
    EXPECT_EQ(Basalt::InstanceCache::Instantiate("ui.bundle", "Panel"), nullptr); // not cached
    AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    EXPECT_EQ(Basalt::InstanceCache::Instantiate("ui.bundle", "Icon"), nullptr); // not a template
    // The refused attempt must not leave a count behind, or the entry would wait for an instance
    // that does not exist.
    EXPECT_EQ(Basalt::AssetCache::Find("ui.bundle", "Icon")->referencedCount(), 0);
    EXPECT_EQ(Basalt::InstanceCache::InstanceCount(), 0u);
}

TEST_F(InstanceCache, RetainAndReleaseByAssetObject)
{
    Platform::Object* icon = AssetLoader::LoadAsset("ui.bundle", "Icon", false);
    Platform::TextAsset unknown("u", "");
    // An object without an entry can be retained and released without effect, and Release answers
    // true because nothing holds it.
    Basalt::InstanceCache::Retain(&unknown);
    EXPECT_TRUE(Basalt::InstanceCache::Release(&unknown));
    Basalt::InstanceCache::Retain(icon);
    Basalt::InstanceCache::Retain(icon);
    // Two retains need two releases: 2 to 1 answers false, 1 to 0 answers true and clears the
    // entry.
    EXPECT_FALSE(Basalt::InstanceCache::Release(icon));
    EXPECT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
    EXPECT_TRUE(Basalt::InstanceCache::Release(icon));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
}
