// ThirdPersonCamera and MoveController: framing, the hook, smoothing, the shake timeline, and
// joystick-driven movement with acceleration, gravity and the character controller.
#include "InputFixture.h"
#include "framework/input/JoystickBase.h"
#include "framework/input/MoveController.h"
#include "framework/input/ThirdPersonCamera.h"
#include "platform/Animator.h"
#include "platform/AnimatorController.h"
#include "platform/Camera.h"
#include "platform/CharacterController.h"
#include "platform/VectorMath.h"

#include <cmath>

using Basalt::MoveController;
using Basalt::ThirdPersonCamera;
using Platform::ApproxEqual;
using Platform::Vector3;

namespace {

// Scene for the follow-camera tests, and the base of the movement tests below, which reuse its
// frame length. Both pointers stay null until MakeCamera runs.
class CameraMovementTest : public InputTests::InputFixture {
protected:
    Platform::GameObject* target = nullptr;
    ThirdPersonCamera* follow = nullptr;

    void SetUp() override
    {
        InputFixture::SetUp();
        // Set after the base set-up and read by RunFrames on each frame. 1/16 s is exact in
        // binary, so 32 frames are exactly 2 s and a shake interval of 0.125 s is exactly two
        // frames; the expected sequences below count on that.
        dt = 0.0625;
    }
    // Builds a target at the origin and a tagged main camera that follows it. A second call
    // overwrites both pointers, so a test that loops over cases has to destroy the old pair first.
    void MakeCamera()
    {
        target = Platform::GameObject::Create("Target");
        auto* cam = Platform::GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Platform::Camera>();
        follow = cam->AddComponent<ThirdPersonCamera>();
        follow->SetTargetTransform(&target->GetTransform());
    }
    Vector3 CameraPosition() const { return follow->GetTransform().Position(); }
    // Turns the local +z axis by the camera's rotation, which gives its viewing direction in world
    // space.
    Vector3 CameraForward() const { return follow->GetTransform().Rotation() * Vector3 { 0, 0, 1 }; }
};

TEST_F(CameraMovementTest, DefaultsPutTheCameraBackAndAboveLookingAtTheTarget)
{
    MakeCamera();
    RunFrames(1);
    // A distance of 7 at pitch 30 and yaw -90: 7 x cos 30 = 6.0622 along x and 7 x sin 30 = 3.5
    // up. The forward vector is the same direction negated, at unit length.
    EXPECT_TRUE(ApproxEqual(CameraPosition(), { 6.0622f, 3.5f, 0 }));
    EXPECT_TRUE(ApproxEqual(CameraForward(), { -0.8660f, -0.5f, 0 }));
    EXPECT_TRUE(ApproxEqual(follow->LastLookAtPos(), { 0, 0, 0 }));
}

TEST_F(CameraMovementTest, TheOffsetTurnsWithTheTargetsHeadingAndTheHookMovesTheLookAtPoint)
{
    MakeCamera();
    follow->targetOffset = { 0, 2, 1 };
    target->GetTransform().SetPosition({ 5, 0, 5 });
    target->GetTransform().SetLocalEulerAngles({ 0, 90, 0 });
    RunFrames(1);
    // At heading 90 the target's local +z points along world +x, so the offset (0, 2, 1) becomes
    // (1, 2, 0), and (5, 0, 5) plus that is (6, 2, 5).
    EXPECT_TRUE(ApproxEqual(follow->LastLookAtPos(), { 6, 2, 5 }));
    // The handler gets the look-at point by reference and changes it in place. One frame later y
    // is 3, not more, and the camera has risen by the same 1.
    follow->OnUpdateCamera += Basalt::UpdateCameraHandler::Lambda([](Vector3& p) { p.y += 1; });
    RunFrames(1);
    EXPECT_TRUE(ApproxEqual(follow->LastLookAtPos(), { 6, 3, 5 }));
    // The camera's own offset is still (6.0622, 3.5, 0) although the target is turned by 90
    // degrees: the heading turns the look-at offset but not the side from which the camera looks.
    EXPECT_TRUE(ApproxEqual(CameraPosition(), Vector3 { 6, 3, 5 } + Vector3 { 6.0622f, 3.5f, 0 }));
    EXPECT_TRUE(ApproxEqual(CameraForward(), { -0.8660f, -0.5f, 0 })) << "still looking at the raised point";
}

TEST_F(CameraMovementTest, WithoutATargetNothingMoves)
{
    MakeCamera();
    // The target is cleared before any frame has run, so a position set by hand must survive both
    // frames.
    follow->SetTargetTransform(nullptr);
    follow->GetTransform().SetPosition({ 1, 2, 3 });
    RunFrames(2);
    EXPECT_EQ(CameraPosition(), Vector3(1, 2, 3));
}

TEST_F(CameraMovementTest, SmoothingFollowsTheCriticallyDampedStepsFromTheLastValues)
{
    MakeCamera();
    follow->isSmooth = true;
    RunFrames(1); // Reset at the origin; the offset eases in from zero
    target->GetTransform().SetPosition({ 10, 0, 0 });
    // Computed independently for one axis: the look-at x from 0 to 10, the offset's x from the
    // first frame's value to 6.0622.
    const double T = 0.3, step = 0.0625;
    // One step of a critically damped spring, with the exponential replaced by a rational
    // approximation. It updates the value and its velocity together, so each pair must be carried
    // from frame to frame. From 0 towards 10: x = 0.4167, e = 0.6592, and the value after one step
    // is 10 - 14.1667 x 0.6592 = 0.661.
    auto damp = [&](double& c, double& v, double goal) {
        const double omega = 2 / T, x = omega * step, e = 1 / (1 + x + 0.48 * x * x + 0.235 * x * x * x);
        const double change = c - goal, temp = (v + omega * change) * step;
        v = (v - omega * temp) * e;
        c = goal + (change + temp) * e;
    };
    double look = 0, lookV = 0, off = 0, offV = 0;
    // The frame run before the target moved has already eased the offset once, so the model needs
    // this step too. The look-at point was at its goal in that frame and needs none.
    damp(off, offV, 6.0622); // the first frame's offset step
    for (int i = 0; i < 12; ++i) {
        RunFrames(1);
        damp(look, lookV, 10);
        damp(off, offV, 6.0622);
        ASSERT_NEAR(follow->LastLookAtPos().x, look, 1e-3) << "frame " << i;
        // Subtracting the look-at point isolates the offset, so the two smoothed values are
        // checked apart even though the camera's position is their sum.
        ASSERT_NEAR(CameraPosition().x - follow->LastLookAtPos().x, off, 1e-3) << "frame " << i;
    }
}

TEST_F(CameraMovementTest, ShakeAlternatesAlongTheCamerasOwnAxesUntilItsTimeRunsOut)
{
    // One shake and its expected course. The frequency acts as the seconds between sign changes:
    // with 0.125 the sign flips on frames 2, 4 and 6, and the 0.5 s run out on frame 8. With 0 it
    // flips on each frame, and a duration of 0 gives no shake at all.
    struct Case {
        float duration, frequency;
        Vector3 amplitude;
        std::vector<float> sideways; // the shake along the camera's right, frame by frame
    };
    // The default framing (pitch 30, yaw -90) has its right along the world's +z.
    const Case cases[] = {
        { 0.5f, 0.125f, { 1, 0, 0 }, { 1, -1, -1, 1, 1, -1, -1, 0, 0 } },
        { 0.25f, 0, { 2, 0, 0 }, { 2, -2, 2, 0 } },
        { 0, 0.125f, { 1, 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        MakeCamera();
        RunFrames(1);
        follow->Shake(c.duration, c.frequency, c.amplitude);
        for (size_t i = 0; i < c.sideways.size(); ++i) {
            RunFrames(1);
            // Where 0 is expected, the last shake is multiplied by zero first, so for those frames
            // the position check below is what shows that the shake is over.
            EXPECT_TRUE(ApproxEqual(follow->LastShake() * (c.sideways[i] == 0 ? 0.0f : 1.0f), { 0, 0, c.sideways[i] }))
                << c.duration << "/" << c.frequency << " frame " << i;
            // At rest the camera's z is 0 in this framing, so its z is the shake itself.
            EXPECT_NEAR(CameraPosition().z, c.sideways[i], 1e-4f);
        }
        // The next case builds its own target and main camera, so this pair has to go first.
        Platform::DestroyImmediate(&follow->GetGameObject());
        Platform::DestroyImmediate(target);
    }
}

// Scene for the movement tests: a ground box, a stick, and a player whose speed is sampled through
// its animator. A test calls Build first, then usually Land, and then moves the stick.
class Movement : public CameraMovementTest {
protected:
    // Hides the fixture's script player of the same name; Play in the base class goes on using its
    // own member.
    Platform::GameObject* player = nullptr;
    Basalt::JoystickBase* joystick = nullptr;
    MoveController* move = nullptr;
    Platform::CharacterController* cc = nullptr;
    Platform::Animator* animator = nullptr;
    std::unique_ptr<Platform::AnimatorController> controller;
    std::vector<float> speeds; // the animator's "Speed" after each frame

    // Hides the fixture's Record, which is not virtual: the base set-up still calls its own
    // version to subscribe to the gesture events.
    void Record() { speeds.push_back(animator->GetFloat("Speed")); }
    // Runs frames and takes one speed sample after each, so speeds[i] belongs to the i-th stepped
    // frame. Frames run through RunFrames directly leave no sample.
    void Step(int n)
    {
        for (int i = 0; i < n; ++i) {
            RunFrames(1);
            Record();
        }
    }

    // A ground box with its top at y = 0 and a character standing on it.
    void Build(bool withController = true, bool withJoystick = true)
    {
        // The box is 1 high and centred at y = -0.5, which puts its top at 0.
        auto* ground = Platform::GameObject::Create("Ground")->AddComponent<Platform::BoxCollider>();
        ground->size = { 100, 1, 100 };
        ground->GetTransform().SetPosition({ 0, -0.5f, 0 });
        // Has to come before the player: the 0.3125 expected in the very first frame of the
        // acceleration test depends on this order.
        if (withJoystick)
            joystick = Platform::GameObject::Create("Stick")->AddComponent<Basalt::JoystickBase>();
        player = Platform::GameObject::Create("Player");
        if (withController) {
            cc = player->AddComponent<Platform::CharacterController>();
            // Lifts the controller's shape so that the object's origin is at its foot; the tests
            // expect y near 0 when the player stands on the box.
            cc->center = { 0, 1, 0 };
        }
        // An animator with the parameter the controller feeds, and one state.
        controller = std::make_unique<Platform::AnimatorController>("Hero",
            std::vector<Platform::AnimatorControllerParameter> { { "Speed", Platform::AnimatorParameterType::Float, -1 } },
            std::vector<Platform::AnimatorLayerDesc> { { "Base Layer", "Idle", { { "Idle", std::nullopt, 1 } }, {} } });
        // The parameter starts at -1, outside the 0 to 10 the tests see from movement, so "never
        // written" can be told apart from "standing still".
        animator = player->AddComponent<Platform::Animator>();
        animator->SetController(*controller);
        // Nothing passes the stick, the character controller or the animator to this component; it
        // finds them itself, so they are created before it.
        move = player->AddComponent<MoveController>();
    }
    // Lets the player settle for up to 10 frames. It uses RunFrames and not Step, so the samples
    // start empty for the test that follows. Needs a Build with a character controller.
    void Land()
    {
        for (int i = 0; i < 10 && !(cc->IsGrounded()); ++i)
            RunFrames(1);
        ASSERT_TRUE(cc->IsGrounded());
    }
};

TEST_F(Movement, FallsWithGravityAndLandsOnTheBox)
{
    Build();
    player->GetTransform().SetPosition({ 0, 2, 0 });
    int frames = 0;
    float lastY = 2;
    // The limit of 100 frames ends the loop even if the player never lands; the check after it
    // then fails.
    while (!cc->IsGrounded() && frames < 100) {
        Step(1);
        EXPECT_LE(player->GetTransform().Position().y, lastY);
        lastY = player->GetTransform().Position().y;
        ++frames;
    }
    EXPECT_TRUE(cc->IsGrounded());
    EXPECT_NEAR(player->GetTransform().Position().y, 0, 1e-3f);
    // sqrt(2 x 2 / 20) is 0.447 s, about 7 frames. The tolerance of 0.15 s accepts 5 to 9 frames.
    EXPECT_NEAR(frames * dt, std::sqrt(2 * 2 / 20.0), 0.15) << "about the time of a 2 m fall at 20 m/s2";
    EXPECT_TRUE(std::all_of(speeds.begin(), speeds.end(), [](float s) { return s == 0; }));
    EXPECT_EQ(speeds.size(), static_cast<size_t>(frames));
    EXPECT_EQ(speeds.front(), 0) << "the parameter's default (-1) was overwritten in the first frame";
}

TEST_F(Movement, AccelerationReachesRunSpeedInTwoSecondsAndFallsBackInTwo)
{
    Build();
    move->acceleration = 5;
    Land();
    // The keyboard drives the stick: held for 3 s, then released.
    Platform::Input::Inject::KeyDown(Platform::KeyCode::UpArrow);
    // 48 frames are 3 s held and 40 frames are 2.5 s released, so each ramp of 32 frames ends
    // inside its phase and the plateau after it can be checked.
    Step(48);
    Platform::Input::Inject::KeyUp(Platform::KeyCode::UpArrow);
    Step(40);
    ASSERT_EQ(speeds.size(), 88u);
    // 5 per second at 1/16 s a frame: 0.3125 a frame; the stick (made first) raises its move
    // before this component's step in the same frame.
    EXPECT_FLOAT_EQ(speeds[0], 0.3125f);
    // Sample 30 is the 31st frame, 31 x 0.3125 = 9.6875. The release mirrors this: sample 48 is
    // its first step down and sample 79 its 32nd.
    EXPECT_FLOAT_EQ(speeds[30], 9.6875f);
    EXPECT_FLOAT_EQ(speeds[31], 10) << "2 s of stick input";
    EXPECT_FLOAT_EQ(speeds[47], 10);
    EXPECT_FLOAT_EQ(speeds[48], 9.6875f);
    EXPECT_FLOAT_EQ(speeds[78], 0.3125f);
    EXPECT_FLOAT_EQ(speeds[79], 0) << "2 s after the release";
    EXPECT_FLOAT_EQ(speeds[87], 0);
    // At the sampled speeds the ramp up covers 528 x 0.3125 x 0.0625 = 10.3 m and the 16 frames at
    // full speed another 10 m, so 20 m is passed by the time of the release.
    EXPECT_GT(player->GetTransform().Position().z, 20);
    EXPECT_NEAR(player->GetTransform().Position().x, 0, 1e-4f);
}

TEST_F(Movement, HalfDeflectionRunsAtFullSpeedAndCanMoveFalseStops)
{
    Build();
    Land();
    // The move is raised again before each frame, as a held stick does. A deflection of 0.5 still
    // gives a direction of unit length and speed 10: the stick sets the heading, not the pace.
    for (int i = 0; i < 4; ++i) {
        joystick->OnMoveEvent(0.5f, 0);
        Step(1);
    }
    EXPECT_EQ(speeds.back(), 10);
    EXPECT_TRUE(ApproxEqual(move->MoveDirection(), { 1, 0, 0 }));
    EXPECT_TRUE(ApproxEqual(player->GetTransform().Rotation() * Vector3 { 0, 0, 1 }, { 1, 0, 0 })) << "faces where it goes";
    move->canMove = false;
    // The stick is still pushed in this frame, so the drop to 0 comes from the flag and not from
    // missing input.
    joystick->OnMoveEvent(1, 0);
    Step(1);
    EXPECT_EQ(speeds.back(), 0) << "at once without acceleration";
    EXPECT_LT(move->Velocity().y, 0) << "gravity still pulls";
    EXPECT_NEAR(player->GetTransform().Position().y, 0, 1e-3f);
}

TEST_F(Movement, TheStickTurnsWithTheMainCameraAndAStraightDownCameraMovesNothing)
{
    Build();
    auto* camObject = Platform::GameObject::Create("Main Camera");
    camObject->SetTag("MainCamera");
    camObject->AddComponent<Platform::Camera>();
    // With yaw 90 the camera looks along world +x, so a stick pushed forward must move the player
    // along +x.
    camObject->GetTransform().SetLocalEulerAngles({ 0, 90, 0 });
    Land();
    joystick->OnMoveEvent(0, 1);
    RunFrames(1);
    EXPECT_TRUE(ApproxEqual(move->MoveDirection(), { 1, 0, 0 })) << "forward on the stick is the camera's forward";

    // Looking straight down, the camera's forward has no horizontal part. Normalising such a zero
    // vector could yield NaN, hence the checks for an exact zero direction and for NaN in position
    // and velocity.
    camObject->GetTransform().SetLocalEulerAngles({ 90, 0, 0 });
    const Vector3 before = player->GetTransform().Position();
    for (int i = 0; i < 3; ++i) {
        joystick->OnMoveEvent(0, 1);
        RunFrames(1);
    }
    const Vector3 after = player->GetTransform().Position();
    EXPECT_EQ(move->MoveDirection(), Vector3(0, 0, 0));
    EXPECT_FALSE(std::isnan(after.x) || std::isnan(after.z) || std::isnan(move->Velocity().x));
    EXPECT_NEAR(after.x, before.x, 1e-4f) << "the direction vanished: no movement";
    EXPECT_NEAR(after.z, before.z, 1e-4f);
}

TEST_F(Movement, WithoutAControllerOrAJoystickItLogsOnceAndStaysInert)
{
    struct Case {
        bool controller, joystick;
    };
    // Each case takes away one of the two required parts. Three frames run so that a message
    // repeated per frame would show up as extra lines.
    for (const Case c : { Case { false, true }, Case { true, false } }) {
        EnableInputLog();
        Build(c.controller, c.joystick);
        player->GetTransform().SetPosition({ 0, 5, 0 });
        RunFrames(3);
        EXPECT_EQ(InputLogLines(), (std::vector<std::string> { "[Input] MoveController on \"Player\" needs a character controller and a joystick; it stays inert." }));
        EXPECT_TRUE(move->IsInert());
        // Still at height 5 after three frames: an inert component does not apply gravity either.
        EXPECT_EQ(player->GetTransform().Position(), Vector3(0, 5, 0));
        EXPECT_EQ(animator->GetFloat("Speed"), -1) << "nothing written";
        // The next case needs an empty scene. A stick left over from the first case could be found
        // by the new component, which would then not be inert.
        for (auto* go : engine.Objects())
            Platform::DestroyImmediate(go);
    }
}

} // namespace
