// The engine layer's world pieces: cameras, vector math, random numbers, meshes, value tweens,
// colliders and the character controller.
#include "EngineFixture.h"
#include "platform/Application.h"
#include "platform/Camera.h"
#include "platform/CharacterController.h"
#include "platform/Console.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Platform;

namespace {

// Tweens and the simulated device are reached through static functions, so what one test leaves
// there would show in the next. The fixture clears both on the way in and on the way out.
class WorldTest : public TestSupport::EngineTest {
protected:
    void SetUp() override
    {
        Tween::ResetForTests();
        // A 2:1 screen gives a camera aspect of 2 and puts the centre pixel at (1000, 500). The
        // expected numbers in the camera test rest on this size.
        Device::Set({ .screenWidth = 2000, .screenHeight = 1000 });
    }
    void TearDown() override
    {
        Tween::ResetForTests();
        Device::Reset();
    }
};

TEST_F(WorldTest, CameraProjectsBetweenWorldViewportAndScreen)
{
    auto* go = GameObject::Create("Cam");
    auto* cam = go->AddComponent<Camera>();
    go->GetTransform().SetPosition({ 1, 2, -10 });
    // The aspect was not set by hand: it comes from the screen, 2000 / 1000.
    EXPECT_FLOAT_EQ(cam->Aspect(), 2);
    // Perspective, 60 degrees: at distance d the view is 2 d tan 30 high.
    const float half = 10 * std::tan(30 * 3.14159265f / 180);
    // half is about 5.77, half the view's height at distance 10. Viewport (1, 1) is the top right
    // corner, so the point lies 2 * 5.77 = 11.55 right of the camera (half the height times the
    // aspect) and 5.77 above it. The third component is the distance ahead of the camera, which
    // takes z from -10 to 0.
    EXPECT_TRUE(ApproxEqual(cam->ViewportToWorldPoint({ 1, 1, 10 }), { 1 + 2 * half, 2 + half, 0 }));
    EXPECT_TRUE(ApproxEqual(cam->WorldToViewportPoint({ 1 + 2 * half, 2 + half, 0 }), { 1, 1, 10 }));
    EXPECT_TRUE(ApproxEqual(cam->ScreenToWorldPoint({ 1000, 500, 10 }), { 1, 2, 0 }));
    EXPECT_TRUE(ApproxEqual(cam->WorldToScreenPoint({ 1, 2, 0 }), { 1000, 500, 10 }));
    // A perspective view shrinks to a point at distance 0, so the pixel has no influence here.
    EXPECT_TRUE(ApproxEqual(cam->ScreenToWorldPoint({ 1500, 0, 0 }), { 1, 2, -10 })) << "distance 0: the camera itself";
    const Ray ray = cam->ScreenPointToRay({ 2000, 500 });
    // Pixel (2000, 500) is the middle of the right edge: 11.55 to the side and 0 up for 10 ahead,
    // scaled to length 1.
    EXPECT_TRUE(ApproxEqual(ray.direction, Normalize(Vector3 { 2 * half, 0, 10 })));
    EXPECT_NEAR(ray.origin.z, -10 + 0.3f, 1e-4f) << "rays start on the near plane";

    cam->orthographic = true;
    go->GetTransform().SetLocalEulerAngles({ 0, 0, 90 });
    // Without perspective the view has the same size at any distance. The right edge is 10 from
    // the centre, the half height of 5 times the aspect of 2, and the roll of 90 degrees turns
    // that into 10 upwards: y = 2 + 10.
    EXPECT_TRUE(ApproxEqual(cam->ScreenToWorldPoint({ 2000, 500, 0 }), { 1, 12, -10 })) << "rolled: the view's right points up";
    // Orthographic rays are parallel, so even the corner pixel looks straight along z.
    EXPECT_TRUE(ApproxEqual(cam->ScreenPointToRay({ 0, 0 }).direction, { 0, 0, 1 }));

    // The camera now covers the right half of the screen, 1000 by 1000 pixels. Viewport
    // coordinates count from that part's own corner: (1500 - 1000) / 1000 = 0.5. The distance of 3
    // passes through unchanged.
    cam->rect = { 0.5f, 0, 0.5f, 1 };
    EXPECT_EQ(cam->PixelWidth(), 1000);
    EXPECT_FLOAT_EQ(cam->Aspect(), 1);
    EXPECT_TRUE(ApproxEqual(cam->ScreenToViewportPoint({ 1500, 500, 3 }), { 0.5f, 0.5f, 3 }));
}

TEST_F(WorldTest, TheMainCameraIsTheFirstEnabledTaggedOneOnAnActiveObject)
{
    auto make = [](const char* name, const char* tag) {
        auto* go = GameObject::Create(name);
        go->SetTag(tag);
        return go->AddComponent<Camera>();
    };
    // Made first and left untagged, so a lookup that ignored the tag would return this one.
    Camera* ui = make("UI", "Untagged");
    Camera* first = make("First", "MainCamera");
    Camera* second = make("Second", "MainCamera");
    EXPECT_EQ(Camera::Main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), second);
    // Here the object is switched off while the component stays enabled; that alone must rule the
    // camera out.
    second->GetGameObject().SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    first->SetEnabled(true);
    EXPECT_EQ(Camera::Main(), first);
    // The full list ignores tags but still leaves out second, whose object is inactive.
    EXPECT_EQ(Camera::AllCameras(), (std::vector<Camera*> { ui, first }));
    // Takes effect without waiting for the end of a frame. As second is still inactive, no main
    // camera remains.
    DestroyImmediate(&first->GetGameObject());
    EXPECT_EQ(Camera::Main(), nullptr);
}

TEST(VectorMath, NearZeroCasesAndLookRotation)
{
    // A length of 1e-7 counts as zero: dividing by it would turn rounding noise into a full
    // direction.
    EXPECT_EQ(Normalize(Vector3 { 0, 1e-7f, 0 }), Vector3 {});
    EXPECT_TRUE(ApproxEqual(Normalize(Vector3 { 3, 0, 4 }), { 0.6f, 0, 0.8f }));
    EXPECT_FLOAT_EQ(Angle(Vector3 { 1, 0, 0 }, Vector3 { 0, 1, 0 }), 90);
    EXPECT_FLOAT_EQ(Angle(Vector3 { 1, 0, 0 }, Vector3 { -1, 0, 0 }), 180);
    EXPECT_EQ(Angle(Vector3 {}, Vector3 { 1, 0, 0 }), 0);
    EXPECT_EQ(MoveTowards(0, 10, 3), 3);
    // The step is cut at the target: 9 + 3 would overshoot 10. The step size is given as positive
    // in both directions, as the next line shows.
    EXPECT_EQ(MoveTowards(9, 10, 3), 10);
    EXPECT_EQ(MoveTowards(0, -10, 3), -3);

    // A rotation that differs from the identity, so that getting it back proves the fallback was
    // used.
    const Quaternion kept = Quaternion::Euler(0, 45, 0);
    EXPECT_EQ(LookRotation({ 0, 0, 0 }, { 0, 1, 0 }, kept), kept) << "a zero forward leaves the rotation";
    const Quaternion q = LookRotation({ 1, 0, 0 });
    EXPECT_TRUE(ApproxEqual(q * Vector3 { 0, 0, 1 }, { 1, 0, 0 }));
    EXPECT_TRUE(ApproxEqual(q * Vector3 { 0, 1, 0 }, { 0, 1, 0 }));
    // Looking straight down is parallel to the usual up vector, so the two span no plane and
    // cannot fix the sideways axis. Only the forward direction is checked, since the roll is then
    // a free choice.
    const Quaternion down = LookRotation({ 0, -1, 0 });
    EXPECT_TRUE(ApproxEqual(down * Vector3 { 0, 0, 1 }, { 0, -1, 0 })) << "up along forward picks another up";
}

TEST(VectorMath, SmoothDampFollowsTheCriticallyDampedApproximation)
{
    // Computed independently: omega = 2 / T, x = omega dt, e = 1 / (1 + x + 0.48 x^2 + 0.235 x^3).
    float current = 0, velocity = 0;
    // The reference runs in double and keeps its own position and velocity, so the tolerances also
    // bound the rounding that 30 float steps pile up.
    const double T = 0.3, dt = 0.02;
    double c = 0, v = 0;
    for (int i = 0; i < 30; ++i) {
        // In the first step omega = 6.667, x = 0.1333 and e = 0.8753. With change = -10, temp is
        // -1.333, which gives v = 7.78 and c = 10 - 11.333 * 0.8753 = 0.08: the start is slow
        // because the velocity has to build up first.
        const double omega = 2 / T, x = omega * dt, e = 1 / (1 + x + 0.48 * x * x + 0.235 * x * x * x);
        const double change = c - 10, temp = (v + omega * change) * dt;
        v = (v - omega * temp) * e;
        c = 10 + (change + temp) * e;
        // velocity is passed by reference and carries the motion from step to step; a fresh zero
        // in each step would restart the acceleration.
        current = SmoothDamp(current, 10, velocity, static_cast<float>(T), static_cast<float>(dt));
        ASSERT_NEAR(current, c, 1e-4) << "step " << i;
        ASSERT_NEAR(velocity, v, 1e-3) << "step " << i;
    }
    Vector3 vv;
    // The vector form has to match the scalar one on each axis. The z target mirrors the x target,
    // so z must come out as -s, and y has nowhere to go.
    const Vector3 p = SmoothDamp({ 0, 0, 0 }, { 10, 0, -10 }, vv, static_cast<float>(T), static_cast<float>(dt));
    float s = 0, sv = 0;
    s = SmoothDamp(s, 10, sv, static_cast<float>(T), static_cast<float>(dt));
    EXPECT_TRUE(ApproxEqual(p, { s, 0, -s }));
}

TEST(Random, TheSeedFixesTheSequenceAndRangesHold)
{
    Random::InitState(7);
    std::vector<float> a;
    for (int i = 0; i < 50; ++i) {
        a.push_back(Random::Range(5, 5.1f));
        ASSERT_GE(a.back(), 5);
        ASSERT_LE(a.back(), 5.1f);
    }
    // The same seed again must replay the 50 values exactly, hence the comparison without a
    // tolerance.
    Random::InitState(7);
    for (float x : a)
        EXPECT_EQ(Random::Range(5, 5.1f), x);
    // A generator stuck on one value would pass the range and replay checks; this catches it.
    EXPECT_NE(a.front(), a.back());
    // An integer range with its ends reversed gives back its first argument.
    EXPECT_EQ(Random::Range(3, 1), 3);
}

TEST_F(WorldTest, MeshRefusesTrianglesPastItsVerticesAndKeepsThePreviousOnes)
{
    // The count of three messages below must hold nothing logged earlier.
    Console::ClearRecent();
    Mesh mesh;
    mesh.name = "blob";
    mesh.SetVertices({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } });
    EXPECT_TRUE(mesh.SetTriangles({ 0, 1, 2, 2, 1, 3 }));
    // Four vertices allow indices 0 to 3, so 4 is the first one out of range.
    EXPECT_FALSE(mesh.SetTriangles({ 0, 1, 4 }));
    // Two indices do not make a whole triangle.
    EXPECT_FALSE(mesh.SetTriangles({ 0, 1 }));
    EXPECT_FALSE(mesh.SetTriangles({ 0, -1, 2 }));
    // A refusal is all or nothing: the list from the accepted call is still there after three bad
    // ones.
    EXPECT_EQ(mesh.Triangles(), (std::vector<int32_t> { 0, 1, 2, 2, 1, 3 }));
    const auto recent = Console::Recent();
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].type, LogType::Error);
    EXPECT_EQ(recent[0].message, "Mesh.SetTriangles: index 4 is out of bounds of 4 vertices (mesh \"blob\")");
    mesh.SetUV({ { 0, 0 } });
    mesh.SetColors({ {} });
    // Clear has to empty the per-vertex data and the triangles along with the vertices, or old
    // indices would point at vertices that are gone.
    mesh.Clear();
    EXPECT_EQ(mesh.VertexCount(), 0);
    EXPECT_TRUE(mesh.Triangles().empty() && mesh.UV().empty() && mesh.Colors().empty());
    auto* go = GameObject::Create("M");
    go->AddComponent<MeshFilter>()->mesh = std::make_shared<Mesh>();
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>("slime"));
    EXPECT_EQ(go->GetComponent<MeshRenderer>()->SharedMaterial()->Name(), "slime");
}

TEST_F(WorldTest, ValueTweensRunInScaledTimeFromTheNextFrame)
{
    auto* owner = GameObject::Create("Owner");
    std::vector<float> values;
    int completed = 0;
    TweenDesc desc;
    desc.onUpdate = [&](float v) { values.push_back(v); };
    desc.onComplete = [&] { ++completed; };
    const int32_t id = Tween::Value(owner, 0, 10, 1, desc);
    EXPECT_GT(id, 0);
    // A quarter of the one-second duration gives 2.5 of 10.
    Frame(0.25);
    EXPECT_EQ(values, (std::vector<float> { 2.5f })) << "made before the first frame: steps in it";
    Time::SetTimeScale(0);
    // With the time scale at 0 the tween still steps and reports 2.5 a second time. That repeat is
    // why two values are expected after the pause, which adds none.
    Frame(0.25);
    EXPECT_EQ(values.back(), 2.5f) << "scaled time stopped";
    Time::SetTimeScale(1);
    Tween::Pause(id);
    Frame(0.25);
    EXPECT_EQ(values.size(), 2u) << "paused: no step at all";
    Tween::Resume(id);
    // The running time goes from 0.25 to 0.75 and then to 1.25, past the duration of 1. The last
    // value is held at exactly 10 and the tween completes once.
    Frame(0.5);
    Frame(0.5);
    EXPECT_EQ(values.back(), 10);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(Tween::IsRunning(id));
    Tween::Pause(id); // finished: nothing
    // An id that was never handed out is ignored too.
    Tween::Cancel(12345);

    // Ids never repeat; a cancelled tween never completes; one on a destroyed object ends silently.
    const int32_t cancelled = Tween::Value(owner, 0, 1, 1, desc);
    const int32_t orphan = Tween::Value(owner, 0, 1, 1, desc);
    EXPECT_GT(cancelled, id);
    EXPECT_NE(cancelled, orphan);
    Tween::Cancel(cancelled);
    // From here on values holds just what the orphan reports, because the other new tween is
    // already cancelled.
    values.clear();
    // Destroy waits for the end of the frame, which gives the orphan the one step counted below.
    Destroy(owner);
    Frame(0.25); // steps once; its object goes at the end of this frame
    Frame(0.25);
    EXPECT_FALSE(Tween::IsRunning(orphan));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(values.size(), 1u);
}

TEST_F(WorldTest, TweenLoopsAndEaseCurves)
{
    std::vector<float> values;
    TweenDesc desc;
    desc.loop = TweenLoop::PingPong;
    desc.onUpdate = [&](float v) { values.push_back(v); };
    desc.onComplete = [] { FAIL() << "an endless tween never completes"; };
    // A null owner ties the tween to no object's lifetime. Each frame of 0.25 is half of the 0.5
    // second leg, so the value turns round at every second frame.
    Tween::Value(nullptr, 0, 1, 0.5f, desc);
    Frames(6, 0.25);
    EXPECT_EQ(values, (std::vector<float> { 0.5f, 1, 0.5f, 0, 0.5f, 1 }));

    struct Case {
        Ease ease;
        float t, expected;
    };
    // The quartic halves meet in the middle: 8 * 0.25^4 = 0.03125 at t = 0.25 and 1 - 0.03125 at
    // 0.75. The elastic curve at 0.1 gives 0.5 * sin(30 degrees) + 1 = 1.25, so results may exceed
    // 1. Unset and unknown values fall back to linear, and a t of 2 is held to 1.
    const Case cases[] = {
        { Ease::Linear, 0.3f, 0.3f }, { Ease::EaseInQuad, 0.5f, 0.25f }, { Ease::EaseOutQuad, 0.5f, 0.75f },
        { Ease::EaseInOutQuart, 0.25f, 8 * 0.25f * 0.25f * 0.25f * 0.25f }, { Ease::EaseInOutQuart, 0.75f, 1 - 8 * 0.25f * 0.25f * 0.25f * 0.25f },
        { Ease::EaseOutElastic, 0.1f, std::pow(2.0f, -1.0f) * std::sin((0.1f - 0.075f) * 2 * 3.14159265f / 0.3f) + 1 },
        { Ease::EaseOutElastic, 1, 1 }, { Ease::EaseOutElastic, 0, 0 }, { Ease::EaseOutBounce, 1, 1 },
        { Ease::Unset, 0.4f, 0.4f }, { static_cast<Ease>(34), 0.4f, 0.4f }, { static_cast<Ease>(99), 0.4f, 0.4f }, { Ease::Linear, 2, 1 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f) << static_cast<int>(c.ease) << " at " << c.t;
    // Whatever a curve does in between, it has to start at 0 and end at 1, or a tween would jump
    // at its ends.
    for (int e = 0; e <= 33; ++e) {
        EXPECT_NEAR(EaseValue(static_cast<Ease>(e), 0), 0, 1e-5f) << e;
        EXPECT_NEAR(EaseValue(static_cast<Ease>(e), 1), 1, 1e-5f) << e;
    }
}

TEST_F(WorldTest, ColliderBoundsFollowTheTransform)
{
    auto* go = GameObject::Create("Box");
    auto* box = go->AddComponent<BoxCollider>();
    box->size = { 2, 4, 6 };
    box->center = { 0, 1, 0 };
    go->GetTransform().SetPosition({ 10, 0, 0 });
    go->GetTransform().SetLocalScale({ 2, 1, 1 });
    // The centre is the local offset (0, 1, 0) moved by the position. Extents are half sizes after
    // scaling: x is 2 * 2 / 2 = 2, while y and z just halve to 2 and 3.
    EXPECT_TRUE(ApproxEqual(box->WorldBounds().center, { 10, 1, 0 }));
    EXPECT_TRUE(ApproxEqual(box->WorldBounds().extents, { 2, 2, 3 }));
    auto* sphere = GameObject::Create("Ball")->AddComponent<SphereCollider>();
    sphere->radius = 1;
    // The point lies outside the unit sphere at the origin, so the answer is where the line to its
    // centre meets the surface.
    EXPECT_TRUE(ApproxEqual(sphere->ClosestPoint({ 5, 0, 0 }), { 1, 0, 0 }));
    EXPECT_EQ(Collider::Active().size(), 2u);
    box->SetEnabled(false);
    EXPECT_EQ(Collider::Active(), (std::vector<Collider*> { sphere }));
}

TEST_F(WorldTest, CharacterControllerFallsLandsStopsAndSlides)
{
    auto* ground = GameObject::Create("Ground")->AddComponent<BoxCollider>();
    ground->size = { 20, 1, 20 }; // top at y = 0.5
    auto* wall = GameObject::Create("Wall")->AddComponent<BoxCollider>();
    wall->size = { 1, 10, 20 };
    wall->GetTransform().SetPosition({ 5, 0, 0 }); // its face at x = 4.5
    auto* player = GameObject::Create("Player");
    auto* cc = player->AddComponent<CharacterController>();
    cc->radius = 0.5f;
    cc->height = 2;
    // With a height of 2 and the centre at y = 1, the capsule's foot is at the object's own
    // position. Position().y can therefore be compared directly with the ground's top.
    cc->center = { 0, 1, 0 };
    player->GetTransform().SetPosition({ 0, 3, 0 });

    // Falling with gravity until it lands on the ground's top.
    float vy = 0;
    int frames = 0;
    // The cap turns a fall that never ends into a failed assertion instead of a hang.
    while (!cc->IsGrounded() && frames < 200) {
        Frame(0.02);
        // The speed grows before the move, so n frames fall 0.004 * n * (n + 1): 2.4 after 24
        // frames and 2.6 after 25, with 2.5 to go. That is within the tolerance around 27.
        vy -= 20 * 0.02f;
        cc->Move({ 0, vy * 0.02f, 0 });
        ++frames;
    }
    ASSERT_TRUE(cc->IsGrounded());
    EXPECT_NEAR(player->GetTransform().Position().y, 0.5f, 1e-3f);
    EXPECT_NEAR(frames, 27, 2) << "2.5 m at 20 m/s2 take about half a second";
    EXPECT_EQ(cc->LastFlags() & CollisionBelow, CollisionBelow);

    // Into the wall at an angle: stopped at its face, sliding along it.
    for (int i = 0; i < 50; ++i) {
        Frame(0.02);
        // The small downward part keeps pressing the capsule onto the ground, so it counts as
        // grounded in each move. Over 50 moves the request adds up to 10 in x and 5 in z; x ends
        // at 4.5 - 0.5 = 4 and z gets its full 5.
        cc->Move({ 0.2f, -0.01f, 0.1f });
    }
    const Vector3 p = player->GetTransform().Position();
    EXPECT_NEAR(p.x, 4.0f, 1e-3f) << "the capsule's side rests on the wall's face";
    EXPECT_NEAR(p.z, 5.0f, 1e-3f) << "the motion along the wall is kept";
    EXPECT_TRUE(cc->IsGrounded());
    EXPECT_EQ(cc->LastFlags() & CollisionSides, CollisionSides);

    // A disabled collider is no obstacle; walking off the ground leaves it.
    wall->SetEnabled(false);
    // The move crosses the place of the disabled wall and the ground's edge at x = 10, ending at 4
    // + 20 = 24 with nothing underneath.
    cc->Move({ 20, 0, 0 });
    EXPECT_FALSE(cc->IsGrounded());
    EXPECT_NEAR(player->GetTransform().Position().x, 24, 1e-3f);
}

} // namespace
