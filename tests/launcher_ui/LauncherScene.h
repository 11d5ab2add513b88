#pragma once
// A first scene as the launcher ships it: Main, the loading screen with its confirm box, the user
// agreement and the touch effect, made from one object template through the type registry. The
// game module is played by a scripted hot-code runtime whose game manager counts the calls it
// gets, so a test can hand over (Main::OnUpdated) and see CheckLoading arrive.
#include "LauncherTestSupport.h"
#include "launcher/IGameManager.h"
#include "launcher/LoadingConfirmBox.h"
#include "launcher/SceneLoading.h"
#include "launcher/TouchEffect.h"
#include "launcher/UserAgreement.h"
#include "platform/ObjectTemplate.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/hotcode/ScriptedHotCodeRuntime.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LauncherUiTests {

class CountingGameManager final : public Morrow::IGameManager {
public:
    int init = 0, deInit = 0, gotoNextPhase = 0, checkLoading = 0;
    void Init() override { ++init; }
    void DeInit() override { ++deInit; }
    void Tick() override { }
    void PhysicsTick() override { }
    void LateTick() override { }
    void GotoNextPhase() override { ++gotoNextPhase; }
    void RestartApp() override { }
    void CheckLoading() override { ++checkLoading; }
    void OnLowMemory() override { }
};

// The first scene's document; every id is unique among objects and components.
extern const char* const FIRST_SCENE;

class LauncherScene : public LauncherTest {
protected:
    CountingGameManager manager;
    Platform::ScriptedHotCodeRuntime runtime;
    // Object templates the launcher services answer, by "bundle/name"; with realTemplates the
    // default hook reads them from the bundles BuildBundles made instead.
    std::map<std::string, std::shared_ptr<const Platform::ObjectTemplate>> templates;
    std::map<std::string, int> templateLoads;
    std::map<std::string, bool> templatePersistent; // as the last load asked
    bool realTemplates = false;

    Morrow::SceneLoading* loading = nullptr;
    Morrow::LoadingConfirmBox* box = nullptr;
    Morrow::UserAgreement* agreement = nullptr;
    Morrow::TouchEffect* touch = nullptr;

    void SetUp() override;
    void TearDown() override;

    // Loads the first scene for a screen of this size.
    void LoadFirstScene(int screenWidth = 1920, int screenHeight = 1080);
    // The first hand-over: the game manager is found, Init and GotoNextPhase run.
    void HandOver();

    // Builds bundles (and the manifest bundle) into the platform folder below the streaming
    // folder, and registers the asset types, so that Main adds the real asset loader and scene
    // manager.
    void BuildBundles(const std::vector<Platform::BundleSource>& bundles);

    // Ships "Strings/enUS/UPDATE.txt" with these lines (TAG TAB TEXT) and loads the category.
    void ShipStrings(const std::map<std::string, std::string>& texts);

    static std::shared_ptr<const Platform::ObjectTemplate> Parse(const std::string& json);
    Platform::GameObject* Child(Platform::GameObject& parent, const std::string& path) const;
};

} // namespace LauncherUiTests
