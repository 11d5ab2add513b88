// The playable animation graph bound to an animator, clip events and body masks as assets, the
// method parameter types and script components of the type registry, and the transform walks,
// run frame by frame on a manual clock.
#include "EngineFixture.h"

#include "platform/AnimationClip.h"
#include "platform/Animator.h"
#include "platform/AnimatorController.h"
#include "platform/BodyMask.h"
#include "platform/PlayableGraph.h"
#include "platform/TypeRegistry.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace Platform;
using ::testing::HasSubstr;

namespace {

TEST(AnimationClipEvents, ParseReadsOrdersAndRefuses)
{
    // The events are written with times 0.75, 0.25, 0.25. After sorting, the first one written
    // stands last, so its full set of parameters is checked at index 2.
    auto clip = AnimationClip::Parse("walk", R"({"name":"Walk","length":1,"events":[
        {"time":0.75,"functionName":"Step","intParameter":2,"floatParameter":0.5,"stringParameter":"R",
         "objectReferenceParameter":"Dust"},
        {"time":0.25,"functionName":"Step"},
        {"time":0.25,"functionName":"Sound","objectReferenceParameter":null}]})");
    ASSERT_TRUE(clip);
    const auto& events = clip->Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].functionName, "Step"); // ordered by time, ties in written order
    EXPECT_EQ(events[1].functionName, "Sound");
    EXPECT_FLOAT_EQ(events[2].time, 0.75f);
    EXPECT_EQ(events[2].intParameter, 2);
    EXPECT_FLOAT_EQ(events[2].floatParameter, 0.5f);
    EXPECT_EQ(events[2].stringParameter, "R");
    EXPECT_EQ(events[2].objectReferenceParameter, "Dust");
    // The first event leaves its optional fields out: the reference is then absent, not an empty
    // string, and the number is 0.
    EXPECT_FALSE(events[0].objectReferenceParameter.has_value());
    EXPECT_EQ(events[0].intParameter, 0);

    auto again = AnimationClip::Parse("walk", clip->ToJson());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->Events().size(), 3u);
    EXPECT_EQ(again->Events()[2].objectReferenceParameter, "Dust");
    // Writing the parsed copy again gives the same text, so sorting and optional fields survive a
    // round trip.
    EXPECT_EQ(again->ToJson(), clip->ToJson());

    // Events at 0 and at the length are allowed (a player never dispatches them).
    EXPECT_TRUE(AnimationClip::Parse("c", R"({"name":"C","length":1,"events":[{"time":0,"functionName":"A"},{"time":1,"functionName":"B"}]})"));

    // Pairs a bad document with a piece its error must contain. The time must lie within the
    // length, so 1.5 and -0.1 are refused for a clip of length 1. 3000000000 does not fit a signed
    // 32-bit integer, whose largest value is 2147483647. An empty object name is refused, although
    // null is accepted above.
    const std::pair<const char*, const char*> refused[] = {
        { R"({"name":"C","length":1,"events":{}})", "\"events\" must be a list" },
        { R"({"name":"C","length":1,"events":[3]})", "event 0: not an object" },
        { R"({"name":"C","length":1,"events":[{"functionName":"A"}]})", "\"time\"" },
        { R"({"name":"C","length":1,"events":[{"time":1.5,"functionName":"A"}]})", "\"time\"" },
        { R"({"name":"C","length":1,"events":[{"time":-0.1,"functionName":"A"}]})", "\"time\"" },
        { R"({"name":"C","length":1,"events":[{"time":0.5,"functionName":""}]})", "\"functionName\"" },
        { R"({"name":"C","length":1,"events":[{"time":0.5,"functionName":"A","intParameter":0.5}]})", "\"intParameter\"" },
        { R"({"name":"C","length":1,"events":[{"time":0.5,"functionName":"A","intParameter":3000000000}]})", "\"intParameter\"" },
        { R"({"name":"C","length":1,"events":[{"time":0.5,"functionName":"A","floatParameter":"x"}]})", "\"floatParameter\"" },
        { R"({"name":"C","length":1,"events":[{"time":0.5,"functionName":"A","stringParameter":1}]})", "\"stringParameter\"" },
        { R"({"name":"C","length":1,"events":[{"time":0.5,"functionName":"A","objectReferenceParameter":""}]})", "\"objectReferenceParameter\"" },
    };
    for (const auto& [text, why] : refused) {
        std::string error;
        EXPECT_FALSE(AnimationClip::Parse("c", text, &error)) << text;
        EXPECT_THAT(error, HasSubstr(why)) << text;
    }
}

TEST(AnimationClipEvents, ObjectReferencesResolveByName)
{
    // Event A names an object and event B names none.
    AnimationClip clip("C", 1, false, { { 0.5f, "A", 0, 0, "", std::string("Dust"), {} }, { 0.6f, "B", 0, 0, "", std::nullopt, {} } });
    AnimationClip dust("Dust", 1, false);
    // The clip stores names and leaves finding the objects to the caller's function. Event B has
    // no name to look up, so its reference stays null.
    clip.ResolveObjectReferences([&](const std::string& name) -> Object* { return name == "Dust" ? &dust : nullptr; });
    EXPECT_EQ(clip.Events()[0].objectReference.Get(), &dust);
    EXPECT_EQ(clip.Events()[1].objectReference.Get(), nullptr);
}

TEST(BodyMask, ParseAcceptsAndRefuses)
{
    auto mask = BodyMask::Parse("up", R"({"name":"UpperBody","paths":["Hips/Spine","","Hips/Spine","Hips/Spine/Chest"]})");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->Name(), "UpperBody");
    EXPECT_EQ(mask->TransformCount(), 3); // the repeat dropped
    EXPECT_TRUE(mask->IsTransformActive("Hips/Spine/Chest"));
    // The empty path is a valid entry of its own and is one of the three counted above.
    EXPECT_TRUE(mask->IsTransformActive(""));
    // Listing a path does not include its parents: Hips/Spine is active, Hips is not. The
    // comparison also minds upper and lower case, as the next check shows.
    EXPECT_FALSE(mask->IsTransformActive("Hips"));
    EXPECT_FALSE(mask->IsTransformActive("hips/spine"));
    auto again = BodyMask::Parse("up", mask->ToJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->TransformPaths(), mask->TransformPaths());

    // A slash at the start, at the end or doubled leaves an empty name within the path, which is
    // refused, while a wholly empty path is fine. Both keys must be present, even if the list is
    // empty.
    const std::pair<const char*, const char*> refused[] = {
        { "[]", "not a JSON object" },
        { R"({"paths":[]})", "\"name\"" },
        { R"({"name":"M"})", "\"paths\"" },
        { R"({"name":"M","paths":[1]})", "\"paths\"" },
        { R"({"name":"M","paths":["/Hips"]})", "not a path" },
        { R"({"name":"M","paths":["Hips//Spine"]})", "not a path" },
        { R"({"name":"M","paths":["Hips/"]})", "not a path" },
    };
    for (const auto& [text, why] : refused) {
        std::string error;
        EXPECT_FALSE(BodyMask::Parse("m", text, &error)) << text;
        EXPECT_THAT(error, HasSubstr(why)) << text;
    }
}

// The clips and masks are members, so they stay alive for the whole test while nodes and samples
// refer to them by address. Expectations compare those addresses.
class PlayableGraphTest : public TestSupport::EngineTest {
protected:
    AnimationClip idle { "Idle", 1.0f, true };
    AnimationClip wave { "Wave", 0.5f, false };
    BodyMask upper { "Upper", { "Hips/Spine" } };
    BodyMask lower { "Lower", { "Hips/Legs" } };

    // Builds an animator with one layer and one state, whose clip is found by the name Idle. That
    // clip is one second long, so the state's normalized time equals the seconds it has played.
    Animator* MakeAnimator()
    {
        auto controller = AnimatorController::Parse("C", R"({"layers":[{"name":"Base","states":[{"name":"Idle","clip":"Idle"}]}]})");
        auto* a = GameObject::Create("Hero")->AddComponent<Animator>();
        a->SetController(*controller, { &idle });
        return a;
    }
};

TEST_F(PlayableGraphTest, HandlesReadInvalidOnceDestroyed)
{
    PlayableGraph graph = PlayableGraph::Create("G");
    EXPECT_TRUE(graph.IsValid());
    EXPECT_EQ(graph.GetName(), "G");
    auto mixer = AnimationMixerPlayable::Create(graph, 2);
    auto clip = AnimationClipPlayable::Create(graph, &idle);
    // An output is valid without an animator to drive. It is not a playable either, so the count
    // below is 2 for the mixer and the clip player.
    auto output = AnimationPlayableOutput::Create(graph, "Animation", nullptr);
    EXPECT_TRUE(mixer.IsValid());
    EXPECT_TRUE(output.IsValid());
    EXPECT_EQ(graph.GetPlayableCount(), 2);

    clip.Destroy();
    EXPECT_FALSE(clip.IsValid());
    EXPECT_TRUE(mixer.IsValid());
    // Reading through a dead handle gives plain zero values instead of failing, so callers need
    // not test IsValid before a read.
    EXPECT_EQ(clip.GetTime(), 0.0);
    EXPECT_EQ(clip.GetAnimationClip(), nullptr);
    // A new node may take the freed slot; the old handle still reads invalid.
    auto reused = AnimationClipPlayable::Create(graph, &wave);
    EXPECT_TRUE(reused.IsValid());
    EXPECT_FALSE(clip.IsValid());
    // Handles must differ even if both point at the same slot, so equality has to take in more
    // than the slot number.
    EXPECT_FALSE(clip == reused);

    // Destroying the graph takes its nodes and outputs along, so handles held elsewhere turn
    // invalid without being told.
    graph.Destroy();
    for (const Playable& p : { Playable(mixer), Playable(reused) })
        EXPECT_FALSE(p.IsValid());
    EXPECT_FALSE(output.IsValid());
    EXPECT_FALSE(graph.IsValid());
    EXPECT_EQ(graph.GetPlayableCount(), 0);
    // Operations on dead handles do nothing.
    mixer.SetInputWeight(0, 1);
    EXPECT_EQ(mixer.GetInputWeight(0), 0.0f);
    EXPECT_FALSE(graph.Connect(reused, 0, mixer, 0));
    // Creating a node in a destroyed graph gives an invalid handle, as does creating a clip player
    // without a clip below.
    EXPECT_FALSE(AnimationMixerPlayable::Create(graph, 1).IsValid());
    EXPECT_FALSE(PlayableGraph().IsValid());
    PlayableGraph live = PlayableGraph::Create();
    EXPECT_FALSE(AnimationClipPlayable::Create(live, nullptr).IsValid());
    live.Destroy();
}

// Nodes of every graph share one table: a handle's slot may be reused by another graph's node,
// and an owner driving a player exchanges its time in one call.
TEST_F(PlayableGraphTest, NodeSlotsAreSharedByGraphsAndTimesExchange)
{
    PlayableGraph first = PlayableGraph::Create("First");
    PlayableGraph second = PlayableGraph::Create("Second");
    auto gone = AnimationClipPlayable::Create(first, &idle);
    auto mixer = AnimationMixerPlayable::Create(second, 1);
    // Frees the slot of gone, so that the next node may land in it although it belongs to the
    // other graph.
    first.Destroy();
    auto taker = AnimationClipPlayable::Create(second, &wave); // may take gone's slot
    EXPECT_FALSE(gone.IsValid());
    EXPECT_TRUE(taker.IsValid());
    EXPECT_EQ(second.GetPlayableCount(), 2);
    // If the slot was reused, gone and taker share it. The stale handle still must not connect in
    // the place of the new node.
    EXPECT_FALSE(second.Connect(gone, 0, mixer, 0));
    EXPECT_TRUE(second.Connect(taker, 0, mixer, 0));

    struct Case {
        double set;
        double expectedTime; // after the exchange
        double given;        // what the exchange hands back
    };
    taker.SetTime(0.25);
    // The cases run on one player in turn, so the time handed back is what the case before left:
    // 0.25 first, then 0.5. NaN and infinity, which is what 1e300 * 1e300 overflows to, do not
    // move the player, yet the call succeeds and hands back the current time.
    for (const Case& c : { Case { 0.5, 0.5, 0.25 }, Case { std::nan(""), 0.5, 0.5 }, Case { 1e300 * 1e300, 0.5, 0.5 }, Case { 0, 0, 0.5 } }) {
        double t = c.set;
        EXPECT_TRUE(taker.ExchangeTime(t));
        EXPECT_EQ(t, c.given);
        EXPECT_EQ(taker.GetTime(), c.expectedTime);
    }
    double untouched = 3;
    EXPECT_FALSE(gone.ExchangeTime(untouched));
    // A mixer is no clip player, so From gives a handle that cannot exchange times. In both
    // failing calls the argument keeps its 3.
    EXPECT_FALSE(AnimationClipPlayable::From(mixer).ExchangeTime(untouched));
    EXPECT_EQ(untouched, 3);
    second.Destroy();
    EXPECT_FALSE(taker.ExchangeTime(untouched));
}

TEST_F(PlayableGraphTest, ConnectRefusesTakenPortsSecondOutputsCyclesAndOtherGraphs)
{
    PlayableGraph graph = PlayableGraph::Create();
    PlayableGraph other = PlayableGraph::Create();
    auto a = AnimationMixerPlayable::Create(graph, 1);
    auto b = AnimationMixerPlayable::Create(graph, 1);
    auto c = AnimationMixerPlayable::Create(graph, 2);
    auto clip = AnimationClipPlayable::Create(graph, &idle);
    auto foreign = AnimationClipPlayable::Create(other, &idle);

    // The arguments are the source and its output port, then the destination and its input port.
    // From here on b feeds a, which the refusals below build on.
    EXPECT_TRUE(graph.Connect(b, 0, a, 0));
    EXPECT_FALSE(graph.Connect(c, 0, a, 0));   // port taken
    EXPECT_FALSE(graph.Connect(b, 0, c, 0));   // b already feeds a
    EXPECT_FALSE(graph.Connect(a, 0, b, 0));   // a cycle
    EXPECT_FALSE(graph.Connect(a, 0, a, 0));   // itself
    EXPECT_FALSE(graph.Connect(clip, 0, c, 5)); // no such port
    EXPECT_FALSE(graph.Connect(clip, 1, c, 0)); // a node has one output
    EXPECT_FALSE(graph.Connect(foreign, 0, c, 0));
    EXPECT_FALSE(graph.Connect(c, 0, clip, 0)); // a clip player has no inputs
    EXPECT_TRUE(graph.Connect(clip, 0, c, 1));
    EXPECT_EQ(c.GetInput(1), Playable(clip));
    EXPECT_EQ(clip.GetOutput(), Playable(c));
    EXPECT_TRUE(clip.IsConnected());

    // The first call frees the port and reports true. The second finds nothing connected and
    // reports false.
    EXPECT_TRUE(graph.Disconnect(c, 1));
    EXPECT_FALSE(graph.Disconnect(c, 1));
    EXPECT_FALSE(clip.IsConnected());
    EXPECT_TRUE(c.GetInput(1).IsNull());
    // A node can feed one destination at a time, so the clip can go to another port only because
    // it was disconnected before.
    EXPECT_TRUE(graph.Connect(clip, 0, c, 0));

    // Destroying a node frees both sides.
    b.Destroy();
    EXPECT_TRUE(a.GetInput(0).IsNull());
    // The input of a was held by b, so this connection succeeds only once b is gone. Destroying c
    // next leaves the clip player alive but unconnected.
    EXPECT_TRUE(graph.Connect(c, 0, a, 0));
    c.Destroy();
    EXPECT_FALSE(clip.IsConnected());
    graph.Destroy();
    other.Destroy();
}

TEST_F(PlayableGraphTest, EvaluationReportsTimesEffectiveWeightsAndMasks)
{
    PlayableGraph graph = PlayableGraph::Create();
    // The output has no animator, so the test reads its samples directly from the output.
    auto output = AnimationPlayableOutput::Create(graph, "Animation", nullptr);
    auto layers = AnimationLayerMixerPlayable::Create(graph, 2);
    ASSERT_TRUE(output.SetSourcePlayable(layers));
    auto base = AnimationMixerPlayable::Create(graph, 2);
    auto top = AnimationMixerPlayable::Create(graph, 1);
    auto a = AnimationClipPlayable::Create(graph, &idle);
    auto b = AnimationClipPlayable::Create(graph, &wave);
    auto c = AnimationClipPlayable::Create(graph, &wave);
    // The tree is layers with base and top as its inputs; a and b feed base, and c feeds top.
    // Samples come in the order of the inputs, branch by branch: a, b, c.
    graph.Connect(base, 0, layers, 0);
    graph.Connect(top, 0, layers, 1);
    graph.Connect(a, 0, base, 0);
    graph.Connect(b, 0, base, 1);
    graph.Connect(c, 0, top, 0);
    layers.SetInputWeight(0, 1);
    layers.SetInputWeight(1, 0.5f);
    layers.SetLayerMaskFromBodyMask(1, &upper);
    base.SetInputWeight(0, 0.25f);
    base.SetInputWeight(1, 0.75f);
    top.SetInputWeight(0, 0.8f);
    // A paused player keeps the time it is given, while b advances at twice the step.
    a.Pause();
    a.SetTime(0.3);
    b.SetSpeed(2);

    // The graph was never told to play: an explicit Evaluate advances the running players by its
    // step all the same.
    graph.Evaluate(0.1f);
    const auto& samples = output.GetLastEvaluation();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].clip, &idle);
    EXPECT_DOUBLE_EQ(samples[0].time, 0.3);   // paused: only SetTime moves it
    EXPECT_FLOAT_EQ(samples[0].weight, 0.25f);
    EXPECT_EQ(samples[0].mask, nullptr);
    // The step is a float, and 0.1f is not exactly 0.1 as a double, so the time is compared with a
    // small tolerance. Here 0.1 at speed 2 gives 0.2.
    EXPECT_NEAR(samples[1].time, 0.2, 1e-6);  // playing at speed 2
    EXPECT_FLOAT_EQ(samples[1].weight, 0.75f);
    EXPECT_NEAR(samples[2].time, 0.1, 1e-6);
    // Weights multiply along the way to the output: 0.8 in top times 0.5 in layers gives 0.4. The
    // base branch has a layer weight of 1, so its clips keep 0.25 and 0.75.
    EXPECT_FLOAT_EQ(samples[2].weight, 0.4f);
    EXPECT_EQ(samples[2].mask, &upper);
    EXPECT_TRUE(a.IsPaused());
    EXPECT_FALSE(b.IsPaused());

    // Nested layer mixers: the mask nearest the output wins.
    auto inner = AnimationLayerMixerPlayable::Create(graph, 1);
    // The clip has to leave top before the inner mixer can take that port and the clip can feed
    // the inner mixer.
    graph.Disconnect(top, 0);
    graph.Connect(inner, 0, top, 0);
    graph.Connect(c, 0, inner, 0);
    inner.SetInputWeight(0, 1);
    inner.SetLayerMaskFromBodyMask(0, &lower);
    // A step of 0 evaluates the changed tree without advancing the players.
    graph.Evaluate(0);
    ASSERT_EQ(output.GetLastEvaluation().size(), 3u);
    // Clip c now passes the inner layer with the lower mask and then the outer one with the upper
    // mask. The outer one is reported, while the inner mixer still keeps its own setting.
    EXPECT_EQ(output.GetLastEvaluation()[2].mask, &upper);
    EXPECT_EQ(inner.GetLayerMask(0), &lower);
    graph.Destroy();
}

TEST_F(PlayableGraphTest, BoundAnimatorReportsTheGraphAndResumesItsStatesWhenTheOutputGoes)
{
    Animator* animator = MakeAnimator();
    // Lets the state run for a quarter of a second first, so that standing still later can be told
    // from never having started.
    Frame(0.25);
    const float before = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    EXPECT_GT(before, 0.0f);

    PlayableGraph graph = PlayableGraph::Create();
    // Binding the output is enough to take the animator over: its states stop from here on, before
    // the graph plays.
    auto output = AnimationPlayableOutput::Create(graph, "Animation", animator);
    auto clip = AnimationClipPlayable::Create(graph, &wave);
    output.SetSourcePlayable(clip);
    // Paused at 0.4, so the frames below cannot move the time and it can be compared exactly.
    clip.Pause();
    clip.SetTime(0.4);
    EXPECT_TRUE(animator->IsPlayedByGraph());
    EXPECT_EQ(output.GetTarget(), animator);

    Frame(0.25); // the graph is not playing yet: nothing evaluated, states stand still
    EXPECT_TRUE(animator->GetGraphClips().empty());
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, before);

    graph.Play();
    Frame(0.25);
    ASSERT_EQ(animator->GetGraphClips().size(), 1u);
    EXPECT_EQ(animator->GetGraphClips()[0].clip, &wave);
    EXPECT_DOUBLE_EQ(animator->GetGraphClips()[0].time, 0.4);
    // The clip player is the direct source of the output, with no mixer in between, so its weight
    // is 1.
    EXPECT_FLOAT_EQ(animator->GetGraphClips()[0].weight, 1.0f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, before);

    // A second output takes the animator over; the first lets go.
    PlayableGraph second = PlayableGraph::Create();
    // An animator has one driving output at a time, and the newest wins.
    auto output2 = AnimationPlayableOutput::Create(second, "Animation", animator);
    EXPECT_EQ(output.GetTarget(), nullptr);
    EXPECT_EQ(output2.GetTarget(), animator);
    second.Destroy();
    // Destroying the second graph does not hand the animator back to the first output, though that
    // graph still exists. The states take over again.
    EXPECT_FALSE(animator->IsPlayedByGraph());
    EXPECT_TRUE(animator->GetGraphClips().empty());
    Frame(0.25);
    // The states continue from where they were stopped.
    EXPECT_GT(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, before);
    graph.Destroy();
}

TEST_F(PlayableGraphTest, DestroyingTheGraphUnbindsItsAnimator)
{
    Animator* animator = MakeAnimator();
    PlayableGraph graph = PlayableGraph::Create();
    // The returned handle is dropped. The output belongs to the graph and keeps the animator bound
    // until the graph is destroyed.
    AnimationPlayableOutput::Create(graph, "Animation", animator);
    graph.Play();
    Frame(0.25);
    // The playing graph has no source to evaluate, yet the bound animator's state still has not
    // moved after 0.25 s.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    graph.Destroy();
    EXPECT_FALSE(animator->IsPlayedByGraph());
    Frame(0.25);
    // Only the quarter second after the graph was destroyed counts: 0.25 s of a one-second clip.
    // The time spent bound is not made up for.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
}

// ---------------------------------------------------------------- methods and script components

class Receiver : public Component {
public:
    std::vector<std::string> calls;
    void None() { calls.push_back("none"); }
    void Int(int32_t v) { calls.push_back("int " + std::to_string(v)); }
    void Float(float v) { calls.push_back("float " + std::to_string(v)); }
    void Text(const std::string& v) { calls.push_back("text " + v); }
    // Records a null argument as "none", so an empty value passed by name shows up as a call and
    // not as a refusal.
    void Object(GameObject* v) { calls.push_back(std::string("object ") + (v ? v->Name() : "none")); }
    void Flag(bool v) { calls.push_back(v ? "flag on" : "flag off"); }
    void Vector(Vector3 v) { calls.push_back("vector " + std::to_string(v.x)); }
    void Two(int32_t a, const std::string& b) { calls.push_back("two " + std::to_string(a) + b); }
};
// Never registered, so that the test of script components has a component the registry does not
// know.
class Plain : public Component {};

class TypeRegistryMethods : public TestSupport::EngineTest {
protected:
    void SetUp() override
    {
        // Names the type and its base, then binds method names to member functions. The registry
        // works out the argument count and parameter types from their signatures, as the cases
        // below rely on.
        TypeRegistry::Register<Receiver, Component>("Tests.Receiver")
            .Method("None", &Receiver::None)
            .Method("Int", &Receiver::Int)
            .Method("Float", &Receiver::Float)
            .Method("Text", &Receiver::Text)
            .Method("Object", &Receiver::Object)
            .Method("Flag", &Receiver::Flag)
            .Method("Vector", &Receiver::Vector)
            .Method("Two", &Receiver::Two);
    }
};

TEST_F(TypeRegistryMethods, ParameterTypesByName)
{
    const TypeInfo* t = TypeRegistry::Of<Receiver>();
    struct Case {
        const char* method;
        int count;
        MethodParameterType first;
    };
    // Whole numbers, floats and texts have kinds of their own; objects, flags and vectors fall
    // under Other. For Two, the table gives the kind of its first parameter, and the second is
    // checked after the loop.
    const Case cases[] = {
        { "None", 0, MethodParameterType::None },
        { "Int", 1, MethodParameterType::Integer },
        { "Float", 1, MethodParameterType::Float },
        { "Text", 1, MethodParameterType::Text },
        { "Object", 1, MethodParameterType::Other },
        { "Flag", 1, MethodParameterType::Other },
        { "Vector", 1, MethodParameterType::Other },
        { "Two", 2, MethodParameterType::Integer },
    };
    for (const Case& c : cases) {
        const MethodInfo* m = t->FindMethod(c.method);
        ASSERT_NE(m, nullptr) << c.method;
        EXPECT_EQ(m->argumentCount, c.count) << c.method;
        EXPECT_EQ(m->ParameterType(0), c.first) << c.method;
        // Asking for the index just past the last parameter gives None, so a caller need not check
        // the count first.
        EXPECT_EQ(m->ParameterType(c.count), MethodParameterType::None) << c.method;
    }
    EXPECT_EQ(t->FindMethod("Two")->ParameterType(1), MethodParameterType::Text);
}

TEST_F(TypeRegistryMethods, InvokedWithNoneOneOrMoreArguments)
{
    auto* go = GameObject::Create("G");
    auto* r = go->AddComponent<Receiver>();
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "None"));
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Int", { int64_t(7) }));
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Int"));                 // left out: the default
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Float", { 0.5 }));
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Text", { std::string("hi") }));
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Object", { static_cast<Platform::Object*>(go) }));
    // An empty value stands for a null object, so the method is called and records "object none".
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Object", { Value() }));
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Two", { int64_t(1), std::string("x") }));
    // A vector parameter is not filled from a number, as the refusal further down shows, but
    // leaving it out works and gives a zero vector.
    EXPECT_TRUE(TypeRegistry::Invoke(*r, "Vector"));
    // What does not fit is not called.
    EXPECT_FALSE(TypeRegistry::Invoke(*r, "Int", { std::string("x") }));
    // The argument is a component while the method takes a GameObject, so the type is checked at
    // run time and the call refused.
    EXPECT_FALSE(TypeRegistry::Invoke(*r, "Object", { static_cast<Platform::Object*>(r) })); // not a scene object
    EXPECT_FALSE(TypeRegistry::Invoke(*r, "Vector", { int64_t(1) }));
    // Too few arguments are filled with defaults, too many are refused.
    EXPECT_FALSE(TypeRegistry::Invoke(*r, "None", { int64_t(1) }));
    // The nine accepted calls stand here in order. The four refused ones left no entry, which
    // shows that the methods were not entered.
    EXPECT_THAT(r->calls, ::testing::ElementsAre("none", "int 7", "int 0", "float 0.500000", "text hi", "object G",
                                                 "object none", "two 1x", "vector 0.000000"));
}

TEST_F(TypeRegistryMethods, ScriptComponentsAreTheRegisteredNonEngineOnes)
{
    auto* go = GameObject::Create("G");
    auto* a = go->AddComponent<Receiver>();
    go->AddComponent<Plain>();    // not registered
    go->AddComponent<Animator>(); // the engine's own
    auto* b = go->AddComponent<Receiver>();
    // The result keeps the order in which the components were added and can hold the same type
    // twice.
    EXPECT_THAT(TypeRegistry::ScriptComponents(*go), ::testing::ElementsAre(a, b));
    // No frame runs between this call and the check, so a component given to Destroy drops out of
    // the result at once.
    Destroy(b);
    EXPECT_THAT(TypeRegistry::ScriptComponents(*go), ::testing::ElementsAre(a));
}

// ---------------------------------------------------------------- transforms

using TransformWalks = TestSupport::EngineTest;

TEST_F(TransformWalks, WalksLookUpsAndInverseTransforms)
{
    auto* root = GameObject::Create("Root");
    auto* a = GameObject::Create("A", root);
    auto* a1 = GameObject::Create("A1", a);
    auto* b = GameObject::Create("B", root);
    auto* b1 = GameObject::Create("B1", b);
    auto* c = GameObject::Create("C", root);
    // Switching B off hides its child B1 as well from the walk over active objects.
    b->SetActive(false);
    auto names = [](const std::vector<Transform*>& list) {
        std::vector<std::string> out;
        for (Transform* t : list)
            out.push_back(t->GetGameObject().Name());
        return out;
    };
    // A parent comes before its children, and a child's whole branch before the next sibling.
    EXPECT_THAT(names(root->GetTransform().Hierarchy()), ::testing::ElementsAre("Root", "A", "A1", "B", "B1", "C"));
    EXPECT_THAT(names(root->GetTransform().Hierarchy(true)), ::testing::ElementsAre("Root", "A", "A1", "C"));
    EXPECT_EQ(root->GetTransform().FindChild("A"), &a->GetTransform());
    EXPECT_EQ(root->GetTransform().FindChild("B/B1"), &b1->GetTransform());
    EXPECT_EQ(root->GetTransform().FindChild("A1"), nullptr); // not a direct child
    (void)a1;
    (void)c;

    Transform& t = root->GetTransform();
    t.SetPosition({ 5, 0, 0 });
    t.SetEulerAngles({ 0, 90, 0 });
    t.SetLocalScale({ 2, 2, 2 });
    // Undoing the yaw turns (2, 0, 0) into (0, 0, 2), and undoing the scale halves it to (0, 0,
    // 1).
    EXPECT_TRUE(ApproxEqual(t.InverseTransformVector({ 2, 0, 0 }), { 0, 0, 1 }));   // position ignored
    EXPECT_TRUE(ApproxEqual(t.TransformVector({ 0, 0, 1 }), { 2, 0, 0 }));
    EXPECT_TRUE(ApproxEqual(t.InverseTransformDirection({ 1, 0, 0 }), { 0, 0, 1 })); // scale ignored
    // A point counts from the position: 7 - 5 = 2 along x, which then goes the same way as the
    // vector above.
    EXPECT_TRUE(ApproxEqual(t.InverseTransformPoint({ 7, 0, 0 }), { 0, 0, 1 }));
    a->GetTransform().SetLocalEulerAngles({ 0, 30, 0 });
    a->GetTransform().SetLocalScale({ 1, 3, 1 });
    // Both turns are about y, so they add up: 90 + 30 = 120. The scales multiply axis by axis,
    // which gives 2, 6 and 2 below.
    EXPECT_TRUE(ApproxEqual(a->GetTransform().EulerAngles(), { 0, 120, 0 }));
    EXPECT_TRUE(ApproxEqual(a->GetTransform().LossyScale(), { 2, 6, 2 }));
}

} // namespace
