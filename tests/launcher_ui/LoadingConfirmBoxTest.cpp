// The confirm box of the first scene: its two forms, labels, rewards, and actions that show the
// box again.
#include "LauncherScene.h"
#include "framework/data/GameStrings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Morrow::ConfirmAction;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class LoadingConfirmBox : public LauncherUiTests::LauncherScene {
protected:
    std::vector<std::string> calls;

    // The strings are shipped before the scene loads, so they are in place whenever the box looks
    // a label up. The retry text is read by a test itself; Show is not expected to use it.
    void SetUp() override
    {
        LauncherScene::SetUp();
        ShipStrings({ { "UPDATE_BTN_UPDATE", "Update" }, { "GLOBAL_MSGBOX_COMMON_NO", "No" },
            { "UPDATE_BTN_RETRY", "Retry" } });
        LoadFirstScene();
    }
    // The action appends its name to calls, so the list tells both which actions ran and in which
    // order.
    ConfirmAction Note(std::string what)
    {
        return ConfirmAction::Lambda([this, what] { calls.push_back(what); });
    }
    // Asks for the state in the hierarchy, so a button that is itself on but sits under a
    // switched-off parent counts as not shown.
    bool Shows(const Platform::Ref<Platform::Ui::Button>& button) const
    {
        return button->GetGameObject().ActiveInHierarchy();
    }
};

TEST_F(LoadingConfirmBox, TheSingleButtonFormShowsTheMiddleButtonWithResetLabels)
{
    box->m_labMid->text = "stale";
    // The empty std::string is the reward, not a second action, which selects the one-button form.
    // The middle button then runs the action stored as the confirm action.
    box->Show("No network", Note("retry"), std::string());
    EXPECT_TRUE(box->IsVisible());
    EXPECT_EQ(box->m_confirmInfoLb->text, "No network");
    EXPECT_TRUE(Shows(box->m_BtnMid));
    EXPECT_FALSE(Shows(box->m_confirmBtn));
    EXPECT_FALSE(Shows(box->m_cancelBtn));
    EXPECT_EQ(box->m_labMid->text, "Update");
    EXPECT_EQ(box->m_labConfirm->text, "Update");
    EXPECT_EQ(box->m_labCancel->text, "No");

    box->m_labMid->text
        = Basalt::GameStrings::Get("UPDATE_BTN_RETRY"); // what the retry dialogs do after Show
    ASSERT_TRUE(box->m_BtnMid->Click());
    EXPECT_FALSE(box->IsVisible());
    EXPECT_EQ(box->m_labMid->text, "Retry");
    EXPECT_FALSE(box->m_BtnMid->Click()) << "a hidden box takes no presses";
    // Calling the handler directly goes past the button's own check, so the single "retry" below
    // shows that the first press had already taken the action out.
    box->OnConfirmClick();
    EXPECT_THAT(calls, ElementsAre("retry")) << "an action runs once: it is cleared before it is called";
}

TEST_F(LoadingConfirmBox, ShowsTheRewardAreaOnlyForARewardText)
{
    const struct {
        std::optional<std::string> reward;
        bool shown;
    } cases[] = { { std::nullopt, false }, { std::string(), false }, { std::string("100 gems"), true } };
    for (const bool twoButtons : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE((twoButtons ? "two buttons, " : "one button, ") + c.reward.value_or("none"));
            // Written anew in each pass: a case without a reward must leave this text alone, while
            // "100 gems" must replace it.
            box->txtReward->text = "before";
            if (twoButtons)
                box->Show("m", ConfirmAction(), ConfirmAction(), c.reward);
            else
                box->Show("m", ConfirmAction(), c.reward);
            EXPECT_EQ(box->goReward->ActiveSelf(), c.shown);
            EXPECT_EQ(box->txtReward->text, c.shown ? *c.reward : "before");
        }
    }
}

TEST_F(LoadingConfirmBox, TheTwoButtonFormKeepsItsLabelsAndAnswersEachButton)
{
    // Set before Show, because this form must not reset the labels to "Update" and "No" as the
    // one-button form does.
    box->m_labConfirm->text = "Download";
    box->m_labCancel->text = "Quit";
    box->Show("80M over mobile data?", Note("download"), Note("quit"), std::nullopt);
    EXPECT_FALSE(Shows(box->m_BtnMid));
    EXPECT_TRUE(Shows(box->m_confirmBtn));
    EXPECT_TRUE(Shows(box->m_cancelBtn));
    EXPECT_EQ(box->m_labConfirm->text, "Download");
    EXPECT_EQ(box->m_labCancel->text, "Quit");
    ASSERT_TRUE(box->m_confirmBtn->Click());
    EXPECT_FALSE(box->IsVisible());

    // Showing the box again replaces the "quit" that was never pressed. Had that one run too,
    // calls would hold three entries.
    box->Show("again?", Note("download"), Note("quit"), std::nullopt);
    ASSERT_TRUE(box->m_cancelBtn->Click());
    EXPECT_THAT(calls, ElementsAre("download", "quit"));
}

TEST_F(LoadingConfirmBox, ACancelActionThatOpensANewDialogLeavesItWorking)
{
    // The cancel action calls Show while the press is still being handled. The handler must
    // therefore clear its action and hide the box before the call; done afterwards, either step
    // would undo the second dialog.
    box->Show("Update the application?", Note("first confirm"), ConfirmAction::Lambda([&] {
        calls.push_back("first cancel");
        box->Show("Download 12M?", Note("second confirm"), Note("second cancel"), std::string("a bonus"));
    }),
        std::nullopt);
    ASSERT_TRUE(box->m_cancelBtn->Click());
    EXPECT_TRUE(box->IsVisible());
    EXPECT_EQ(box->m_confirmInfoLb->text, "Download 12M?");
    EXPECT_TRUE(box->goReward->ActiveSelf());
    ASSERT_NE(box->m_cancelAction, nullptr) << "the new dialog kept its own cancel action";
    ASSERT_TRUE(box->m_confirmBtn->Click());
    EXPECT_THAT(calls, ElementsAre("first cancel", "second confirm"));
    EXPECT_FALSE(box->IsVisible());
    EXPECT_EQ(box->m_confirmAction, nullptr) << "the press took its action out";
}

TEST_F(LoadingConfirmBox, SkipsAnActionWhoseTargetWasDestroyed)
{
    struct Target : Platform::Component { };
    auto* target = Platform::GameObject::Create("Target")->AddComponent<Target>();
    box->Show("m", ConfirmAction::Bind(target, [&] { calls.push_back("gone"); }), std::nullopt);
    // DestroyImmediate removes the target before the click, with no frame in between. The bound
    // action is skipped, yet the press still closes the box.
    Platform::DestroyImmediate(&target->GetGameObject());
    ASSERT_TRUE(box->m_BtnMid->Click());
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_FALSE(box->IsVisible());
}

} // namespace
