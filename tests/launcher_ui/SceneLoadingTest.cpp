// The loading screen in the first scene: fitting, the progress range, the stall detector, the
// update bar and its tips, the restart mark, and replacing the screen.
#include "LauncherScene.h"
#include "launcher/Main.h"
#include "platform/Time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::FloatEq;

namespace {

class SceneLoading : public LauncherUiTests::LauncherScene {
protected:
    // Read through the function that ShowFollowing sets, so a test changes this value and then
    // runs a frame to make the bar follow.
    float progress = 0;

    // Visible, following `progress`.
    void ShowFollowing()
    {
        loading->CurrentProgress([this] { return progress; });
        loading->Show(true, 1.0f);
    }
    // Frames covering this many seconds of real (and game) time, a second at a time.
    void Seconds(int seconds)
    {
        // Steps of one second let the screen look at its progress in between, as one long frame
        // would not. The clock is manual, so no real time is spent.
        for (int i = 0; i < seconds; ++i)
            Frame(1.0);
    }
    // The value shown, which is the input mapped into the current range and not the input itself.
    float Bar() const { return loading->m_progress->Value(); }
};

// Comparing object names catches a reference that was linked to the wrong object, which a null
// check would miss. The cancel label still holds the template's own text, as no dialog has been
// shown yet.
TEST_F(SceneLoading, TheTemplateMakesTheScreenWithEveryReference)
{
    LoadFirstScene();
    EXPECT_EQ(loading->m_BGtransform->GetGameObject().Name(), "Background");
    EXPECT_EQ(loading->m_progress->GetGameObject().Name(), "Progress");
    EXPECT_EQ(loading->m_tipsImg->GetGameObject().Name(), "Tips");
    EXPECT_EQ(loading->m_tipsLb->GetGameObject().Name(), "Tips");
    EXPECT_EQ(loading->m_restartBtn->GetGameObject().Name(), "Restart");
    EXPECT_EQ(loading->m_UpdateBG->Name(), "UpdateBG");
    EXPECT_EQ(loading->m_UpdateProgress->GetGameObject().Name(), "UpdateProgress");
    EXPECT_EQ(loading->m_canvas.Get(), loading->GetComponent<Platform::Ui::Canvas>());
    EXPECT_EQ(box->m_BtnMid->GetGameObject().Name(), "Mid");
    EXPECT_EQ(box->m_labCancel->text, "cancel");
    EXPECT_EQ(box->goReward->Name(), "Reward");
    EXPECT_EQ(agreement->m_url2, "https://127.0.0.1/privacy");
    EXPECT_EQ(touch->desTime, 0.4f);
}

// The scale is the screen's aspect ratio divided by 1920/1080, but at most 1. A 1600 x 1200 screen
// gives 1.333 / 1.778 = 0.75, a 1080 x 1920 one about 0.316, and the wider 2400 x 1080 stays at 1.
TEST_F(SceneLoading, FitsTheBackgroundToTheScreen)
{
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
        // Clears the scene before the next size is loaded, so that the following pass does not
        // find two loading screens.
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

    // The new end, 0.5, lies below the 0.8 on the bar, so the range cannot start there and becomes
    // 0 to 0.5. An input of 0.5 then shows 0.5 * 0.5 = 0.25.
    loading->Show(true, 0.5f);
    EXPECT_EQ(loading->m_minProgress, 0.0f);
    EXPECT_EQ(loading->m_maxProgress, 0.5f);
    EXPECT_EQ(loading->m_lastProgress, 0.0f);
    loading->SetProgress(0.5f);
    EXPECT_THAT(Bar(), FloatEq(0.25f));

    // A range above the shown value starts where the bar stands, and the bar never moves back.
    loading->Show(true, 1.0f);
    // The range is now 0.25 to 1, so an input of 0 shows 0.25.
    loading->SetProgress(0);
    EXPECT_THAT(Bar(), FloatEq(0.25f));
    loading->SetProgress(1);
    EXPECT_THAT(Bar(), FloatEq(1.0f));
    // Mapped, this would be 0.25 + 0.75 * 0.5 = 0.625, which is less than the 1 already shown and
    // is therefore ignored.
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
    Seconds(30);
    EXPECT_EQ(manager.checkLoading, 0) << "a value that never moved is no stall";

    // The first change arms the detector, and the short frame lets the screen see it. From then on
    // 17 seconds are too few and the 18th makes the call.
    progress = 0.3f;
    Frame();
    Seconds(17);
    EXPECT_EQ(manager.checkLoading, 0);
    Seconds(1);
    EXPECT_EQ(manager.checkLoading, 1);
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
    // The time scale is a global setting, so it is put back for the steps that follow.
    Platform::Time::SetTimeScale(1);

    // Show disarms it: the new range starts at the shown value, which then stands still.
    progress = 0.6f;
    Frame();
    loading->Show(true, 1.0f);
    // The range now runs from 0.6 to 1, and an input of 0 maps to the 0.6 already shown. Left at
    // 0.6, the input would give 0.84, a change that arms the detector again.
    progress = 0;
    Seconds(30);
    EXPECT_THAT(Bar(), FloatEq(0.6f));
    EXPECT_EQ(manager.checkLoading, 3);
}

TEST_F(SceneLoading, FollowsTheLoaderWhenNoProgressFunctionIsSet)
{
    float loader = 0.25f;
    // The source is static and is used by a screen that has no progress function of its own. With
    // the range 0 to 0.5, a loader at 0.25 shows 0.125.
    Morrow::SceneLoading::SetLoaderProgressSource([&] { return loader; });
    LoadFirstScene();
    loading->Show(true, 0.5f);
    Frame();
    EXPECT_THAT(Bar(), FloatEq(0.125f));
    loader = 1;
    Frame();
    EXPECT_THAT(Bar(), FloatEq(0.5f));
    // Hidden before the loader changes, so the bar has to keep its 0.5 in the next frame.
    loading->Show(false, 1.0f);
    loader = 0.9f;
    Frame();
    EXPECT_THAT(Bar(), FloatEq(0.5f)) << "a hidden screen does not follow";
}

TEST_F(SceneLoading, ShowingAndHidingSwitchTheCanvasTheObjectAndTheDialog)
{
    LoadFirstScene();
    loading->Show(false, 1.0f);
    EXPECT_FALSE(loading->Visible());
    EXPECT_FALSE(loading->GetGameObject().ActiveSelf());
    EXPECT_FALSE(loading->m_canvas->Enabled());

    // The dialog and the tip are left over from the time the screen was hidden; the change to
    // visible must clear both.
    box->Show("left over", Morrow::ConfirmAction(), std::nullopt);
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
    // The screen is already visible, so the clearing done on the change from hidden to visible
    // must not happen again.
    loading->Show(true, 1.0f);
    EXPECT_EQ(loading->TipsText(), "a tip") << "showing what is shown changes only the range";
}

TEST_F(SceneLoading, TheUpdateBarShowsItsProgressWithFormattedTips)
{
    ShipStrings(
        { { "UPDATE_PROGRESS", "{0}/{1} {2}% {3}" }, { "DECOMPRESS_PROGRESS", "unpacking {0} of {1}" },
            { "INCREMENTAL_PROGRESS", "installing {0} of {1}" } });
    LoadFirstScene();
    loading->Show(true, 1.0f);
    Platform::GameObject& bar = loading->m_progress->GetGameObject();
    Platform::Ui::Slider& update = *loading->m_UpdateProgress;

    // The bar takes the exact share, 42.1 / 100 = 0.421, while the text rounds the percentage up
    // to 43.
    loading->DownloadProgress(42.1f, "3M", "8M", "1M/S");
    EXPECT_TRUE(loading->m_UpdateBG->ActiveSelf());
    EXPECT_FALSE(bar.ActiveSelf());
    EXPECT_THAT(update.Value(), FloatEq(0.421f));
    EXPECT_EQ(loading->TipsText(), "3M/8M 43% 1M/S");
    EXPECT_TRUE(loading->m_tipsImg->Enabled());

    loading->UnzipProgress(3, 12);
    EXPECT_THAT(update.Value(), FloatEq(0.25f));
    EXPECT_EQ(loading->TipsText(), "unpacking 3 of 12");

    // Both counts are above the 32-bit range, so they must stay 64-bit in the division and in the
    // text.
    loading->IncrementalProgress(5000000000, 10000000000);
    EXPECT_THAT(update.Value(), FloatEq(0.5f));
    EXPECT_EQ(loading->TipsText(), "installing 5000000000 of 10000000000");
    loading->IncrementalProgress(0, 0);
    EXPECT_EQ(update.Value(), 0.0f) << "no files: nothing done, not a division by zero";

    loading->SetUpdateProgress(0.9f);
    EXPECT_THAT(update.Value(), FloatEq(0.9f));

    // The screen is visible already, yet Show still swaps the update bar for the ordinary one.
    // That part does not depend on a change of visibility.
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
    // The press has to clear the mark, which otherwise stays set after the tip has been shown.
    ASSERT_TRUE(loading->m_restartBtn->Click());
    EXPECT_FALSE(loading->m_needRestart);
}

TEST_F(SceneLoading, LoadNewLoadingReplacesTheScreenUnderTheSameParent)
{
    LoadFirstScene();
    Platform::GameObject* ui = Platform::GameObject::Create("UiRoot");
    loading->GetTransform().SetParent(&ui->GetTransform(), false);

    // No template is registered yet, so the call must fail before it touches the old screen:
    // Instance stays as it was and an error is logged.
    Morrow::SceneLoading::LoadNewLoading();
    EXPECT_EQ(Morrow::SceneLoading::Instance.Get(), loading) << "without the template the screen stays";
    EXPECT_THAT(LauncherErrors(), ::testing::Contains("LoadNewLoading Failed"));

    templates["panel_f94f2fa017ea25f489ef4611a61120ce.bundle/SceneLoading"] = Parse(R"({ "objects": [
        { "id": 1, "name": "NewLoading", "position": [1, 2, 3], "components": [ { "type": "Morrow.SceneLoading" } ] } ] })");
    // This reference turns false once its object is destroyed, which a plain pointer could not
    // show. Below, loading serves just as an address to compare with.
    const Platform::Ref<Morrow::SceneLoading> old = loading;
    Morrow::SceneLoading::LoadNewLoading();
    Morrow::SceneLoading* replacement = Morrow::SceneLoading::Instance.Get();
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, loading);
    EXPECT_EQ(replacement->GetGameObject().Name(), "NewLoading");
    EXPECT_EQ(replacement->GetTransform().Parent(), &ui->GetTransform());
    EXPECT_EQ(replacement->GetTransform().LocalPosition(), Platform::Vector3(1, 2, 3))
        << "local placement kept";
    // The old screen is destroyed at the frame, not inside LoadNewLoading. Its end must not clear
    // Instance, which by then points to the replacement.
    Frame();
    EXPECT_FALSE(old) << "the old screen is destroyed";
    EXPECT_EQ(Morrow::SceneLoading::Instance.Get(), replacement);
}

TEST_F(SceneLoading, PassesConfirmBoxesToItsDialog)
{
    LoadFirstScene();
    int confirmed = 0;
    // One action and a reward choose the one-button form, two actions the two-button form, just as
    // with the box's own Show.
    loading->ShowConfirmBox("one", Morrow::ConfirmAction::Lambda([&] { ++confirmed; }), std::string());
    EXPECT_EQ(box->m_confirmInfoLb->text, "one");
    ASSERT_TRUE(box->m_BtnMid->Click());
    EXPECT_EQ(confirmed, 1);
    loading->ShowConfirmBox("two", Morrow::ConfirmAction(), Morrow::ConfirmAction(), std::nullopt);
    EXPECT_EQ(box->m_confirmInfoLb->text, "two");
    EXPECT_TRUE(box->m_cancelBtn->GetGameObject().ActiveSelf());

    // With the link gone the call must return quietly; the box still exists, so its unchanged text
    // shows that it was not reached another way.
    loading->m_confirmBox = nullptr;
    loading->ShowConfirmBox("three", Morrow::ConfirmAction(), std::nullopt);
    EXPECT_EQ(box->m_confirmInfoLb->text, "two") << "no linked dialog: nothing happens";
}

} // namespace
