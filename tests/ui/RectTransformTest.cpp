// Rectangles in the world: the layout of anchored positions under a canvas, world corners,
// setting a world position, and screen points through a camera or none.
#include "platform/Application.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RectTransformUtility.h"

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Ui;

namespace {

class RectPlacement : public ::testing::Test {
protected:
    // Declared before the engine, which is given its address: members are destroyed in reverse
    // order, so the clock outlives the engine.
    ManualClock clock;
    Engine engine { EngineDesc { .clock = &clock } };
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;

    void SetUp() override
    {
        Device::Set({ .screenWidth = 800, .screenHeight = 400 });
        canvasObject = GameObject::Create("Canvas");
        canvasObject->AddComponent<RectTransform>();
        canvas = canvasObject->AddComponent<Canvas>();
        // The 800 by 400 pixel screen comes to 400 by 200 canvas units, the size the first test
        // checks.
        canvas->scaleFactor = 2;
    }
    void TearDown() override { Device::Reset(); }
    // Both anchors share one point, so the rectangle does not stretch with its parent: `size` is
    // its full size, and `at` is the offset from that anchor to the pivot, in canvas units.
    RectTransform* Child(GameObject* parent, Vector2 anchor, Vector2 pivot, Vector2 size, Vector2 at)
    {
        auto* r = GameObject::Create("Rect", parent)->AddComponent<RectTransform>();
        r->anchorMin = r->anchorMax = anchor;
        r->pivot = pivot;
        r->sizeDelta = size;
        r->anchoredPosition = at;
        return r;
    }
};

TEST_F(RectPlacement, AnOverlayCanvasCoversTheScreenAndPlacesItsRectangles)
{
    // Anchored at the canvas's lower left, pivot at its own lower left, 20 canvas units in.
    RectTransform* r = Child(canvasObject, { 0, 0 }, { 0, 0 }, { 100, 50 }, { 20, 10 });
    Vector3 corners[4];
    // Corners run lower left, upper left, upper right, lower right. Across, 20 * 2 = 40 and (20 +
    // 100) * 2 = 240; up, 10 * 2 = 20 and (10 + 50) * 2 = 120.
    r->GetWorldCorners(corners);
    EXPECT_TRUE(ApproxEqual(corners[0], { 40, 20, 0 })) << "canvas units are 2 pixels";
    EXPECT_TRUE(ApproxEqual(corners[1], { 40, 120, 0 }));
    EXPECT_TRUE(ApproxEqual(corners[2], { 240, 120, 0 }));
    EXPECT_TRUE(ApproxEqual(corners[3], { 240, 20, 0 }));
    EXPECT_EQ(canvasObject->GetComponent<RectTransform>()->Size(), Vector2(400, 200));

    // With anchor and pivot both at the lower left, the world position halves to (200, 100). The
    // rectangle then covers x 400 to 600 and y 200 to 300, so x 399 is one pixel outside.
    r->SetWorldPosition({ 400, 200, 0 });
    EXPECT_TRUE(ApproxEqual({ r->anchoredPosition.x, r->anchoredPosition.y, 0 }, { 200, 100, 0 }));
    EXPECT_TRUE(RectangleContainsScreenPoint(*r, { 450, 250 }, nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(*r, { 399, 250 }, nullptr));
    Vector2 local;
    ASSERT_TRUE(ScreenPointToLocalPointInRectangle(*r, { 500, 300 }, nullptr, local));
    EXPECT_TRUE(ApproxEqual({ local.x, local.y, 0 }, { 50, 50, 0 })) << "relative to the pivot, in its own units";
}

TEST_F(RectPlacement, ACameraCanvasSitsInFrontOfItsCameraAndRaysThatMissAnswerFalse)
{
    auto* camObject = GameObject::Create("Cam");
    auto* cam = camObject->AddComponent<Camera>();
    camObject->GetTransform().SetPosition({ 0, 0, -50 });
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = cam;
    canvas->planeDistance = 20;
    EXPECT_EQ(canvas->EventCamera(), cam);
    RectTransform* r = Child(canvasObject, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 40, 40 }, { 0, 0 });
    Vector3 world;
    ASSERT_TRUE(ScreenPointToWorldPointInRectangle(*r, { 400, 200 }, cam, world));
    // The camera stands at z -50 and the canvas 20 in front of it, hence -30. The same 20 comes
    // back as the depth of the screen point.
    EXPECT_TRUE(ApproxEqual(world, { 0, 0, -30 }));
    const Vector3 screen = cam->WorldToScreenPoint(world);
    EXPECT_TRUE(ApproxEqual(screen, { 400, 200, 20 }));
    EXPECT_TRUE(RectangleContainsScreenPoint(*r, { 400, 200 }, cam));

    // Turned edge-on to the camera, or behind it: no point.
    r->GetTransform().SetLocalEulerAngles({ 0, 90, 0 });
    // The turned plane runs along the camera's line of sight through the screen's centre. The
    // point is therefore taken off centre, at x 300, where the ray never meets the plane ahead of
    // the camera.
    EXPECT_FALSE(ScreenPointToWorldPointInRectangle(*r, { 300, 200 }, cam, world));
    r->GetTransform().SetLocalEulerAngles({ 0, 0, 0 });
    camObject->GetTransform().SetLocalEulerAngles({ 0, 180, 0 });
    // In camera mode the canvas would follow the turned camera and stay in view. In world space it
    // is left behind the camera, which is what the next check needs.
    canvas->renderMode = RenderMode::WorldSpace; // stays where it was laid out last
    EXPECT_FALSE(ScreenPointToWorldPointInRectangle(*r, { 400, 200 }, cam, world));
    EXPECT_EQ(canvas->EventCamera(), nullptr);
}

TEST_F(RectPlacement, TheCanvasOfAnObjectIsItsOwnOrItsNearestParentsOne)
{
    RectTransform* r = Child(canvasObject, {}, {}, {}, {});
    auto* inner = GameObject::Create("Inner", &r->GetGameObject());
    auto* nested = inner->AddComponent<Canvas>();
    auto* leaf = GameObject::Create("Leaf", inner);
    // The chain is Canvas, Rect, Inner, Leaf. Leaf has no canvas, so the search stops at Inner's
    // and does not go on to the outer one.
    EXPECT_EQ(Canvas::InParents(*leaf), nested);
    EXPECT_EQ(Canvas::InParents(r->GetGameObject()), canvas);
    EXPECT_EQ(Canvas::InParents(*GameObject::Create("Alone")), nullptr);
}

} // namespace
