// The engine layer's moves in the tweening service, animation curves evaluated, and messages by
// name to an object, its descendants or its ancestors, frame by frame on a manual clock.
#include "EngineFixture.h"
#include "platform/AnimationCurve.h"
#include "platform/Console.h"
#include "platform/Tween.h"
#include "platform/TypeRegistry.h"
#include "platform/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Platform;

namespace {

class TweenMove : public TestSupport::EngineTest {
protected:
    // The service is reached through static calls, so what one test leaves running could reach the
    // next. Both ends of a test reset it.
    void SetUp() override { Tween::ResetForTests(); }
    void TearDown() override { Tween::ResetForTests(); }
};

TEST_F(TweenMove, StraightMoveArrivesOnTimeAlongItsCurveWithCallbacksInOrder)
{
    auto* go = GameObject::Create("Mover");
    go->GetTransform().SetPosition({ 0, 1, 0 });
    std::vector<std::string> calls;
    MoveDesc desc;
    desc.ease = Ease::EaseInQuad; // the service's 3
    desc.onStart = [&] { calls.push_back("start"); };
    desc.onUpdate = [&](float e) { calls.push_back("update " + std::to_string(e).substr(0, 6)); };
    desc.onComplete = [&] { calls.push_back("complete"); };
    // As<int>() is dereferenced without a check, so the type asked for here must be the one given
    // to Make below, an int.
    desc.onCompleteParam = [&](const UserData& d) { calls.push_back("param " + std::to_string(*d.As<int>())); };
    desc.completeParam = UserData::Make(7);
    // The callbacks hold a reference to calls, a local vector, so the move must end before the
    // test does. Four frames of 0.25 use up its one second.
    const int32_t id = Tween::Move(go, { 10, 1, 0 }, 1.0f, std::move(desc));
    ASSERT_GT(id, 0);
    go->GetTransform().SetPosition({ 2, 1, 0 }); // moved before the first step: the line starts here
    std::vector<float> xs;
    for (int i = 0; i < 4; ++i) {
        Frame(0.25);
        xs.push_back(go->GetTransform().Position().x);
    }
    // EaseInQuad squares the time and the line is 8 long from x 2: at 0.25 the eased value is
    // 0.0625, giving 2.5, then come 4, 6.5 and 10.
    const float expected[] = { 2 + 8 * 0.0625f, 2 + 8 * 0.25f, 2 + 8 * 0.5625f, 10 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(xs[static_cast<size_t>(i)], expected[i], 1e-5f) << "step " << i;
    EXPECT_FALSE(Tween::IsRunning(id));
    // onUpdate gets the eased value and not the elapsed share, so the third step at 0.75 reports
    // 0.5625. The last step still reports its 1 before the completion callbacks run.
    EXPECT_EQ(calls, (std::vector<std::string> { "start", "update 0.0625", "update 0.2500", "update 0.5625", "update 1.0000",
                         "complete", "param 7" }));
    EXPECT_EQ(go->GetTransform().Position().y, 1) << "a straight move keeps the other axes";
}

TEST_F(TweenMove, LocalMoveWorksUnderAParentAndADestroyedTargetEndsSilently)
{
    auto* parent = GameObject::Create("Parent");
    parent->GetTransform().SetPosition({ 100, 0, 0 });
    auto* child = GameObject::Create("Child", parent);
    int completed = 0;
    MoveDesc desc;
    desc.onComplete = [&] { ++completed; };
    // desc is passed without std::move because the second move below uses it again, with the same
    // completion counter.
    Tween::MoveLocal(child, { 0, 0, 4 }, 0.5f, desc);
    Frames(2, 0.25);
    // The target is in the parent's space: (0, 0, 4) under a parent at x 100 is (100, 0, 4) in the
    // world.
    EXPECT_TRUE(ApproxEqual(child->GetTransform().LocalPosition(), { 0, 0, 4 }));
    EXPECT_TRUE(ApproxEqual(child->GetTransform().Position(), { 100, 0, 4 }));
    EXPECT_EQ(completed, 1);

    // This move needs four frames of 0.25 and gets only two, so if it has stopped by then, it was
    // the destruction that ended it. The counter staying at 1 shows that onComplete was not called
    // for it.
    const int32_t orphan = Tween::Move(child, { 1, 1, 1 }, 1, desc);
    Destroy(child);
    Frame(0.25); // steps once; the object goes at the end of the frame
    Frame(0.25);
    EXPECT_FALSE(Tween::IsRunning(orphan));
    EXPECT_EQ(completed, 1);
    // A null target starts nothing and gives 0, which is why a started move is checked elsewhere
    // for an id above 0.
    EXPECT_EQ(Tween::Move(nullptr, {}, 1, {}), 0);
}

TEST_F(TweenMove, PathPassesThroughItsMiddlePointAndFacesAlongIt)
{
    const Vector3 a { 0, 0, 0 }, b { 5, 2, 5 }, c { 10, 0, 0 };
    auto* arrow = GameObject::Create("Arrow");
    MoveDesc desc;
    desc.orientToPath = true;
    // Sampled only at the ten steps. The peak is still caught exactly, because step 5 lands on b,
    // whose y of 2 is the largest.
    float highest = -1;
    desc.onUpdate = [&](float) { highest = std::max(highest, arrow->GetTransform().Position().y); };
    // The end points are doubled so that the curve runs from a to c. That leaves two spans, a to b
    // and b to c, which meet at u 0.5.
    const std::vector<Vector3> points { a, a, b, c, c };
    const int32_t id = Tween::MovePath(arrow, points, 1.0f, std::move(desc));
    ASSERT_GT(id, 0);
    for (int i = 1; i <= 10; ++i) {
        Frame(0.1);
        // No ease is set, and the position is compared with the spline at i / 10 itself, so the
        // default ease has to be linear for this to hold.
        const float u = static_cast<float>(i) / 10;
        const Vector3 at = arrow->GetTransform().Position();
        EXPECT_TRUE(ApproxEqual(at, SplinePoint(points.data(), points.size(), u), 1e-4f)) << "u " << u;
        // The last step is left out because u + 0.005 would be 1.005, past the end of the curve.
        if (i < 10) {
            // Forward along the curve: as the chord through points just before and after.
            const Vector3 ahead = SplinePoint(points.data(), points.size(), u + 0.005f);
            const Vector3 behind = SplinePoint(points.data(), points.size(), u - 0.005f);
            const Vector3 forward = arrow->GetTransform().Rotation() * Vector3 { 0, 0, 1 };
            EXPECT_LT(Angle(forward, ahead - behind), 0.5f) << "u " << u;
        }
        if (i == 5) {
            EXPECT_TRUE(ApproxEqual(at, b, 1e-4f)) << "halfway: the middle point";
        }
    }
    EXPECT_TRUE(ApproxEqual(arrow->GetTransform().Position(), c, 1e-4f));
    EXPECT_NEAR(highest, 2, 1e-4f) << "the curve's highest point is the middle one";
    EXPECT_EQ(Tween::MovePath(arrow, { a, b, c }, 1, {}), 0) << "fewer than four points";
}

TEST_F(TweenMove, SpeedReplacesTheDuration)
{
    auto* near = GameObject::Create("Near");
    auto* far = GameObject::Create("Far");
    auto* path = GameObject::Create("Path");
    MoveDesc desc;
    desc.speed = 2;
    // The 99 must have no effect: at speed 2 the near target, 2 away, takes 1 second and the far
    // one, 6 away, takes 3.
    const int32_t n = Tween::Move(near, { 0, 0, 2 }, 99, desc);
    const int32_t f = Tween::Move(far, { 0, 0, 6 }, 99, desc);
    const std::vector<Vector3> points { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 4 }, { 0, 0, 8 }, { 0, 0, 8 } };
    const int32_t p = Tween::MovePath(path, points, 99, desc);
    // A path's length is known from its points, so its duration is right before any frame: 8 / 2 =
    // 4. The straight moves are checked only after a frame, since their start is taken at the
    // first step.
    EXPECT_NEAR(Tween::Duration(p), SplineLength(points.data(), points.size()) / 2, 1e-5f);
    EXPECT_NEAR(SplineLength(points.data(), points.size()), 8, 1e-3f);
    Frame(0.5);
    EXPECT_NEAR(Tween::Duration(n), 1, 1e-6f) << "2 units at 2 per second";
    EXPECT_NEAR(Tween::Duration(f), 3, 1e-6f);
    Frame(0.5);
    EXPECT_FALSE(Tween::IsRunning(n));
    EXPECT_TRUE(Tween::IsRunning(f)) << "the far target takes longer";
    // One second has passed, and four more frames of 0.5 bring the total to the 3 seconds the far
    // move needs.
    Frames(4, 0.5);
    EXPECT_FALSE(Tween::IsRunning(f));
    EXPECT_TRUE(ApproxEqual(far->GetTransform().Position(), { 0, 0, 6 }));
    // Once a move has ended, its id no longer has a duration and the answer is -1.
    EXPECT_EQ(Tween::Duration(f), -1);
}

TEST_F(TweenMove, EaseNumbersAreTheServicesOwn)
{
    struct Case {
        int number;
        float t, expected;
    };
    const float pi = 3.14159265f;
    // The elastic row works out as 2^-2.5 = 0.1768 times sin(210 degrees) = -0.5, plus 1, about
    // 0.9116. The shake row is 0.25 - 0.3 * 0.75 = 0.025. The numbers 34 and -1 give t back
    // unchanged, as 0 and 1 do.
    const Case cases[] = {
        { 0, 0.3f, 0.3f }, { 1, 0.3f, 0.3f },                       // linear
        { 2, 0.5f, 0.75f }, { 3, 0.5f, 0.25f },                     // quadratic out, in
        { 21, 0.5f, std::sqrt(1 - 0.25f) },                         // circular out
        { 20, 0.5f, 1 - std::sqrt(1 - 0.25f) },                     // circular in
        { 30, 0.25f, std::pow(2.0f, -2.5f) * std::sin((0.25f - 0.075f) * 2 * pi / 0.3f) + 1 }, // elastic out
        { 9, 0.5f, 1 - 0.0625f },                                   // quartic out
        { 33, 0.25f, 0.25f + 0.3f * std::sin(1.5f * pi) * 0.75f },   // shake
        { 34, 0.4f, 0.4f }, { -1, 0.4f, 0.4f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EaseValue(static_cast<Ease>(c.number), c.t), c.expected, 1e-5f) << c.number;
    // EaseCurve squares the 2 as it stands, while EaseValue holds the time to 1 first and so ends
    // at 1.
    EXPECT_NEAR(EaseCurve(Ease::EaseInQuad, 2), 4, 1e-6f) << "not clamped";
    EXPECT_NEAR(EaseValue(Ease::EaseInQuad, 2), 1, 1e-6f);
}

// ---------------------------------------------------------------- animation curves

TEST(AnimationCurve, CubicHermiteBetweenKeysWithClampLoopAndPingPong)
{
    AnimationCurve flat; // tangents 0: ease in and out
    // Each key lists its time, its value, and its slopes coming in and going out.
    flat.keys = { { 0, 0, 0, 0 }, { 1, 10, 0, 0 } };
    AnimationCurve loop = flat;
    loop.preWrapMode = loop.postWrapMode = WrapMode::LOOP;
    AnimationCurve pingPong = flat;
    pingPong.preWrapMode = pingPong.postWrapMode = WrapMode::PINGPONG;
    AnimationCurve straight;
    straight.keys = { { 0, 0, 10, 10 }, { 1, 10, 10, 10 } };
    AnimationCurve stepped;
    // An infinite outgoing slope holds the key's value up to the next key: still 2 at 0.9, then 5
    // at time 1 itself.
    stepped.keys = { { 0, 2, 0, std::numeric_limits<float>::infinity() }, { 1, 5, 0, 0 } };
    AnimationCurve three;
    // The spans are 1 and 2 long, so time 2 is halfway through the second one and gives 2, midway
    // between 4 and 0.
    three.keys = { { 0, 0, 0, 0 }, { 1, 4, 0, 0 }, { 3, 0, 0, 0 } };
    AnimationCurve one;
    one.keys = { { 2, 7, 1, 1 } };
    // That is (0.1875 - 0.03125) * 10 = 1.5625. With flat tangents the start and end values alone
    // shape the curve.
    const float quarter = (-2.0f / 64 + 3.0f / 16) * 10; // h01(0.25) x 10
    struct Case {
        const char* what;
        const AnimationCurve* curve;
        float time, expected;
    };
    // Looping brings 1.25, -0.75 and 2.25 all back to 0.25. Ping-pong runs each second span
    // backwards, so 1.25 reads the curve at 0.75, which is 10 - 1.5625 = 8.4375, and -0.25 is
    // mirrored to 0.25.
    const Case cases[] = {
        { "ends", &flat, 0, 0 }, { "ends", &flat, 1, 10 }, { "middle", &flat, 0.5f, 5 }, { "quarter", &flat, 0.25f, quarter },
        { "clamp before", &flat, -1, 0 }, { "clamp after", &flat, 2, 10 },
        { "loop after", &loop, 1.25f, quarter }, { "loop before", &loop, -0.75f, quarter }, { "loop two spans on", &loop, 2.25f, quarter },
        { "ping-pong back", &pingPong, 1.25f, 10 - quarter }, { "ping-pong forth", &pingPong, 2.25f, quarter },
        { "ping-pong before", &pingPong, -0.25f, quarter },
        { "tangents", &straight, 0.3f, 3 }, { "stepped", &stepped, 0.9f, 2 }, { "stepped end", &stepped, 1, 5 },
        { "second piece", &three, 2, 2 }, { "key", &three, 1, 4 },
        { "one key", &one, -5, 7 }, { "one key", &one, 9, 7 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve->Evaluate(c.time), c.expected, 1e-4f) << c.what << " at " << c.time;
    EXPECT_EQ(AnimationCurve {}.Evaluate(0.5f), 0) << "no keys";
}

// ---------------------------------------------------------------- messages by name

std::vector<std::string>* g_heard = nullptr;

// Writes to the vector behind g_heard without a null check, so apart from Fail its methods may run
// only while the MessageByName fixture has that pointer set.
class Listener final : public Component {
public:
    void Ping() { g_heard->push_back(GetGameObject().Name() + " ping"); }
    void Hit(int32_t amount) { g_heard->push_back(GetGameObject().Name() + " hit " + std::to_string(amount)); }
    void Named(GameObject* who) { g_heard->push_back(GetGameObject().Name() + " named " + (who ? who->Name() : "none")); }
    void Fail() { throw std::runtime_error("receiver failed"); }
    // Destroys the first child at once and not at the end of the frame, so a broadcast under way
    // loses objects it had yet to reach. The line is logged first, so an object without children
    // is heard too.
    void DropChild()
    {
        g_heard->push_back(GetGameObject().Name() + " drops its child");
        if (GetTransform().ChildCount() > 0)
            DestroyImmediate(&GetTransform().GetChild(0)->GetGameObject());
    }
};

// Builds a fresh tree for each test, root over child and sibling, and child over leaf, with a
// Listener on all four. The methods write what they hear into the fixture's own vector.
class MessageByName : public TestSupport::EngineTest {
protected:
    std::vector<std::string> heard;
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    GameObject* leaf = nullptr;
    GameObject* sibling = nullptr;

    void SetUp() override
    {
        g_heard = &heard;
        // Messages find methods by the names given here, not by their C++ names.
        TypeRegistry::Register<Listener, Component>("Tests.Listener")
            .Method("Ping", &Listener::Ping)
            .Method("Hit", &Listener::Hit)
            .Method("Named", &Listener::Named)
            .Method("Fail", &Listener::Fail)
            .Method("DropChild", &Listener::DropChild);
        root = GameObject::Create("root");
        child = GameObject::Create("child", root);
        leaf = GameObject::Create("leaf", child);
        sibling = GameObject::Create("sibling", root);
        for (GameObject* go : { root, child, leaf, sibling })
            go->AddComponent<Listener>();
        // Starts the console list empty, so that a test can count exactly the reports it caused.
        Console::ClearRecent();
    }
    // The vector goes away with the fixture, so the pointer must not outlast it.
    void TearDown() override { g_heard = nullptr; }
};

TEST_F(MessageByName, ReachesTheObjectItsDescendantsOrItsAncestors)
{
    // The result is the number of receivers. A broadcast and an upward message both count the
    // object they start from, hence 4 and 3.
    EXPECT_EQ(child->SendMessage("Ping"), 1);
    EXPECT_EQ(root->BroadcastMessage("Ping"), 4);
    EXPECT_EQ(leaf->SendMessageUpwards("Ping"), 3);
    // The broadcast goes depth first: the leaf, under child, hears it before the sibling.
    EXPECT_EQ(heard, (std::vector<std::string> { "child ping", "root ping", "child ping", "leaf ping", "sibling ping", "leaf ping",
                         "child ping", "root ping" }));
}

TEST_F(MessageByName, ArgumentsReachTheMethodsTheyFit)
{
    struct Case {
        const char* method;
        Value argument;
        int receivers;
        const char* heard;
    };
    // An argument that does not fit leaves the method uncalled and uncounted. 1 << 40 is far above
    // the int32 limit of 2147483647, an empty value reaches a pointer parameter as null, and an
    // Object pointer fits GameObject only if it points to one.
    const Case cases[] = {
        { "Hit", Value(int64_t { 5 }), 1, "child hit 5" },
        { "Hit", Value(std::string("five")), 0, nullptr },        // a text does not fit an int
        { "Hit", Value(int64_t { 1 } << 40), 0, nullptr },         // nor a number beyond int32
        { "Ping", Value(true), 1, "child ping" },                 // a method taking none hears it without
        { "Named", Value(static_cast<Object*>(leaf)), 1, "child named leaf" },
        { "Named", Value(static_cast<Object*>(leaf->GetComponent<Listener>())), 0, nullptr }, // not a scene object
        { "Named", Value(std::monostate {}), 1, "child named none" },
        { "Nobody", Value(int64_t { 1 }), 0, nullptr },
    };
    for (const Case& c : cases) {
        heard.clear();
        EXPECT_EQ(child->SendMessage(c.method, c.argument), c.receivers) << c.method;
        // A null in the table stands for nothing heard, so it is compared with an empty vector.
        EXPECT_EQ(heard, c.heard ? std::vector<std::string> { c.heard } : std::vector<std::string> {}) << c.method;
    }
    heard.clear();
    EXPECT_EQ(child->SendMessage("Hit"), 0) << "a method taking one needs its argument";
    EXPECT_TRUE(Console::Recent().empty()) << "no receiver is not an error";
    EXPECT_EQ(root->BroadcastMessage("Hit", int64_t { 2 }), 4);
    EXPECT_EQ(leaf->SendMessageUpwards("Named", static_cast<Object*>(root)), 3);
}

TEST_F(MessageByName, AFailingReceiverIsReportedAndTheHierarchyMayChangeMeanwhile)
{
    // A receiver that throws still counts, and its exception goes to the console instead of the
    // caller, so one failure does not keep the other three from being called.
    EXPECT_EQ(root->BroadcastMessage("Fail"), 4);
    ASSERT_EQ(Console::Recent().size(), 4u);
    EXPECT_NE(Console::Recent()[0].message.find("receiver failed"), std::string::npos);
    heard.clear();
    // Root destroys child, and leaf goes with it. Sibling is still reached and has no child to
    // drop, so two receivers are counted out of four objects.
    EXPECT_EQ(root->BroadcastMessage("DropChild"), 2) << "the destroyed child's subtree is passed over";
    EXPECT_EQ(heard, (std::vector<std::string> { "root drops its child", "sibling drops its child" }));
}

TEST_F(MessageByName, FindWithTagTakesTheFirstActiveTaggedObject)
{
    child->SetTag("Boss");
    leaf->SetTag("Boss");
    // Child comes before leaf both in the tree and in order of creation, so this does not settle
    // which of the two orders decides.
    EXPECT_EQ(GameObject::FindWithTag("Boss"), child);
    child->SetActive(false);
    EXPECT_EQ(GameObject::FindWithTag("Boss"), nullptr) << "the leaf is inactive through its parent";
    sibling->SetTag("Boss");
    EXPECT_EQ(GameObject::FindWithTag("Boss"), sibling);
    EXPECT_EQ(GameObject::FindWithTag("Nobody"), nullptr);
}

} // namespace
