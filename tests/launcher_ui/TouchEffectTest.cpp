// The touch effect of the first scene: nothing before the first hand-over, then one effect per
// ended touch, placed through the canvas's camera and gone after its life.
#include "LauncherScene.h"
#include "launcher/Main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Platform::Input;

namespace {

// The part before the slash names the bundle and the part after it the asset, as the
// missing-template message in the last test shows. The same string indexes both the templates
// handed to the scene and the load counters.
const std::string EFFECT_KEY = "panel.bundle/新点击特效2";

class TouchEffect : public LauncherUiTests::LauncherScene {
protected:
    void SetUp() override
    {
        Input::ResetForTests();
        LauncherScene::SetUp();
        templates[EFFECT_KEY] = Parse(R"({ "objects": [ { "id": 1, "name": "Spark" } ] })");
        LoadFirstScene(2000, 1000);
    }
    // A touch begun in one frame and lifted in the next: it ends in the frame after this call.
    void Tap(Platform::Vector2 at)
    {
        Input::Inject::TouchEnd(Input::Inject::TouchBegin(at));
        Frame();
    }
    std::vector<Platform::GameObject*> Effects() const
    {
        std::vector<Platform::GameObject*> found;
        for (Platform::Transform* child : touch->GetTransform().Children())
            if (child->GetGameObject().Name() == "Spark" && !child->GetGameObject().IsDestroyRequested())
                found.push_back(&child->GetGameObject());
        return found;
    }
};

TEST_F(TouchEffect, ATouchBeforeTheFirstHandOverSpawnsNothing)
{
    Tap({ 100, 100 });
    Frame();
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(templateLoads[EFFECT_KEY], 0) << "not even the template is loaded";
}

TEST_F(TouchEffect, EveryEndedTouchSpawnsAnEffectThatLivesForItsTime)
{
    HandOver();
    // One frame with every phase: two ended, one begun, one moved, one canceled.
    const int32_t ended = Input::Inject::TouchBegin({ 1000, 500 });
    const int32_t moved = Input::Inject::TouchBegin({ 5, 5 });
    const int32_t endedToo = Input::Inject::TouchBegin({ 2000, 1000 });
    const int32_t canceled = Input::Inject::TouchBegin({ 7, 7 });
    Frame();
    EXPECT_TRUE(Effects().empty()) << "nothing has ended yet";
    Input::Inject::TouchEnd(ended);
    Input::Inject::TouchBegin({ 5, 5 });
    Input::Inject::TouchMove(moved, { 6, 6 });
    Input::Inject::TouchEnd(endedToo);
    Input::Inject::TouchCancel(canceled);
    Frame();
    const auto effects = Effects();
    ASSERT_EQ(effects.size(), 2u);
    ASSERT_EQ(touch->_cacheTouches.size(), 5u);
    EXPECT_EQ(touch->_cacheTouches[1].phase, Platform::TouchPhase::Moved);
    EXPECT_EQ(touch->_cacheTouches[3].phase, Platform::TouchPhase::Canceled);
    EXPECT_EQ(touch->_cacheTouches[4].phase, Platform::TouchPhase::Began);
    // The camera: orthographic, size 5, at (10, 0, -5); the screen 2000 x 1000 (aspect 2).
    EXPECT_TRUE(Platform::ApproxEqual(effects[0]->GetTransform().Position(), { 10, 0, 0 }));
    EXPECT_TRUE(Platform::ApproxEqual(effects[1]->GetTransform().Position(), { 20, 5, 0 }));
    EXPECT_EQ(templateLoads[EFFECT_KEY], 1);

    Frame(0.3);
    EXPECT_EQ(Effects().size(), 2u);
    Frame(0.2);
    EXPECT_TRUE(Effects().empty()) << "gone after desTime";

    Tap({ 0, 0 });
    Frame();
    EXPECT_EQ(templateLoads[EFFECT_KEY], 1) << "the template is kept";
    touch->ClearEffect();
    Tap({ 0, 0 });
    Frame();
    EXPECT_EQ(templateLoads[EFFECT_KEY], 2) << "cleared: loaded again";
}

TEST_F(TouchEffect, FindsItsCameraThroughTheCanvasAndKeepsIt)
{
    ::Camera* camera = touch->Camera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetGameObject().Name(), "UICamera");
    EXPECT_EQ(touch->_camera.Get(), camera);

    // Without a camera the screen point itself; perspective cameras place at their own position.
    EXPECT_EQ(Morrow::TouchEffect::ScreenToWorld(nullptr, { 30, 40 }), Platform::Vector3(30, 40, 0));
    camera->orthographic = false;
    EXPECT_TRUE(Platform::ApproxEqual(Morrow::TouchEffect::ScreenToWorld(camera, { 30, 40 }), { 10, 0, 0 }));
    camera->orthographic = true;
    camera->GetTransform().SetLocalEulerAngles({ 0, 0, 90 });
    // The point (2000, 500) is 10 to the right of the view's centre. The roll turns that offset
    // into 10 upwards, giving (10, 0) + (0, 10) = (10, 10).
    EXPECT_TRUE(
        Platform::ApproxEqual(Morrow::TouchEffect::ScreenToWorld(camera, { 2000, 500 }), { 10, 10, 0 }))
        << "the view's right points up when the camera is rolled by 90 degrees";
}

TEST_F(TouchEffect, AMissingTemplateIsReportedAndSpawnsNothing)
{
    templates.erase(EFFECT_KEY);
    HandOver();
    Tap({ 1, 1 });
    Frame();
    EXPECT_TRUE(Effects().empty());
    EXPECT_THAT(LauncherErrors(),
        ::testing::Contains("TouchEffect.SpawnEffect() - \"新点击特效2\" is missing from \"panel.bundle\"."));
}

} // namespace
