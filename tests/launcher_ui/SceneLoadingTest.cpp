// The loading screen in the first scene: fitting, the progress range, the stall detector, the
// update bar and its tips, the restart mark, and replacing the screen.
#include "LauncherScene.h"
#include "framework/assets/AssetBundleLoadOperation.h"
#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/SceneMgr.h"
#include "launcher/Main.h"
#include "platform/Time.h"
#include "platform/bundle/AssetBundle.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::FloatEq;

namespace {

// Runs the loading screen of a freshly loaded first scene through frames and direct calls, then
// reads back its widgets, its range fields and the calls the game manager received. A test loads
// the scene before it touches the screen, the dialog or the touch effect, and ships strings or
// builds bundles ahead of that load. Progress reaches the bar in two ways: straight through
// SetProgress, or frame by frame from a progress function or, without one, from the asset loader.
// The stall tests also hand over to the game before they count seconds.
class SceneLoading : public LauncherUiTests::LauncherScene {
protected:
    // What the progress function returns. A new value reaches the bar when a frame runs, not when
    // it is assigned.
    float progress = 0;

    // Visible, following `progress`.
    void ShowFollowing()
    {
        // The lambda captures the fixture and not a copy of the value, so a test can change
        // progress later without setting the function again.
        loading->CurrentProgress([this] { return progress; });
        loading->Show(true, 1.0f);
    }
    // Frames covering this many seconds of real (and game) time, a second at a time.
    void Seconds(int seconds)
    {
        // Whole-second steps let a test stop just short of a limit: Seconds(17) and then
        // Seconds(1) look at the stall detector on both sides of 18.
        for (int i = 0; i < seconds; ++i)
            Frame(1.0);
    }
    // The slider's own value, after clamping and mapping into the range, so it can differ from the
    // progress that was fed in.
    float Bar() const { return loading->m_progress->Value(); }
};

TEST_F(SceneLoading, TheTemplateMakesTheScreenWithEveryReference)
{
    LoadFirstScene();
    EXPECT_EQ(loading->m_BGtransform->GetGameObject().Name(), "Background");
    EXPECT_EQ(loading->m_progress->GetGameObject().Name(), "Progress");
    // The tips image and the tips label are two components of one object, hence the same name
    // twice.
    EXPECT_EQ(loading->m_tipsImg->GetGameObject().Name(), "Tips");
    EXPECT_EQ(loading->m_tipsLb->GetGameObject().Name(), "Tips");
    EXPECT_EQ(loading->m_restartBtn->GetGameObject().Name(), "Restart");
    EXPECT_EQ(loading->m_UpdateBG->Name(), "UpdateBG");
    EXPECT_EQ(loading->m_UpdateProgress->GetGameObject().Name(), "UpdateProgress");
    // The canvas is a component of the screen's own object, so the reference is compared with that
    // component and not by a name.
    EXPECT_EQ(loading->m_canvas.Get(), loading->GetComponent<Platform::Ui::Canvas>());
    EXPECT_EQ(box->m_BtnMid->GetGameObject().Name(), "Mid");
    EXPECT_EQ(box->m_labCancel->text, "cancel");
    EXPECT_EQ(box->goReward->Name(), "Reward");
    EXPECT_EQ(agreement->m_url2, "https://127.0.0.1/privacy");
    EXPECT_EQ(touch->desTime, 0.4f);
}

TEST_F(SceneLoading, FitsTheBackgroundToTheScreen)
{
    // The expected scale is the screen's aspect ratio over 1920/1080, capped at 1. For 1600 x 1200
    // that is 1.333 / 1.778 = 0.75; 2400 x 1080 would give 1.25 and stays at 1. The portrait case
    // shrinks to about 0.316.
    const struct {
        int width, height;
        float scale;
    } cases[] = {
        { 2400, 1080, 1.0f },
        { 1920, 1080, 1.0f },
        { 1600, 1200, 0.75f },
        { 1080, 1920, (1080.0f / 1920.0f) / (1920.0f / 1080.0f) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        LoadFirstScene(c.width, c.height);
        const Platform::Vector3 scale = loading->m_BGtransform->LocalScale();
        EXPECT_THAT(scale.x, FloatEq(c.scale));
        EXPECT_THAT(scale.y, FloatEq(c.scale));
        EXPECT_EQ(scale.z, 1.0f);
        // The next round loads the scene again with no frame in between, so the old roots have to
        // go at once. Otherwise two first scenes would stand side by side.
        for (Platform::GameObject* root : engine->RootObjects())
            Platform::DestroyImmediate(root);
    }
}

TEST_F(SceneLoading, ARangeBelowTheShownValueStartsFromZero)
{
    LoadFirstScene();
    loading->Show(true, 1.0f);
    loading->SetProgress(0.8f);
    EXPECT_THAT(Bar(), FloatEq(0.8f));

    // The new maximum 0.5 lies below the shown 0.8, so the range cannot begin at the bar's
    // position; the minimum and the last value both go back to 0.
    loading->Show(true, 0.5f);
    EXPECT_EQ(loading->m_minProgress, 0.0f);
    EXPECT_EQ(loading->m_maxProgress, 0.5f);
    EXPECT_EQ(loading->m_lastProgress, 0.0f);
    // Half of the range 0 to 0.5: 0 + 0.5 * 0.5 = 0.25.
    loading->SetProgress(0.5f);
    EXPECT_THAT(Bar(), FloatEq(0.25f));

    // A range above the shown value starts where the bar stands, and the bar never moves back.
    loading->Show(true, 1.0f);
    // The range is now 0.25 to 1, so an input of 0 maps to the 0.25 already shown.
    loading->SetProgress(0);
    EXPECT_THAT(Bar(), FloatEq(0.25f));
    loading->SetProgress(1);
    EXPECT_THAT(Bar(), FloatEq(1.0f));
    // This maps to 0.25 + 0.5 * 0.75 = 0.625, which is less than the shown 1, so the bar keeps its
    // value.
    loading->SetProgress(0.5f);
    EXPECT_THAT(Bar(), FloatEq(1.0f));
    loading->SetProgress(7);
    EXPECT_THAT(Bar(), FloatEq(1.0f)) << "inputs are clamped into 0..1";
}

TEST_F(SceneLoading, AStallOf18SecondsCallsCheckLoadingOnceAndTheNextChangeRearms)
{
    LoadFirstScene();
    HandOver();
    ShowFollowing();
    // The detector is armed by a change of the value and not by Show. Here progress has been 0
    // from the start, so even 30 seconds report nothing.
    Seconds(30);
    EXPECT_EQ(manager.checkLoading, 0) << "a value that never moved is no stall";

    progress = 0.3f;
    // This frame delivers the change before the counting starts. Without it the first counted
    // second would bring the change and the 18 second limit would be reached one step later.
    Frame();
    Seconds(17);
    EXPECT_EQ(manager.checkLoading, 0);
    Seconds(1);
    EXPECT_EQ(manager.checkLoading, 1);
    // More than three further periods of 18 seconds: a detector that rearmed itself by time would
    // report again here.
    Seconds(60);
    EXPECT_EQ(manager.checkLoading, 1) << "once per stall";

    progress = 0.4f;
    Frame();
    Seconds(18);
    EXPECT_EQ(manager.checkLoading, 2) << "the change armed the detector again";

    // Real time counts: a paused game is still watched.
    Platform::Time::SetTimeScale(0);
    progress = 0.5f;
    Frame();
    Seconds(18);
    EXPECT_EQ(manager.checkLoading, 3);
    Platform::Time::SetTimeScale(1);

    // Show disarms it: the new range starts at the shown value, which then stands still.
    progress = 0.6f;
    // Shows 0.6 and arms the detector, so that the following Show has something to disarm.
    Frame();
    loading->Show(true, 1.0f);
    // In the new range 0.6 to 1 an input of 0 maps to 0.6, which is no change. Left at 0.6, the
    // input would map to 0.6 + 0.6 * 0.4 = 0.84 and arm the detector again.
    progress = 0;
    Seconds(30);
    EXPECT_THAT(Bar(), FloatEq(0.6f));
    EXPECT_EQ(manager.checkLoading, 3);
}

// A bundle open that got stuck part-way (a download that stopped), given out by the asset
// loader's bundle-loader hook in place of the real open for one bundle.
class StalledOpen final : public Basalt::AssetBundleLoadOperation {
public:
    explicit StalledOpen(std::string name) : AssetBundleLoadOperation(std::move(name)) {}
    // The progress reported while the open is not done. The test moves it by hand, so it stands
    // still for as long as a stall is wanted.
    float at = 0.5f;
    bool done = false;
    bool isDone() const override { return done; }
    // Once done is set the open reports 1 whatever the other field holds, so a finished open
    // cannot look half loaded.
    float progress() const override { return done ? 1.0f : at; }
};

TEST_F(SceneLoading, FollowsTheAssetLoadsWhenNoProgressFunctionIsSetAndCatchesTheirStall)
{
    Platform::BundleSource world;
    world.name = "world.bundle";
    world.assets = { { "Region1", "TextAsset", std::string(20000, 'r') }, { "Region2", "TextAsset", "two" } };
    Platform::BundleSource music;
    music.name = "music.bundle";
    music.assets = { { "Theme", "TextAsset", "la la" } };
    BuildBundles({ world, music });
    // Shared with whoever receives the operation from the hook, so the test can move or finish the
    // open while it is in use.
    std::shared_ptr<StalledOpen> stalled;
    Basalt::AssetLoader::AssetBundleLoader = [&](const std::string& name, const std::string& path)
        -> std::shared_ptr<Basalt::AssetBundleLoadOperation> {
        // Stores the operation for the test and hands out the same object in one step. Other
        // bundles go through the real open below.
        if (name == "music.bundle")
            return stalled = std::make_shared<StalledOpen>(name);
        return std::make_shared<Basalt::AssetBundleCreateOperation>(name, Platform::AssetBundle::LoadFromFileAsync(path));
    };
    LoadFirstScene();
    ASSERT_NE(Basalt::AssetLoader::Get(), nullptr) << "Main added the real asset loader";
    HandOver();
    // With a progress function set, the screen would follow that one and this test would not
    // exercise the asset loader.
    ASSERT_FALSE(loading->CurrentProgress());

    // The game's next phase: the screen shows, the loads start, the loader takes its snapshot.
    loading->Show(true, 1.0f);
    std::vector<std::string> loaded;
    // Records an asset only if an object came with it, so two entries mean that both regions
    // really loaded and not merely that two callbacks ran.
    const auto done = Basalt::ObjectCallback::Lambda(
        [&](const std::string& asset, Platform::Object* object, const Platform::UserData&) { if (object) loaded.push_back(asset); });
    Basalt::AssetLoader::LoadAssetAsync("world.bundle", "Region1", done, {}, false);
    Basalt::AssetLoader::LoadAssetAsync("world.bundle", "Region2", done, {}, false);
    Basalt::AssetLoader::LoadAssetAsync("music.bundle", "Theme", done, {}, false);
    // Called after the three requests, so that the snapshot covers them.
    ASSERT_TRUE(Basalt::AssetLoader::BeginProgress());
    ASSERT_NE(stalled, nullptr);
    const float start = Basalt::AssetLoader::CurrentProgress();
    EXPECT_LT(start, 0.5f);

    // The bar follows every frame, never back, until the world's loads are through.
    std::vector<float> shown;
    // The condition also samples the bar each time it is evaluated. It asks for equality with the
    // loader besides the two loads, since the bar may trail the loader; the range is 0 to 1, so
    // the two values compare directly.
    ASSERT_TRUE(FramesUntil([&] {
        shown.push_back(Bar());
        return loaded.size() == 2 && Basalt::AssetLoader::CurrentProgress() == Bar();
    }));
    // Equal neighbours count as sorted, so frames without progress are fine and only a step back
    // fails.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    const float stuck = Bar();
    EXPECT_GT(stuck, start);
    EXPECT_LT(stuck, 1.0f) << "the music is not loaded";
    EXPECT_EQ(manager.checkLoading, 0);

    // Nothing moves any more: after 18 s of real time the game manager hears of it, once.
    Seconds(17);
    EXPECT_EQ(manager.checkLoading, 0);
    Seconds(1);
    EXPECT_EQ(manager.checkLoading, 1);
    Seconds(40);
    EXPECT_EQ(manager.checkLoading, 1);
    EXPECT_THAT(Bar(), FloatEq(stuck));

    // The stalled open moves on: so does the bar.
    stalled->at = 0.9f;
    Frame();
    EXPECT_GT(Bar(), stuck);

    // A range maps the loader's progress into it.
    Basalt::AssetLoader::EndProgress();
    // With no snapshot the loader's progress counts as 1, which this range maps to 0 + 1 * 0.5.
    loading->Show(true, 0.5f); // below the shown value: starts from 0
    Frame();
    EXPECT_THAT(Bar(), FloatEq(0.5f)) << "no snapshot counts as done";
    // The hook is static and its lambda refers to a local variable of this test, so it must not
    // stay installed after the test returns.
    Basalt::AssetLoader::AssetBundleLoader = nullptr;
    stalled->done = true;
}

TEST_F(SceneLoading, TheReplacementScreenAndTheTouchEffectOutliveASceneSwitchTheSplashDoesNot)
{
    Platform::BundleSource panel;
    panel.name = std::string(Morrow::Main::SPLASH_BUNDLE);
    panel.assets = { { std::string(Morrow::Main::PELICAN_SPLASH_NAME), "ObjectTemplate", R"({ "objects": [ { "id": 1, "name": "Splash" } ] })" },
        { "SceneLoading", "ObjectTemplate",
            R"({ "objects": [ { "id": 1, "name": "NewLoading", "components": [ { "type": "Morrow.SceneLoading" } ] } ] })" } };
    Platform::BundleSource effects;
    effects.name = std::string(Morrow::TouchEffect::EFFECT_BUNDLE);
    effects.assets = { { std::string(Morrow::TouchEffect::EFFECT_NAME), "ObjectTemplate", R"({ "objects": [ { "id": 1, "name": "Spark" } ] })" } };
    BuildBundles({ panel, effects });
    realTemplates = true;
    LoadFirstScene();
    HandOver();
    ASSERT_NE(Basalt::SceneMgr::Get(), nullptr) << "Main added the real scene manager";

    const std::string splashKey = std::string(Morrow::Main::SPLASH_BUNDLE) + "/" + std::string(Morrow::Main::PELICAN_SPLASH_NAME);
    const std::string loadingKey = std::string(Morrow::Main::SPLASH_BUNDLE) + "/SceneLoading";
    const std::string effectKey = std::string(Morrow::TouchEffect::EFFECT_BUNDLE) + "/" + std::string(Morrow::TouchEffect::EFFECT_NAME);
    Morrow::SceneLoading::LoadNewLoading();
    ASSERT_EQ(Morrow::SceneLoading::Instance->GetGameObject().Name(), "NewLoading");
    touch->SpawnEffect({ 10, 10 });
    // Comparing whole maps checks two things: the persistent flag of each template, and that no
    // template besides these three was loaded.
    EXPECT_EQ(templatePersistent, (std::map<std::string, bool> { { splashKey, false }, { loadingKey, true }, { effectKey, true } }));
    const auto cached = [](const std::string& key) {
        // Splits a key at its first slash into bundle and asset, the two parts the cache is asked
        // for. This relies on bundle names that contain no slash.
        const size_t slash = key.find('/');
        return Basalt::AssetCache::HasItem(key.substr(0, slash), key.substr(slash + 1));
    };
    // All three are cached before the switch, so an entry missing afterwards was removed by it and
    // not simply never loaded.
    ASSERT_TRUE(cached(splashKey) && cached(loadingKey) && cached(effectKey));

    // The game's first mode switch clears the cache of everything not persistent.
    Basalt::SceneMgr::RegisterSecne(std::make_shared<Basalt::Scene>());
    Basalt::SceneMgr::SetNextMode(0);
    Frame();
    Frame();
    EXPECT_FALSE(cached(splashKey)) << "the splash goes with the first scene switch";
    EXPECT_TRUE(cached(loadingKey));
    EXPECT_TRUE(cached(effectKey));
    EXPECT_NE(Basalt::AssetBundleManager::FindRecord(std::string(Morrow::TouchEffect::EFFECT_BUNDLE)), nullptr)
        << "and so does the effect's bundle";

    // Both go on working from the cache: the effect spawns without a new load.
    const int effectLoads = templateLoads[effectKey];
    touch->SpawnEffect({ 20, 20 });
    EXPECT_EQ(templateLoads[effectKey], effectLoads);
    const auto& children = touch->GetTransform().Children();
    // One spark from before the switch and one from after it, so the running effect survived as
    // well as its template.
    EXPECT_EQ(std::count_if(children.begin(), children.end(), [](const Platform::Transform* t) { return t->GetGameObject().Name() == "Spark"; }), 2);
}

TEST_F(SceneLoading, ShowingAndHidingSwitchTheCanvasTheObjectAndTheDialog)
{
    LoadFirstScene();
    loading->Show(false, 1.0f);
    EXPECT_FALSE(loading->Visible());
    EXPECT_FALSE(loading->GetGameObject().ActiveSelf());
    EXPECT_FALSE(loading->m_canvas->Enabled());

    box->Show("left over", Morrow::ConfirmAction(), std::nullopt);
    // Set while the screen is hidden, to prove that a tip from an earlier phase does not reappear
    // with the screen.
    loading->TipsText("old tip");
    loading->Show(true, 1.0f);
    EXPECT_TRUE(loading->Visible());
    EXPECT_TRUE(loading->GetGameObject().ActiveSelf());
    EXPECT_TRUE(loading->m_canvas->Enabled());
    EXPECT_FALSE(box->GetGameObject().ActiveSelf()) << "becoming visible hides the dialog";
    EXPECT_EQ(loading->TipsText(), "");
    EXPECT_FALSE(loading->m_tipsImg->Enabled());

    loading->TipsText("a tip");
    EXPECT_TRUE(loading->m_tipsImg->Enabled());
    // The screen is already visible, so the steps that clear the tip and hide the dialog must not
    // run a second time.
    loading->Show(true, 1.0f);
    EXPECT_EQ(loading->TipsText(), "a tip") << "showing what is shown changes only the range";
}

TEST_F(SceneLoading, TheUpdateBarShowsItsProgressWithFormattedTips)
{
    // Shipped before the scene loads. The placeholders are numbered, so the tips below also show
    // in which order the values are passed.
    ShipStrings(
        { { "UPDATE_PROGRESS", "{0}/{1} {2}% {3}" }, { "DECOMPRESS_PROGRESS", "unpacking {0} of {1}" },
            { "INCREMENTAL_PROGRESS", "installing {0} of {1}" } });
    LoadFirstScene();
    loading->Show(true, 1.0f);
    Platform::GameObject& bar = loading->m_progress->GetGameObject();
    Platform::Ui::Slider& update = *loading->m_UpdateProgress;

    // The percentage becomes a slider value of 0.421, while the tip rounds it up: 42.1 reads as
    // 43, where rounding to the nearest would give 42.
    loading->DownloadProgress(42.1f, "3M", "8M", "1M/S");
    EXPECT_TRUE(loading->m_UpdateBG->ActiveSelf());
    EXPECT_FALSE(bar.ActiveSelf());
    EXPECT_THAT(update.Value(), FloatEq(0.421f));
    EXPECT_EQ(loading->TipsText(), "3M/8M 43% 1M/S");
    EXPECT_TRUE(loading->m_tipsImg->Enabled());

    loading->UnzipProgress(3, 12);
    EXPECT_THAT(update.Value(), FloatEq(0.25f));
    EXPECT_EQ(loading->TipsText(), "unpacking 3 of 12");

    // Both counts are larger than 32 bits can hold, so a narrower type anywhere on the way would
    // spoil the ratio or the text.
    loading->IncrementalProgress(5000000000, 10000000000);
    EXPECT_THAT(update.Value(), FloatEq(0.5f));
    EXPECT_EQ(loading->TipsText(), "installing 5000000000 of 10000000000");
    loading->IncrementalProgress(0, 0);
    EXPECT_EQ(update.Value(), 0.0f) << "no files: nothing done, not a division by zero";

    loading->SetUpdateProgress(0.9f);
    EXPECT_THAT(update.Value(), FloatEq(0.9f));

    // Show on a visible screen still swaps the update bar for the ordinary one, unlike the tip,
    // which such a call leaves alone.
    loading->Show(true, 1.0f);
    EXPECT_FALSE(loading->m_UpdateBG->ActiveSelf());
    EXPECT_TRUE(bar.ActiveSelf());
}

TEST_F(SceneLoading, AVersionCompareFailureAsksForARestartUntilTheButtonIsPressed)
{
    ShipStrings({ { "UPDATA_COMPARE_FAILED", "Versions differ, please restart" } });
    LoadFirstScene();
    loading->Show(true, 1.0f);
    loading->VersionCompareFailedTip();
    EXPECT_EQ(loading->TipsText(), "Versions differ, please restart");
    EXPECT_TRUE(loading->m_needRestart);
    // The press itself clears the mark; no frame is needed before it is checked.
    ASSERT_TRUE(loading->m_restartBtn->Click());
    EXPECT_FALSE(loading->m_needRestart);
}

TEST_F(SceneLoading, LoadNewLoadingReplacesTheScreenUnderTheSameParent)
{
    LoadFirstScene();
    Platform::GameObject* ui = Platform::GameObject::Create("UiRoot");
    // Gives the screen a parent of its own, so that a replacement created at the top of the scene
    // would be noticed.
    loading->GetTransform().SetParent(&ui->GetTransform(), false);

    // No template is registered yet, so this call has to fail before it touches the current
    // screen: the instance stays and an error is logged.
    Morrow::SceneLoading::LoadNewLoading();
    EXPECT_EQ(Morrow::SceneLoading::Instance.Get(), loading) << "without the template the screen stays";
    EXPECT_THAT(LauncherErrors(), ::testing::Contains("LoadNewLoading Failed"));

    templates["panel_f94f2fa017ea25f489ef4611a61120ce.bundle/SceneLoading"] = Parse(R"({ "objects": [
        { "id": 1, "name": "NewLoading", "position": [1, 2, 3], "components": [ { "type": "Morrow.SceneLoading" } ] } ] })");
    // A reference that turns false once its object is destroyed. The plain pointer would give no
    // such sign and must not be followed after that.
    const Platform::Ref<Morrow::SceneLoading> old = loading;
    Morrow::SceneLoading::LoadNewLoading();
    Morrow::SceneLoading* replacement = Morrow::SceneLoading::Instance.Get();
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, loading);
    EXPECT_EQ(replacement->GetGameObject().Name(), "NewLoading");
    EXPECT_EQ(replacement->GetTransform().Parent(), &ui->GetTransform());
    EXPECT_EQ(replacement->GetTransform().LocalPosition(), Platform::Vector3(1, 2, 3))
        << "local placement kept";
    // The old screen is looked at after a frame has run, while the replacement is in place as soon
    // as the call returns.
    Frame();
    EXPECT_FALSE(old) << "the old screen is destroyed";
    EXPECT_EQ(Morrow::SceneLoading::Instance.Get(), replacement);
}

TEST_F(SceneLoading, PassesConfirmBoxesToItsDialog)
{
    LoadFirstScene();
    int confirmed = 0;
    // With one action the dialog answers through its middle button; the overload below takes two
    // actions and shows the cancel button.
    loading->ShowConfirmBox("one", Morrow::ConfirmAction::Lambda([&] { ++confirmed; }), std::string());
    EXPECT_EQ(box->m_confirmInfoLb->text, "one");
    ASSERT_TRUE(box->m_BtnMid->Click());
    EXPECT_EQ(confirmed, 1);
    loading->ShowConfirmBox("two", Morrow::ConfirmAction(), Morrow::ConfirmAction(), std::nullopt);
    EXPECT_EQ(box->m_confirmInfoLb->text, "two");
    EXPECT_TRUE(box->m_cancelBtn->GetGameObject().ActiveSelf());

    // Cuts only the screen's link. The dialog itself lives on, so its text can still be read to
    // show that the call did not reach it.
    loading->m_confirmBox = nullptr;
    loading->ShowConfirmBox("three", Morrow::ConfirmAction(), std::nullopt);
    EXPECT_EQ(box->m_confirmInfoLb->text, "two") << "no linked dialog: nothing happens";
}

} // namespace
