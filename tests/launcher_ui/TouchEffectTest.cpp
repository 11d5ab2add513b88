// The touch effect of the first scene: nothing before the first hand-over, then one effect per
// ended touch, placed through the canvas's camera and gone after its life.
#include "LauncherScene.h"
#include "launcher/Main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Morrow::TouchPhase;
using Morrow::TouchPoint;

namespace {

// The part before the slash names the bundle and the part after it the asset, as the
// missing-template message in the last test shows. The same string indexes both the templates
// handed to the scene and the load counters.
const std::string EFFECT_KEY = "panel.bundle/新点击特效2";

class TouchEffect : public LauncherUiTests::LauncherScene {
protected:
    std::vector<TouchPoint> touches;

    void SetUp() override
    {
        LauncherScene::SetUp();
        // The single object is called "Spark" because Effects() recognises spawned effects by that
        // name alone.
        templates[EFFECT_KEY] = Parse(R"({ "objects": [ { "id": 1, "name": "Spark" } ] })");
        // Touches of one frame only: the source hands them out once.
        Morrow::TouchEffect::SetTouchSource([this] { return std::exchange(touches, {}); });
        // The expected world positions below depend on this 2000 x 1000 screen.
        LoadFirstScene(2000, 1000);
    }
    std::vector<Platform::GameObject*> Effects() const
    {
        std::vector<Platform::GameObject*> found;
        // An effect whose destruction has been requested may still hang under the touch object, so
        // it is filtered out here and counts as gone.
        for (Platform::Transform* child : touch->GetTransform().Children())
            if (child->GetGameObject().Name() == "Spark" && !child->GetGameObject().IsDestroyRequested())
                found.push_back(&child->GetGameObject());
        return found;
    }
};

TEST_F(TouchEffect, ATouchBeforeTheFirstHandOverSpawnsNothing)
{
    touches = { { 0, { 100, 100 }, TouchPhase::Ended } };
    Frame();
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(templateLoads[EFFECT_KEY], 0) << "not even the template is loaded";
}

TEST_F(TouchEffect, EveryEndedTouchSpawnsAnEffectThatLivesForItsTime)
{
    HandOver();
    // Only the touches 0 and 3 have ended, so two effects are expected from five touches, while
    // _cacheTouches still holds all five.
    touches = { { 0, { 1000, 500 }, TouchPhase::Ended }, { 1, { 5, 5 }, TouchPhase::Began },
        { 2, { 6, 6 }, TouchPhase::Moved }, { 3, { 2000, 1000 }, TouchPhase::Ended },
        { 4, { 7, 7 }, TouchPhase::Canceled } };
    Frame();
    const auto effects = Effects();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(touch->_cacheTouches.size(), 5u);
    // The camera: orthographic, size 5, at (10, 0, -5); the screen 2000 x 1000 (aspect 2).
    EXPECT_TRUE(Platform::ApproxEqual(effects[0]->GetTransform().Position(), { 10, 0, 0 }));
    // The top right corner lies half a view from the centre: 5 up and 5 * 2 = 10 to the right, so
    // (10, 0) becomes (20, 5). The depth is 0, not the camera's -5.
    EXPECT_TRUE(Platform::ApproxEqual(effects[1]->GetTransform().Position(), { 20, 5, 0 }));
    EXPECT_EQ(templateLoads[EFFECT_KEY], 1);

    // The effects must survive the first 0.3 and be gone once 0.3 + 0.2 = 0.5 has passed.
    Frame(0.3);
    EXPECT_EQ(Effects().size(), 2u);
    Frame(0.2);
    EXPECT_TRUE(Effects().empty()) << "gone after desTime";

    touches = { { 0, { 0, 0 }, TouchPhase::Ended } };
    Frame();
    EXPECT_EQ(templateLoads[EFFECT_KEY], 1) << "the template is kept";
    touch->ClearEffect();
    // The touch has to be set again because the source empties the vector when it is read.
    touches = { { 0, { 0, 0 }, TouchPhase::Ended } };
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
    // The template goes before the hand-over and the touch, so the first attempt to load it
    // already finds nothing.
    templates.erase(EFFECT_KEY);
    HandOver();
    touches = { { 0, { 1, 1 }, TouchPhase::Ended } };
    Frame();
    EXPECT_TRUE(Effects().empty());
    EXPECT_THAT(LauncherErrors(),
        ::testing::Contains("TouchEffect.SpawnEffect() - \"新点击特效2\" is missing from \"panel.bundle\"."));
}

} // namespace
