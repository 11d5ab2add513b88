// The user-agreement panel of the first scene.
#include "LauncherScene.h"
#include "platform/Application.h"
#include "platform/Preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class UserAgreement : public LauncherUiTests::LauncherScene {
protected:
    void SetUp() override
    {
        LauncherScene::SetUp();
        LoadFirstScene();
    }
};

TEST_F(UserAgreement, ConfirmStoresTheAgreementAndRemovesThePanel)
{
    // A second reference is taken before the click so that the panel's destruction can be observed
    // through it: it tests false once the object is gone.
    const Platform::Ref<Morrow::UserAgreement> panel = agreement;
    EXPECT_FALSE(Platform::Preferences::HasKey("UserAgreement"));
    ASSERT_TRUE(agreement->btnConfirm->Click());
    EXPECT_EQ(Platform::Preferences::GetInt("UserAgreement", 0), 1);
    // The stored value is checked right after the click, but the removal only after a frame has
    // run.
    Frame();
    EXPECT_FALSE(panel);
    EXPECT_EQ(Morrow::UserAgreement::Instance.Get(), nullptr);
    // Reloading discards what is merely held in memory, so the second read shows that the click
    // also saved the value.
    Platform::Preferences::Reload();
    EXPECT_EQ(Platform::Preferences::GetInt("UserAgreement", 0), 1) << "stored durably";
}

TEST_F(UserAgreement, LinksOpenThePolicyPagesAndExitQuits)
{
    ASSERT_TRUE(agreement->btnURL1->Click());
    ASSERT_TRUE(agreement->btnURL2->Click());
    EXPECT_THAT(Platform::Application::OpenedURLs(),
        ::testing::ElementsAre("https://127.0.0.1/terms", "https://127.0.0.1/privacy"));
    EXPECT_FALSE(Platform::Application::IsQuitting());
    ASSERT_TRUE(agreement->btnExit->Click());
    EXPECT_TRUE(Platform::Application::IsQuitting());
}

TEST_F(UserAgreement, ShowEnablesTheCanvas)
{
    ASSERT_NE(agreement->m_canvas.Get(), nullptr);
    // The canvas must start disabled, otherwise the check after Show() would prove nothing.
    EXPECT_FALSE(agreement->m_canvas->Enabled());
    agreement->Show();
    EXPECT_TRUE(agreement->m_canvas->Enabled());
}

TEST_F(UserAgreement, TheFirstHandOverRemovesThePanel)
{
    const Platform::Ref<Morrow::UserAgreement> panel = agreement;
    HandOver();
    Frame();
    EXPECT_FALSE(panel);
    // The default of 0 covers a key that was not written, so removal by the hand-over must not
    // leave a 1 behind.
    EXPECT_EQ(Platform::Preferences::GetInt("UserAgreement", 0), 0) << "removed, not agreed to";
}

} // namespace
