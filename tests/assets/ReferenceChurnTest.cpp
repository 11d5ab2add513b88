// Reference counting under churn: random loads, unloads, cache clears, instances of cached
// templates made and destroyed (older ones often after their entry was cleared and loaded
// again), and asset handles loading, spawning and returning pooled instances, copied, destroyed
// (often while their load is still under way) and carried across scene switches, over bundles
// with shared dependencies; once everything taken is given back, every bundle is closed and every
// count is zero.
#include "AssetsFixture.h"

#include "framework/assets/ABObject.h"
#include "framework/assets/AssetLoaderInstance.h"
#include "framework/assets/InstanceCache.h"
#include "platform/ObjectPool.h"

#include <random>
#include <set>

using namespace AssetTests;
using Basalt::AssetBundleManager;
using Basalt::AssetCache;
using Basalt::AssetLoader;

namespace {

const std::vector<std::string> BUNDLES { "base.bundle", "a.bundle", "b.bundle", "c.bundle", "d.bundle", "e.bundle" };
const std::vector<std::string> ASSETS { "x", "y", "z", "t", "missing" };

class AssetBundleManagerChurn : public AssetsFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        AssetsFixture::SetUp();
        EnableLogs(false);
        auto texts = [](const std::string& b) { return std::vector<Platform::BundleAssetSource> { Text("x", b + "x"), Text("y", b + "y"), Text("z", b + "z"), Template("t") }; };
        // base <- a, b <- c <- d; e stands alone.
        Build({ Bundle("base.bundle", texts("base")), Bundle("a.bundle", texts("a"), { "base.bundle" }),
                Bundle("b.bundle", texts("b"), { "base.bundle" }), Bundle("c.bundle", texts("c"), { "a.bundle", "b.bundle" }),
                Bundle("d.bundle", texts("d"), { "c.bundle" }), Bundle("e.bundle", texts("e")) });
        StartLoader();
    }

    void TearDown() override
    {
        Basalt::ABObject::ResetForTests();
        AssetsFixture::TearDown();
    }

    // An open record never has fewer than one reference, and every dependency it names is open
    // or still loading (else loads from it would wait for ever).
    static void CheckOpenRecords()
    {
        for (const std::string& name : AssetBundleManager::LoadedBundleNames()) {
            auto record = AssetBundleManager::FindRecord(name);
            if (!record->assetBundle())
                continue;
            ASSERT_GE(record->referencedCount(), 1) << name;
            for (const std::string& dependency : AssetBundleManager::DependencyRecord(name).value_or(std::vector<std::string> {})) {
                auto held = AssetBundleManager::FindRecord(dependency);
                ASSERT_TRUE((held && held->assetBundle()) || AssetBundleManager::IsLoadingAssetBundle(dependency))
                    << dependency << " closed under " << name;
            }
        }
    }
};

} // namespace

TEST_P(AssetBundleManagerChurn, EndsWithEveryBundleClosedAndEveryCountZero)
{
    std::mt19937 rng(GetParam());
    auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    std::vector<std::string> heldSync;                 // LoadAssetBundle references to give back
    std::vector<std::string> heldAsync;                // LoadAssetBundleAsync references, given back once idle
    std::vector<std::shared_ptr<Basalt::AssetLoaderInstance>> loaders;
    struct Made {
        Platform::GameObject* instance;
        std::shared_ptr<Basalt::CachedAsset> entry; // the entry it was made from
    };
    std::vector<Made> instances; // made through the instance cache, not yet destroyed
    std::set<const Basalt::CachedAsset*> clearedByTheTest; // entries a clear or an unload removed
    int callbacks = 0;
    std::vector<std::shared_ptr<Basalt::ABObject>> handles;
    struct Spawned {
        std::shared_ptr<Basalt::ABObject> handle;
        Platform::Ref<Platform::GameObject> instance;
    };
    std::vector<Spawned> spawned;
    auto pickHandle = [&]() -> std::shared_ptr<Basalt::ABObject> { return handles.empty() ? nullptr : handles[rng() % handles.size()]; };

    for (int step = 0; step < 600; ++step) {
        switch (rng() % 20) {
        case 0:
        case 1: AssetLoader::LoadAsset(pick(BUNDLES), pick(ASSETS), rng() % 2 == 0); break;
        case 2:
        case 3:
            AssetLoader::LoadAssetAsync(pick(BUNDLES), pick(ASSETS),
                                        Basalt::ObjectCallback::Lambda([&](const std::string&, Platform::Object*, const Platform::UserData&) { ++callbacks; }),
                                        {}, rng() % 2 == 0);
            break;
        case 4: Frame(); break;
        case 5: AssetCache::ClearCache(pick(BUNDLES), rng() % 2 == 0); break;
        case 6:
            if (rng() % 4 == 0)
                AssetCache::ClearAllCaches(rng() % 2 == 0);
            else
                AssetCache::ClearItem(pick(BUNDLES), pick(ASSETS));
            break;
        case 7: {
            // A synchronous open is refused while the bundle loads asynchronously and then takes
            // no reference of its own; dependency references it took for a record it made go
            // back at once, as the asset loader does.
            const std::string b = pick(BUNDLES);
            const bool hadRecord = AssetBundleManager::HasDependencyRecord(b);
            if (AssetBundleManager::LoadAssetBundle(b, true))
                heldSync.push_back(b);
            else if (!hadRecord && AssetBundleManager::HasDependencyRecord(b))
                AssetBundleManager::UnloadDependencies(b);
            break;
        }
        case 8:
            if (!heldSync.empty()) {
                const size_t i = rng() % heldSync.size();
                AssetBundleManager::UnloadAssetBundle(heldSync[i]);
                heldSync.erase(heldSync.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        case 9: {
            const std::string b = pick(BUNDLES);
            AssetBundleManager::LoadAssetBundleAsync(b);
            heldAsync.push_back(b);
            break;
        }
        case 10:
            if (loaders.empty() || rng() % 2 == 0)
                loaders.push_back(AssetLoader::GetLoader());
            loaders[rng() % loaders.size()]->LoadAsset(pick(BUNDLES), pick(ASSETS), false);
            break;
        case 11:
            if (!loaders.empty()) {
                const size_t i = rng() % loaders.size();
                loaders[i]->Release();
                loaders.erase(loaders.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        case 12: {
            const std::string b = pick(BUNDLES);
            if (Platform::GameObject* made = Basalt::InstanceCache::Instantiate(b, "t")) {
                made->MarkSurviveSceneLoad(); // given back by the test, not by a scene switch
                instances.push_back({ made, AssetCache::Find(b, "t") });
            }
            break;
        }
        case 13:
            if (!instances.empty()) {
                const size_t i = rng() % instances.size();
                ASSERT_TRUE(Basalt::InstanceCache::Destroy(instances[i].instance));
                instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(i));
                // Destroying an instance never takes away an entry that other live instances
                // were made from, unless something else cleared that entry before.
                for (const Made& live : instances) {
                    if (!clearedByTheTest.contains(live.entry.get())) {
                        ASSERT_EQ(AssetCache::Find(live.entry->assetBundleName(), "t"), live.entry) << "step " << step;
                    }
                }
            }
            break;
        case 14:
        case 15: {
            Basalt::ABObject::persistent = rng() % 2 == 0;
            auto h = std::make_shared<Basalt::ABObject>();
            h->assetPath = pick(BUNDLES) + "," + (rng() % 3 == 0 ? pick(ASSETS) : std::string("t"));
            h->Load();
            handles.push_back(std::move(h));
            break;
        }
        case 16:
            if (auto h = pickHandle()) {
                Platform::Transform* t = rng() % 2 == 0 ? h->Instance() : h->Instance(Platform::Vector3(1, 2, 3), Platform::Quaternion::Identity());
                if (t)
                    spawned.push_back({ h, Platform::Ref<Platform::GameObject>(&t->GetGameObject()) });
            }
            break;
        case 17:
            if (!spawned.empty()) {
                const size_t i = rng() % spawned.size();
                if (Platform::GameObject* go = spawned[i].instance.Get())
                    spawned[i].handle->Uninstance(&go->GetTransform(), rng() % 2 == 0 ? 0.0f : 0.05f);
                spawned.erase(spawned.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        case 18:
            if (auto h = pickHandle()) {
                if (rng() % 2 == 0) {
                    handles.push_back(std::make_shared<Basalt::ABObject>(*h)); // a copy
                } else {
                    h->Destroy();
                    std::erase(handles, h);
                }
            }
            break;
        case 19:
            if (rng() % 3 == 0) {
                // What the scene manager does on a switch.
                engine->BeginSingleScene();
                AssetCache::ClearAllCaches(false);
            } else {
                Frame();
            }
            break;
        }
        for (const Made& live : instances)
            if (AssetCache::Find(live.entry->assetBundleName(), "t") != live.entry)
                clearedByTheTest.insert(live.entry.get());
        CheckOpenRecords();
    }

    // Give back everything that was taken.
    for (const Spawned& s : spawned)
        if (Platform::GameObject* go = s.instance.Get())
            s.handle->Uninstance(&go->GetTransform());
    for (auto& h : handles)
        h->Destroy();
    handles.clear();
    Basalt::ABObject::ClearAll();
    if (Platform::ObjectPool* pool = Platform::ObjectPool::Find(Basalt::ABObject::POOL_NAME)) {
        EXPECT_EQ(pool->TemplatePoolCount(), 0u);
    }
    for (const Made& live : instances)
        ASSERT_TRUE(Basalt::InstanceCache::Destroy(live.instance));
    for (auto& l : loaders)
        l->Release();
    ASSERT_TRUE(FramesUntilIdle());
    for (const std::string& b : heldSync)
        AssetBundleManager::UnloadAssetBundle(b);
    for (const std::string& b : heldAsync)
        AssetBundleManager::UnloadAssetBundle(b);
    AssetCache::ClearAllCaches(true);
    AssetCache::ClearAllCachesFailedRequests();

    EXPECT_GT(callbacks, 0);
    EXPECT_EQ(Basalt::InstanceCache::InstanceCount(), 0u);
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(AssetBundleManager::LoadedBundleNames().empty());
    for (const std::string& b : BUNDLES) {
        EXPECT_EQ(Count(b), 0) << b;
        EXPECT_FALSE(AssetBundleManager::DependencyRecord(b)) << b;
        if (Basalt::AssetCache* cache = AssetCache::Get(b)) {
            EXPECT_EQ(cache->EntryCount(), 0u) << b;
            EXPECT_EQ(cache->RequestCount(), 0u) << b;
        }
    }
}

// The end of Range is excluded, so the seeds are 1 to 20.
INSTANTIATE_TEST_SUITE_P(AssetBundleManager, AssetBundleManagerChurn, ::testing::Range(1u, 21u));
