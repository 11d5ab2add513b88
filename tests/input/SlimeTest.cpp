// The slime controllers: the parametric plane, the stretch blob's deformation and spring-back,
// the crush blob, the finger light and the slime joystick, with the two mended faults.
#include "InputFixture.h"
#include "framework/input/ParametricPlane.h"
#include "framework/input/SlimeJoystick.h"
#include "platform/Random.h"
#include "platform/VectorMath.h"

#include <cmath>

using namespace Basalt;
using Platform::Vector2;
using Platform::Vector3;

namespace {

using V = std::vector<std::string>;

struct PlaneCase {
    PlaneAlign align;
    bool invert, invertNormal;
    int across, down;
    float width, height;
    int vertices, triangles;
    Vector3 normal, first;
    int anchorColumn;
};

class SlimeTest : public InputTests::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        Platform::Random::InitState(3);
    }
    static ParametricPlane* MakePlane(Platform::GameObject* go, int across, int down, float width, float height)
    {
        go->SetActive(false);
        go->AddComponent<Platform::MeshFilter>();
        auto* plane = go->AddComponent<ParametricPlane>();
        plane->m_SubdivisionsWidth = across;
        plane->m_SubdivisionsHeight = down;
        plane->m_Width = width;
        plane->m_Height = height;
        return plane;
    }
};

TEST_F(SlimeTest, PlaneTableOfAlignmentsInversionsAndSubdivisions)
{
    const PlaneCase cases[] = {
        { PlaneAlign::AlignZ, false, false, 10, 10, 100, 100, 121, 200, { 0, 0, 1 }, { 50, 50, 0 }, 5 },
        { PlaneAlign::AlignZ, true, false, 10, 10, 100, 100, 121, 200, { 0, 0, -1 }, { -50, 50, 0 }, 5 },
        { PlaneAlign::AlignZ, false, true, 10, 10, 100, 100, 121, 200, { 0, 0, -1 }, { 50, 50, 0 }, 5 },
        { PlaneAlign::AlignZ, true, true, 10, 10, 100, 100, 121, 200, { 0, 0, 1 }, { -50, 50, 0 }, 5 },
        { PlaneAlign::AlignX, false, false, 3, 2, 30, 20, 12, 12, { 1, 0, 0 }, { 0, 10, -15 }, 2 },
        { PlaneAlign::AlignX, true, true, 3, 2, 30, 20, 12, 12, { 1, 0, 0 }, { 0, 10, 15 }, 2 },
        { PlaneAlign::AlignY, false, false, 4, 1, 8, 2, 10, 8, { 0, 1, 0 }, { -4, 0, 1 }, 2 },
        { PlaneAlign::AlignY, false, true, 1, 1, 2, 2, 4, 2, { 0, -1, 0 }, { -1, 0, 1 }, 1 },
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE("align " + std::to_string(static_cast<int>(c.align)) + " invert " + std::to_string(c.invert)
            + " normal " + std::to_string(c.invertNormal) + " " + std::to_string(c.across) + "x" + std::to_string(c.down));
        auto* go = Platform::GameObject::Create("Plane");
        auto* plane = MakePlane(go, c.across, c.down, c.width, c.height);
        plane->m_PlaneAlignType = c.align;
        plane->m_Invert = c.invert;
        plane->m_InvertNormal = c.invertNormal;
        auto* slime = go->AddComponent<SlimeController>();
        go->SetActive(true);
        const auto& mesh = *go->GetComponent<Platform::MeshFilter>()->mesh;
        ASSERT_EQ(mesh.VertexCount(), c.vertices);
        ASSERT_EQ(mesh.Triangles().size(), static_cast<size_t>(3 * c.triangles));
        EXPECT_TRUE(Platform::ApproxEqual(mesh.Vertices().front(), c.first));
        EXPECT_TRUE(Platform::ApproxEqual(mesh.Normals().front(), c.normal));
        EXPECT_EQ(mesh.UV().front(), Vector2(0, 1));
        EXPECT_EQ(mesh.UV().back(), Vector2(1, 0));
        // Every triangle winds so that its face normal points along the mesh's normal.
        const auto& v = mesh.Vertices();
        const auto& t = mesh.Triangles();
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vector3 face = Platform::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
            ASSERT_GT(Platform::Dot(face, c.normal), 0) << "triangle " << i / 3;
        }
        EXPECT_EQ(slime->AnchorColumn(), c.anchorColumn);
        EXPECT_FLOAT_EQ(slime->MinRadius(), std::max(c.width, c.height) / 2);
        Platform::DestroyImmediate(go);
    }
}

TEST_F(SlimeTest, PlaneClampsItsSettingsAndRebuildsLiveOnlyOffMobile)
{
    auto* go = Platform::GameObject::Create("Plane");
    auto* plane = MakePlane(go, 0, -3, 0.5f, 2);
    go->SetActive(true);
    EXPECT_EQ(plane->m_SubdivisionsWidth, 1);
    EXPECT_EQ(plane->m_SubdivisionsHeight, 1);
    EXPECT_EQ(plane->m_Width, 1);
    EXPECT_EQ(plane->GetMesh()->VertexCount(), 4);
    plane->m_SubdivisionsWidth = 2;
    RunFrames(1);
    EXPECT_EQ(plane->GetMesh()->VertexCount(), 6) << "rebuilt when a setting changed";
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    plane->m_SubdivisionsWidth = 4;
    RunFrames(1);
    EXPECT_EQ(plane->GetMesh()->VertexCount(), 6) << "no live editing on a mobile platform";
}

TEST_F(SlimeTest, DeformationPullsTheAnchorOntoTheTargetAndRelaxesBackToRest)
{
    auto* go = Platform::GameObject::Create("Blob");
    MakePlane(go, 10, 10, 100, 100);
    auto* blob = go->AddComponent<SlimeController>();
    go->SetActive(true);
    const auto rest = blob->FirstVectors();
    blob->m_TargetVector = { 0, 120, 0 };
    blob->UpdateSlimeShape();
    const auto& now = blob->NowVectors();
    EXPECT_TRUE(Platform::ApproxEqual(now[5], { 0, 120, 0 })) << "the anchor lands on the target";
    EXPECT_TRUE(Platform::ApproxEqual(now[6], rest[6] + Vector3 { 0, 70, 0 })) << "one column away: the pull over 1";
    EXPECT_TRUE(Platform::ApproxEqual(now[11 * 3 + 5], rest[11 * 3 + 5] + Vector3 { 0, 70.0f / 3, 0 }));
    const auto pulled = now;
    blob->m_TargetVector = { 0, 0.4f, 0 };
    blob->UpdateSlimeShape();
    EXPECT_EQ(blob->m_TargetVector, Vector3(0, 0, 0)) << "a target below 0.5 counts as none";
    EXPECT_TRUE(Platform::ApproxEqual(now[5], pulled[5] * 0.925f + rest[5] * 0.075f)) << "the first relaxing pass blends by 0.075";
    for (int i = 0; i < 14; ++i)
        blob->UpdateSlimeShape();
    for (size_t i = 0; i < rest.size(); ++i)
        ASSERT_TRUE(Platform::ApproxEqual(now[i], rest[i], 1.0f)) << i;
    for (int i = 0; i < 60; ++i)
        blob->UpdateSlimeShape();
    for (size_t i = 0; i < rest.size(); ++i)
        ASSERT_TRUE(Platform::ApproxEqual(now[i], rest[i], 1e-3f)) << "settled at rest " << i;
    EXPECT_EQ(go->GetComponent<Platform::MeshFilter>()->mesh->Vertices(), now) << "written into the mesh";
}

TEST_F(SlimeTest, APlaneBuiltLaterOrRebuiltIsReadAgainBeforeDeforming)
{
    auto* go = Platform::GameObject::Create("Blob");
    go->AddComponent<Platform::MeshFilter>();
    auto* blob = go->AddComponent<SlimeController>();
    blob->m_TargetVector = { 0, 100, 0 };
    blob->UpdateSlimeShape(); // no plane yet: nothing to deform, nothing indexed
    EXPECT_TRUE(blob->NowVectors().empty());
    auto* plane = go->AddComponent<ParametricPlane>();
    plane->m_SubdivisionsWidth = plane->m_SubdivisionsHeight = 2;
    plane->m_Width = plane->m_Height = 40;
    plane->ShowMesh();
    blob->UpdateSlimeShape();
    ASSERT_EQ(blob->NowVectors().size(), 9u) << "read once the plane was built";
    EXPECT_TRUE(Platform::ApproxEqual(blob->NowVectors()[1], { 0, 100, 0 }));

    plane->m_SubdivisionsWidth = 6;
    plane->m_SubdivisionsHeight = 4;
    RunFrames(1); // the plane rebuilds live with more vertices than the controller read
    blob->m_TargetVector = { 0, 100, 0 };
    blob->UpdateSlimeShape();
    ASSERT_EQ(blob->NowVectors().size(), 35u);
    EXPECT_EQ(blob->AnchorColumn(), 3);
    EXPECT_TRUE(Platform::ApproxEqual(blob->NowVectors()[3], { 0, 100, 0 }));
}

class SlimeJoystickTest : public SlimeTest {
protected:
    SlimeJoystick* joystick = nullptr;
    SlimeStretchController* stretch = nullptr;
    SlimeClickController* click = nullptr;
    FingerLightController* light = nullptr;

    // A canvas at scale 2: screen pixels are twice the canvas units.
    void Build(bool withStretch = true, bool withLight = true)
    {
        Platform::Device::Set({ .screenWidth = 1000, .screenHeight = 500, .touchSupported = true });
        auto* canvasObject = Platform::GameObject::Create("Canvas");
        canvasObject->AddComponent<Platform::Ui::Canvas>()->scaleFactor = 2;
        Platform::GameObject::Create("Input", canvasObject)->AddComponent<TouchInput>();
        auto* stick = Platform::GameObject::Create("Slime", canvasObject);
        stick->SetActive(false);
        joystick = stick->AddComponent<SlimeJoystick>();
        joystick->m_ShowWhenSwipe = false;
        joystick->m_KeyboardSimulation = false;
        if (withStretch) {
            auto* go = Platform::GameObject::Create("Stretch", canvasObject);
            MakePlane(go, 10, 10, 100, 100);
            stretch = go->AddComponent<SlimeStretchController>();
            go->SetActive(true);
            joystick->m_SlimeStretchController = stretch;
        }
        auto* crush = Platform::GameObject::Create("Crush", canvasObject);
        MakePlane(crush, 10, 10, 40, 40);
        click = crush->AddComponent<SlimeClickController>();
        crush->SetActive(true);
        joystick->m_SlimeClickController = click;
        if (withLight) {
            light = Platform::GameObject::Create("Light", canvasObject)->AddComponent<FingerLightController>();
            joystick->m_FingerLightController = light;
        }
        stick->SetActive(true);
        joystick->OnMoveStart += MoveStartHandler::Lambda([this] { Line("OnMoveStart"); });
        joystick->OnMove += MoveHandler::Lambda([this](float x, float z) { Line("OnMove " + InputTests::Num(x) + " " + InputTests::Num(z)); });
        joystick->OnMoveEnd += MoveEndHandler::Lambda([this] { Line("OnMoveEnd"); });
    }
    void TearDown() override
    {
        SlimeTest::TearDown();
        Platform::Device::Reset();
    }
    std::vector<std::string> Moves() const
    {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.find(" OnMove") != std::string::npos)
                out.push_back(l);
        return out;
    }
    bool Shown(const Platform::Component* c) const { return c->GetGameObject().ActiveSelf(); }
    Vector3 LocalPosition(const Platform::Component* c) const { return c->GetTransform().LocalPosition(); }
};

TEST_F(SlimeJoystickTest, AShortDragShowsNoStretchAndTheReleaseHidesAtOnce)
{
    Build();
    RunFrames(1);
    EXPECT_FALSE(Shown(stretch));
    Play("0.25 touch begin A 200 200\n0.375 touch move A 260 200\n0.5 touch end A\n");
    RunFrames(2);
    EXPECT_TRUE(Shown(stretch));
    EXPECT_TRUE(Platform::ApproxEqual(LocalPosition(stretch), { 100, 100, 0 })) << "canvas units";
    EXPECT_TRUE(Shown(light));
    RunFrames(1);
    EXPECT_EQ(stretch->m_TargetVector, Vector3(0, 0, 0)) << "30 units is within the blob's half size";
    RunFrames(1);
    EXPECT_FALSE(Shown(stretch)) << "hidden at once, no bounce";
    EXPECT_FALSE(stretch->IsSpringingBack());
    EXPECT_FALSE(Shown(light));
    EXPECT_EQ(Moves(), (V { "3 OnMoveStart", "3 OnMove 30 0", "4 OnMoveEnd" })) << "raw canvas units";
}

TEST_F(SlimeJoystickTest, BeyondTheMaximumRadiusTheVisualsFreezeWhileTheValuesFollow)
{
    Build();
    Play("0.125 touch begin A 200 200\n0.25 touch move A 400 200\n0.375 touch move A 800 200\n0.5 touch move A 200 200\n");
    RunFrames(2);
    EXPECT_FLOAT_EQ(stretch->m_TargetVector.y, 100);
    EXPECT_TRUE(Platform::ApproxEqual(LocalPosition(light), { 200, 100, 0 }));
    EXPECT_FLOAT_EQ(light->BaseScale(), 100.0f / 150);
    RunFrames(1);
    EXPECT_FLOAT_EQ(stretch->m_TargetVector.y, 100) << "frozen at 300 units";
    EXPECT_TRUE(Platform::ApproxEqual(LocalPosition(light), { 200, 100, 0 }));
    RunFrames(1);
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 100 0", "3 OnMove 300 0" }))
        << "back at the press point: nothing raised, and move start is not raised again";
    EXPECT_EQ(joystick->HorizontalValue(), 0);
}

TEST_F(SlimeJoystickTest, SpringBackShrinksAt6000UnitsASecondThenBouncesForFourTenthsThenHides)
{
    dt = 1.0 / 64;
    Build();
    Play("0.015625 touch begin A 400 200\n0.03125 touch move A 400 680\n0.046875 touch end A\n");
    RunFrames(2);
    EXPECT_FLOAT_EQ(stretch->m_TargetVector.y, 240);
    EXPECT_TRUE(Platform::ApproxEqual(stretch->GetTransform().LocalEulerAngles(), { 0, 0, 0 })) << "the drag points up";
    RunFrames(1); // the release: the blob's own step of this frame already shrinks it
    EXPECT_TRUE(stretch->IsSpringingBack());
    EXPECT_FLOAT_EQ(stretch->m_TargetVector.y, 240 - 93.75f) << "6000 units a second, 1/64 s a frame";
    RunFrames(1);
    EXPECT_FLOAT_EQ(stretch->m_TargetVector.y, 240 - 2 * 93.75f);
    RunFrames(1); // within the half size: relax and bounce
    EXPECT_EQ(stretch->m_TargetVector, Vector3(0, 0, 0));
    const int32_t bounce = stretch->SpringbackAnimID;
    EXPECT_TRUE(Platform::Tween::IsRunning(bounce));
    for (int i = 1; i <= 25; ++i) {
        RunFrames(1);
        const float t = std::min(static_cast<float>(i) / 64 / 0.4f, 1.0f);
        const float expected = 100 - 10 + 10 * Platform::Clamp01(Platform::EaseValue(Platform::Ease::EaseOutElastic, t));
        ASSERT_NEAR(LocalPosition(stretch).y, expected, 1e-3f) << "bounce frame " << i;
        ASSERT_NEAR(LocalPosition(stretch).x, 200, 1e-4f);
        ASSERT_TRUE(Shown(stretch)) << i;
    }
    RunFrames(1); // 26 frames of 1/64 s pass 0.4 s
    EXPECT_FALSE(Shown(stretch));
    EXPECT_FALSE(Platform::Tween::IsRunning(bounce));
}

TEST_F(SlimeJoystickTest, APressDuringTheBouncePausesItAndStartsOver)
{
    dt = 1.0 / 64;
    Build();
    Play("0.015625 touch begin A 400 200\n0.03125 touch move A 400 680\n0.046875 touch end A\n"
         "0.15625 touch begin B 100 100\n");
    RunFrames(8);
    const int32_t bounce = stretch->SpringbackAnimID;
    ASSERT_TRUE(Platform::Tween::IsRunning(bounce));
    RunFrames(2); // B lands at frame 10, during the bounce
    EXPECT_TRUE(Platform::Tween::IsPaused(bounce));
    EXPECT_FALSE(stretch->IsSpringingBack());
    EXPECT_TRUE(Platform::ApproxEqual(LocalPosition(stretch), { 50, 50, 0 }));
    RunFrames(40);
    EXPECT_TRUE(Shown(stretch)) << "the paused bounce never hides the new press";
    EXPECT_TRUE(Platform::ApproxEqual(LocalPosition(stretch), { 50, 50, 0 }));
}

TEST_F(SlimeJoystickTest, TheCrushSplatsScalesDownAndHides)
{
    Build();
    RunFrames(1);
    const auto rest = click->FirstVectors();
    joystick->CrushSlimeDock({ 300, 100 });
    EXPECT_TRUE(Shown(click));
    EXPECT_TRUE(Platform::ApproxEqual(LocalPosition(click), { 150, 50, 0 }));
    const auto& now = click->NowVectors();
    float largest = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        const float push = Platform::Distance(Vector2 { now[i].x, now[i].y }, Vector2 { rest[i].x, rest[i].y });
        ASSERT_LE(push, click->m_MoveV + 1e-3f) << i;
        largest = std::max(largest, push);
    }
    EXPECT_GT(largest, 1) << "pushed outwards";
    RunFrames(1);
    const float sx = click->GetTransform().LocalScale().x;
    EXPECT_LT(sx, 1.2f + 1e-4f);
    EXPECT_EQ(click->GetTransform().LocalScale().z, 0);
    RunFrames(2); // 0.25 s: past its 0.2 s
    EXPECT_FALSE(Shown(click));
    EXPECT_TRUE(Platform::ApproxEqual(click->GetTransform().LocalScale(), { 1, 1, 0 }));
}

TEST_F(SlimeJoystickTest, MissingVisualsAreLoggedAndSkippedWhileTheMovementEventsFlow)
{
    EnableInputLog();
    Build(false, false);
    Play("0.125 touch begin A 200 200\n0.25 touch move A 400 300\n0.375 touch end A\n");
    RunFrames(4);
    EXPECT_EQ(InputLogLines(), (V { "[Input] SlimeJoyStick 中的 SlimeController 对象为空", "[Input] SlimeJoyStick 中的 FingerLight 对象为空" }));
    EXPECT_EQ(Moves(), (V { "2 OnMoveStart", "2 OnMove 100 50", "3 OnMoveEnd" }));
}

} // namespace
