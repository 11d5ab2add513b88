// Joystick: touch bindings, the stick's travel and its events, the grab areas, keyboard
// simulation, static and dynamic sticks on overlay and camera canvases, and start-up errors.
#include "InputFixture.h"
#include "framework/diagnostics/Log.h"
#include "framework/input/Joystick.h"
#include "platform/Camera.h"
#include "platform/Console.h"
#include "platform/ui/RectTransformUtility.h"

using Basalt::Joystick;
using Basalt::JoystickArea;
using Basalt::JoystickType;
using Platform::Vector2;
using Platform::Ui::Canvas;
using Platform::Ui::RectTransform;

namespace {

// Scene for the stick tests: a canvas on a 1000 x 500 screen with a touch source and one joystick.
// Frames last 0.125 s here, so a script entry at 0.125 x n plays in frame n, the number its log
// lines start with.
class JoystickTest : public InputTests::InputFixture {
protected:
    Platform::GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    Joystick* joystick = nullptr;
    RectTransform* baseRect = nullptr;
    RectTransform* stickRect = nullptr;

    void SetUp() override
    {
        InputFixture::SetUp();
        Platform::Device::Set({ .screenWidth = 1000, .screenHeight = 500, .touchSupported = true });
    }
    void TearDown() override
    {
        // The base tear-down runs first, while the simulated device is still in place, and the
        // device is reset last.
        InputFixture::TearDown();
        Platform::Device::Reset();
    }

    // A canvas covering the screen; the joystick's area is 200 x 200 around (150, 150) pixels,
    // base and stick at its centre.
    void Build(JoystickType type, bool showWhenSwipe = false)
    {
        canvasObject = Platform::GameObject::Create("Canvas");
        canvasObject->AddComponent<RectTransform>();
        canvas = canvasObject->AddComponent<Canvas>();
        Platform::GameObject::Create("Input", canvasObject)->AddComponent<Basalt::TouchInput>();
        auto* area = Platform::GameObject::Create("Joystick", canvasObject);
        // Activating the object with its fields still empty would let the start-up code find no
        // base and no stick, which is the case of the last test in the file. The area is therefore
        // inactive until everything is assigned.
        area->SetActive(false); // fields first, then the hooks
        auto* areaRect = area->AddComponent<RectTransform>();
        // Both anchors sit at the canvas's lower left corner, so the anchored position counts
        // pixels from there and the area spans 50 to 250 on both axes.
        areaRect->anchorMin = areaRect->anchorMax = { 0, 0 };
        areaRect->sizeDelta = { 200, 200 };
        areaRect->anchoredPosition = { 150, 150 };
        auto* base = Platform::GameObject::Create("Base", area);
        // No position is set for the base or the stick, so both rest at (0, 0) relative to the
        // area's centre. Screen point (150, 150) is therefore anchored position (0, 0).
        baseRect = base->AddComponent<RectTransform>();
        auto* stick = Platform::GameObject::Create("Stick", area);
        stickRect = stick->AddComponent<RectTransform>();
        joystick = area->AddComponent<Joystick>();
        joystick->m_JoystickShowType = type;
        joystick->m_ShowWhenSwipe = showWhenSwipe;
        joystick->m_JoystickBase = base;
        joystick->m_Stick = stick;
        area->SetActive(true);
        // These handlers write to the same log as the gesture events, which keeps the order
        // between touches and stick events.
        joystick->OnMoveStart += Basalt::MoveStartHandler::Lambda([this] { Line("OnMoveStart"); });
        joystick->OnMove += Basalt::MoveHandler::Lambda([this](float x, float z) { Line("OnMove " + InputTests::Num(x) + " " + InputTests::Num(z)); });
        joystick->OnMoveEnd += Basalt::MoveEndHandler::Lambda([this] { Line("OnMoveEnd"); });
    }
    // Drops the one-finger gesture events and keeps the stick's own. Two-finger events are not in
    // the list, so one of them would appear in the result and fail a comparison.
    std::vector<std::string> Moves() const
    {
        return Without({ "OnTouchStart", "OnTouchDown", "OnTouchUp", "OnSimpleTap", "OnDoubleTap", "OnLongTapStart",
            "OnLongTap", "OnLongTapEnd", "OnSwipeStart", "OnSwipe", "OnSwipeEnd" });
    }
};

using V = std::vector<std::string>;

TEST_F(JoystickTest, StaticStickTravelsWithinItsRangeAndRaisesMoveStartMoveAndEnd)
{
    Build(JoystickType::Static);
    // The stick's range is 50 pixels: 30 to the right gives 0.6 in frame 2, and 100 to the right
    // is cut to 1 in frame 3. Frame 4 is back at the centre, so frame 5, 25 up, starts a new move
    // with 0.5.
    Play("0.125 touch begin A 150 150\n0.25 touch move A 180 150\n0.375 touch move A 250 150\n"
         "0.5 touch move A 150 150\n0.625 touch move A 150 175\n0.75 touch end A\n"
         "1 touch begin B 150 150\n1.125 touch end B\n");
    RunFrames(10);
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 0.6 0", "3 OnMove 1 0", "5 OnMoveStart", "5 OnMove 0 0.5",
                           "6 OnMoveEnd" }))
        << "back at the centre raises nothing and re-arms move start; a release at the centre raises no end";
    EXPECT_EQ(stickRect->anchoredPosition, Vector2(0, 0));
    // -1 means that no finger owns the stick.
    EXPECT_EQ(joystick->LastFingerID(), -1);
    EXPECT_TRUE(stickRect->GetGameObject().ActiveSelf()) << "a static stick stays visible";
}

TEST_F(JoystickTest, BeyondTheRangeTheStickIsHeldOnTheCircle)
{
    Build(JoystickType::Static);
    // The finger is (60, 80) from the centre, a distance of 100. Scaled back to the range of 50
    // this is (30, 40), and divided by 50 it gives the values 0.6 and 0.8.
    Play("0.125 touch begin A 150 150\n0.25 touch move A 210 230\n");
    RunFrames(2);
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 0.6 0.8" }));
    EXPECT_TRUE(Platform::ApproxEqual({ stickRect->anchoredPosition.x, stickRect->anchoredPosition.y, 0 }, { 30, 40, 0 }));
}

TEST_F(JoystickTest, WithShowWhenSwipeATapNeverEngagesAndASwipeDrivesItUntilTheFingerLifts)
{
    Build(JoystickType::Static, true);
    // Finger A lifts without moving and leaves no stick events. Finger B travels 40 pixels in
    // frame 5, which gives 40 / 50 = 0.8 measured from where it first touched, and in frame 6 it
    // is at x = 700, far outside the area's edge at 250.
    Play("0.125 touch begin A 150 150\n0.25 touch end A\n"
         "0.5 touch begin B 150 150\n0.625 touch move B 190 150\n0.75 touch move B 700 150\n0.875 touch end B\n");
    RunFrames(8);
    EXPECT_EQ(Moves(), (V { "5 OnMoveStart", "5 OnMove 0.8 0", "6 OnMove 1 0", "7 OnMoveEnd" }))
        << "engaged at the swipe start at the first touch point, driven while outside the area";
}

TEST_F(JoystickTest, ASecondFingerCannotTakeOver)
{
    Build(JoystickType::Static);
    Play("0.125 touch begin A 150 150\n0.25 touch begin B 160 150\n0.375 touch move B 190 150\n"
         "0.375 touch move A 150 170\n0.5 touch end B\n");
    RunFrames(5);
    // Finger A is 20 pixels up, 20 / 50 = 0.4, and B's 40 pixels to the right never show. A stays
    // still in frames 4 and 5, yet the move is raised again in each: a deflected stick reports
    // every frame.
    EXPECT_EQ(Moves(), (V { "3 OnMoveStart", "3 OnMove 0 0.4", "4 OnMove 0 0.4", "5 OnMove 0 0.4" }));
    EXPECT_EQ(joystick->LastFingerID(), 0);
}

TEST_F(JoystickTest, HorizontalOnlyNeverLeavesItsRow)
{
    Build(JoystickType::Static);
    joystick->m_JoystickMoveAxis = Basalt::ControlMovementDirection::Horizontal;
    // In frame 2 the finger is (20, 40) from the centre and just the 20 counts, giving 0.4. In
    // frame 3 it is straight above the centre, so nothing remains along x and the stick is back at
    // rest.
    Play("0.125 touch begin A 150 150\n0.25 touch move A 170 190\n0.375 touch move A 150 250\n");
    RunFrames(3);
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 0.4 0" }));
    EXPECT_EQ(stickRect->anchoredPosition, Vector2(0, 0));
    EXPECT_EQ(joystick->VerticalValue(), 0);
}

TEST_F(JoystickTest, DynamicWithMoveStickBaseDragsTheBaseAlong)
{
    Build(JoystickType::Dynamic);
    joystick->m_JoystickActiveArea = JoystickArea::Left;
    joystick->m_MoveStickBase = true;
    Play("0.125 touch begin A 300 100\n0.25 touch move A 400 100\n0.375 touch move A 400 200\n0.5 touch end A\n");
    // Frames run one at a time here, because the positions of base and stick are checked between
    // them.
    RunFrames(1);
    EXPECT_TRUE(stickRect->GetGameObject().ActiveSelf()) << "shown where the finger landed";
    // Anchored positions count from the area's centre at (150, 150), so the touch at (300, 100) is
    // (150, -50).
    EXPECT_EQ(baseRect->anchoredPosition, Vector2(150, -50));
    RunFrames(1);
    EXPECT_EQ(stickRect->anchoredPosition, Vector2(250, -50)) << "the stick stays under the finger";
    // The finger is 100 pixels from the base and the range is 50, so the base moves the remaining
    // 50, from x = 150 to x = 200.
    EXPECT_EQ(baseRect->anchoredPosition, Vector2(200, -50)) << "the base follows by the overshoot";
    EXPECT_EQ(joystick->IntermediateStickPosition(), Vector2(200, -50));
    RunFrames(1);
    const float length = std::hypot(joystick->HorizontalValue(), joystick->VerticalValue());
    EXPECT_NEAR(length, 1, 1e-5f) << "values stay at unit length";
    RunFrames(1);
    EXPECT_FALSE(stickRect->GetGameObject().ActiveSelf()) << "hidden again after the release";
    EXPECT_EQ(baseRect->anchoredPosition, Vector2(0, 0));
    // In frame 3 the finger is at (250, 50) and the base still at (200, -50) before it follows.
    // The difference (50, 100) divided by its length 111.8 gives 0.447214 and 0.894427.
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 1 0", "3 OnMove 0.447214 0.894427", "4 OnMoveEnd" }));
}

TEST_F(JoystickTest, DynamicIsHiddenUntilAFingerLandsInItsArea)
{
    Build(JoystickType::Dynamic);
    RunFrames(1);
    EXPECT_FALSE(baseRect->GetGameObject().ActiveSelf());
    // One frame has already passed, so 0.25 is the next one. The touch at x = 800 is right of the
    // canvas's centre at 500.
    Play("0.25 touch begin A 800 100\n0.375 touch move A 850 100\n");
    RunFrames(2);
    EXPECT_FALSE(baseRect->GetGameObject().ActiveSelf()) << "the right half is outside the Left area";
    EXPECT_TRUE(Moves().empty());
}

TEST_F(JoystickTest, EventDeactivateReleasesTheStickThenStopsEvents)
{
    Build(JoystickType::Static);
    Play("0.125 touch begin A 150 150\n0.25 touch move A 180 150\n0.5 touch move A 190 150\n0.625 touch end A\n"
         "0.75 touch begin B 150 150\n0.875 touch move B 190 150\n");
    RunFrames(2);
    // Called between frames 2 and 3, with the finger still down and the stick deflected. The end
    // is raised inside the call, which is why its line carries frame 2.
    joystick->EventDeactivate();
    EXPECT_EQ(stickRect->anchoredPosition, Vector2(0, 0));
    RunFrames(5);
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 0.6 0", "2 OnMoveEnd" }));
    // Finger A has lifted in frame 5, so B gets id 0 again in frame 6 and is the owner seen here.
    EXPECT_EQ(joystick->LastFingerID(), 0) << "touch events still set and clear the owner";
    EXPECT_EQ(stickRect->anchoredPosition, Vector2(0, 0)) << "but move nothing";
}

TEST_F(JoystickTest, KeyboardDrivesTheStickOffMobileAlsoWhileAFingerHoldsIt)
{
    Build(JoystickType::Static);
    Play("0.125 key down left\n0.25 key down up\n0.375 key up left\n0.5 key up up\n"
         "0.75 touch begin A 150 150\n0.875 touch move A 180 150\n0.875 key down d\n1 key up d\n1.25 touch end A\n");
    RunFrames(10);
    // Frame 2 reports (-1, 1) for two held keys: the keyboard's diagonal is not cut to the unit
    // circle as a finger's is. In frame 7 the finger's 0.6 comes first and the key's 1 second, and
    // in frame 8, with the key up, the finger's value is back.
    EXPECT_EQ(Moves(), (V { "1 OnMoveStart", "1 OnMove -1 0", "2 OnMove -1 1", "3 OnMove 0 1", "4 OnMoveEnd",
                           "7 OnMoveStart", "7 OnMove 0.6 0", "7 OnMove 1 0", "8 OnMove 0.6 0", "9 OnMove 0.6 0",
                           "10 OnMoveEnd" }))
        << "the finger's drag, then the keyboard's move in the same frame";
    EXPECT_EQ(joystick->LastFingerID(), -1);

    // Starts the second half with an empty log, so that any stick event under the mobile platform
    // shows. The platform setting is undone by the fixture's tear-down.
    log.clear();
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    Platform::Input::Inject::KeyDown(Platform::KeyCode::LeftArrow);
    RunFrames(2);
    EXPECT_TRUE(Moves().empty()) << "a mobile platform ignores the keyboard";
}

TEST_F(JoystickTest, DynamicGrabAreasAreStrictHalvesAndQuartersOfTheCanvas)
{
    Build(JoystickType::Dynamic);
    // Lets the joystick's start-up run before its areas are queried.
    RunFrames(1);
    // The canvas's pivot is the screen's centre (500, 250).
    const Vector2 points[] = { { 400, 300 }, { 600, 300 }, { 400, 200 }, { 600, 200 }, { 500, 300 }, { 500, 200 },
        { 400, 250 }, { 600, 250 }, { 500, 250 } };
    struct Row {
        JoystickArea area;
        const char* expected; // one letter per point: y yes, n no
    };
    // Points on a centre line belong to neither half: (500, 300) is in Top but not in Left or
    // Right, and (500, 250) is in FullScreen alone. The value 42 matches no area and accepts no
    // point.
    const Row rows[] = {
        { JoystickArea::FullScreen, "yyyyyyyyy" }, { JoystickArea::Left, "ynynnnynn" }, { JoystickArea::Right, "nynynnnyn" },
        { JoystickArea::Top, "yynnynnnn" }, { JoystickArea::Bottom, "nnyynynnn" }, { JoystickArea::TopLeft, "ynnnnnnnn" },
        { JoystickArea::TopRight, "nynnnnnnn" }, { JoystickArea::BottomLeft, "nnynnnnnn" }, { JoystickArea::BottomRight, "nnnynnnnn" },
        { static_cast<JoystickArea>(42), "nnnnnnnnn" },
    };
    for (const Row& row : rows) {
        joystick->m_JoystickActiveArea = row.area;
        std::string seen;
        for (Vector2 p : points)
            seen += joystick->IsScreenPointOverArea(p) ? 'y' : 'n';
        EXPECT_EQ(seen, row.expected) << "area " << static_cast<int>(row.area);
    }
    // A static stick ignores the grab area, still 42 from the last row, and tests its own
    // rectangle from 50 to 250 with the edges included: 250 is inside and 251 is not.
    joystick->m_JoystickShowType = JoystickType::Static;
    EXPECT_TRUE(joystick->IsScreenPointOverArea({ 50, 50 })) << "the static area's corner";
    EXPECT_TRUE(joystick->IsScreenPointOverArea({ 250, 250 }));
    EXPECT_FALSE(joystick->IsScreenPointOverArea({ 251, 150 }));
}

TEST_F(JoystickTest, OnACameraCanvasTheBaseLandsUnderTheFingerThroughTheCamera)
{
    auto* cameraObject = Platform::GameObject::Create("UICamera");
    auto* camera = cameraObject->AddComponent<Platform::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5;
    // An off-centre camera makes world positions differ from screen positions, so the checks pass
    // only if the touch is converted through the camera.
    cameraObject->GetTransform().SetPosition({ 3, 4, -20 });
    Build(JoystickType::Dynamic);
    // Switched after Build but before the first frame, so the first touch already finds the camera
    // canvas.
    canvas->renderMode = Platform::Ui::RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = camera;
    canvas->planeDistance = 10;
    joystick->m_JoystickActiveArea = JoystickArea::BottomLeft;
    Play("0.125 touch begin A 300 100\n0.25 touch move A 330 140\n");
    RunFrames(2);
    ASSERT_EQ(joystick->CanvasCache(), canvas);
    // Projects the base back to the screen, where it must be under the touch point. The third
    // value is the depth, equal to the canvas's plane distance of 10.
    EXPECT_TRUE(Platform::ApproxEqual(camera->WorldToScreenPoint(baseRect->WorldPosition()), { 300, 100, 10 }, 1e-2f));
    EXPECT_TRUE(Platform::ApproxEqual(camera->WorldToScreenPoint(stickRect->WorldPosition()), { 330, 140, 10 }, 1e-2f));
    // The finger moves by (30, 40) from where it landed, exactly the range of 50, hence 0.6 and
    // 0.8.
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 0.6 0.8" })) << "canvas units: the screen's pixels at scale 1";

    // The static area seen through the camera.
    joystick->m_JoystickShowType = JoystickType::Static;
    EXPECT_TRUE(joystick->IsScreenPointOverArea({ 150, 150 }));
    EXPECT_FALSE(joystick->IsScreenPointOverArea({ 400, 150 }));
}

TEST_F(JoystickTest, MissingPartsAreFourErrorLinesAndStartUpGoesOn)
{
    EnableInputLog();
    // The object has no canvas above it, no rectangle of its own, and no base or stick assigned.
    // Logging is switched on first so that the start-up messages are caught.
    auto* lonely = Platform::GameObject::Create("Lonely")->AddComponent<Joystick>();
    RunFrames(1);
    // Each message says that the named component was not found: the canvas, the area's rectangle,
    // the base's and the stick's, in this order. The comparison is exact, so an extra or reordered
    // line fails.
    EXPECT_EQ(InputLogLines(), (V { "[Input] 未找到 Platform.Ui.Canvas 组件", "[Input] 未找到 Joystick Area Platform.Ui.RectTransform 组件",
                          "[Input] 未找到 JoystickBase Platform.Ui.RectTransform 组件", "[Input] 未找到 joystick Platform.Ui.RectTransform 组件" }));
    // Every later step skips the missing parts.
    lonely->OnPointerDown({ 1, 1 });
    lonely->OnDrag({ 5, 5 });
    lonely->OnPointerUp();
    EXPECT_FALSE(lonely->IsScreenPointOverArea({ 1, 1 }));
}

} // namespace
