/*
 * Loads scenes out of a bundle file built for each test and checks what happens to the objects
 * already alive. SetUp() creates an engine on a manual clock, then writes and opens
 * "levels.bundle" with two scenes and one asset of another type. The tests load by scene name
 * through the asynchronous or the blocking call, then look objects up by name. Engine and open
 * bundles are shared state, so TearDown() clears both.
 */
#include "BundleTestSupport.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/bundle/SceneLoader.h"

#include <gmock/gmock.h>

using namespace BundleTests;
using Platform::BundleResult;
using Platform::SceneLoadMode;

namespace {

class SceneLoader : public BundleTest {
protected:
    // Declared before the engine, which holds a pointer to it, so that the clock is destroyed
    // later.
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;

    void SetUp() override
    {
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        const std::string path = WriteBundle(dir, "levels.bundle",
                                             { Template("Arena", "ArenaRoot", "Scene"), Template("Town", "TownRoot", "Scene"),
                                               Template("NotAScene", "Prefab") });
        ASSERT_TRUE(Platform::AssetBundle::LoadFromFile(path));
    }
    // The engine goes first, while the bundles are still open; the base class then resets them.
    // gtest also runs this when SetUp() stops at its ASSERT.
    void TearDown() override
    {
        engine.reset();
        BundleTest::TearDown();
    }
};

} // namespace

TEST_F(SceneLoader, SingleLoadReplacesTheSceneAndKeepsSurvivors)
{
    auto* keeper = Platform::GameObject::Create("Keeper");
    keeper->MarkSurviveSceneLoad();
    // The handle turns false once its object is destroyed, which is how the test sees that the old
    // scene went away.
    Platform::Ref<Platform::GameObject> old(Platform::GameObject::Create("Old"));
    auto request = Platform::SceneLoader::LoadSceneAsync("Arena", SceneLoadMode::Single);
    EXPECT_LT(request->progress(), 1.0f);
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->result(), BundleResult::Ok) << request->error();
    EXPECT_FLOAT_EQ(request->progress(), 1.0f);
    // The document has two objects, but "Child" has parent 1 and so is not a root.
    ASSERT_EQ(request->roots().size(), 1u);
    EXPECT_EQ(request->roots()[0]->Name(), "ArenaRoot");
    EXPECT_FALSE(old);
    EXPECT_NE(Platform::GameObject::Find("Keeper"), nullptr);
    EXPECT_NE(Platform::GameObject::Find("Child"), nullptr);
}

TEST_F(SceneLoader, AdditiveLoadKeepsTheCurrentScene)
{
    Platform::Ref<Platform::GameObject> old(Platform::GameObject::Create("Old"));
    ASSERT_EQ(Platform::SceneLoader::LoadScene("Town", SceneLoadMode::Additive), BundleResult::Ok);
    EXPECT_TRUE(old);
    EXPECT_NE(Platform::GameObject::Find("TownRoot"), nullptr);
}

TEST_F(SceneLoader, OnlySceneAssetsOfOpenBundlesLoad)
{
    for (const char* name : { "Nowhere", "NotAScene" }) {
        auto request = Platform::SceneLoader::LoadSceneAsync(name);
        // A scene that cannot be found gives a request that is finished at once, so there is no
        // waiting here.
        EXPECT_TRUE(request->isDone()) << name;
        EXPECT_EQ(request->result(), BundleResult::SceneNotFound) << name;
        std::string error;
        EXPECT_EQ(Platform::SceneLoader::LoadScene(name, SceneLoadMode::Single, &error), BundleResult::SceneNotFound) << name;
        EXPECT_FALSE(error.empty());
    }
    // Closing the bundle also takes its scenes out of the lookup.
    Platform::AssetBundle::FindLoaded("levels.bundle")->Unload(true);
    EXPECT_EQ(Platform::SceneLoader::FindSceneBundle("Arena"), nullptr);
    EXPECT_EQ(Platform::SceneLoader::LoadSceneAsync("Arena")->result(), BundleResult::SceneNotFound);
}
