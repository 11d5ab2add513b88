// PlayableAnimation and its layer on the real playable graph and animator, frame by frame on a
// manual clock, with a script component that records the clip events it receives.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/PlayableAnimation.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/TypeRegistry.h"

#include <gmock/gmock.h>

#include <cmath>

#include <cstdio>

using Basalt::AnimationCallback;
using Basalt::PlayableAnimation;
using Platform::AnimationClip;
using Platform::AnimationEvent;
using ::testing::ElementsAre;

namespace {

// The log is reached through a global because Rider's methods and the capture-less callback
// lambdas have no route to the fixture. It points at the running test's log between SetUp and
// TearDown and is null otherwise.
std::vector<std::string>* g_log = nullptr;

void Note(const std::string& line)
{
    // Anything noted while no test owns a log is dropped, for example while the engine is torn
    // down after TearDown has cleared the pointer.
    if (g_log)
        g_log->push_back(line);
}

std::string Num(double v)
{
    // Two decimals turn float weights and parameters into stable text, so a weight with a small
    // rounding error still compares equal to "0.25". snprintf is given the buffer size, so a long
    // number would be cut off, not overrun it.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// One receiver method per parameter kind, plus OnTwo with a signature that cannot be matched to an
// event. The tag is written before each entry, so two riders on one object can be told apart and
// their call order read from the log.
class Rider : public Platform::Component {
public:
    std::string tag = "rider";
    void OnNone() { Note(tag + " none"); }
    void OnInt(int32_t v) { Note(tag + " int " + std::to_string(v)); }
    void OnFloat(float v) { Note(tag + " float " + Num(v)); }
    void OnText(const std::string& v) { Note(tag + " text " + v); }
    // An event may carry no object, so null is logged as "none" and not dereferenced.
    void OnObject(Platform::Object* v) { Note(tag + " object " + (v ? v->Name() : std::string("none"))); }
    void OnTwo(int32_t, float) { Note(tag + " two"); }
    void Late() { Note(tag + " late"); }
};

// Only the time and the method name are set here. Tests that need a parameter fill it in
// afterwards on the event itself.
AnimationEvent Ev(float time, std::string name)
{
    AnimationEvent e;
    e.time = time;
    e.functionName = std::move(name);
    return e;
}

// Owns the clock, the engine and the clips. Components hold these clips and masks by address and
// the checks compare those addresses, so the members have to stay in place while the engine lives.
// Each test gets a new fixture and so a new engine and an empty log.
class PlayableAnimationTest : public ::testing::Test {
public:
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    std::vector<std::string> log;
    AnimationClip idle { "Idle", 1.0f, true };
    AnimationClip run { "Run", 1.0f, true };
    AnimationClip attack { "Attack", 1.0f, false };
    AnimationClip jump { "Jump", 1.0f, false };
    Platform::BodyMask whole { "Whole", { "" } };
    Platform::BodyMask upper { "Upper", { "Spine" } };

    void SetUp() override
    {
        // The engine keeps to this clock, so time moves only when a test advances it and the step
        // lengths are exact.
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        Basalt::RegisterAnimationTypes();
        // Registered for each test and not just once, because one test below registers the same
        // type name with other methods. This brings the full set back for whichever test runs
        // next.
        Platform::TypeRegistry::Register<Rider, Platform::Component>("Tests.Rider")
            .Method("OnNone", &Rider::OnNone)
            .Method("OnInt", &Rider::OnInt)
            .Method("OnFloat", &Rider::OnFloat)
            .Method("OnText", &Rider::OnText)
            .Method("OnObject", &Rider::OnObject)
            .Method("OnTwo", &Rider::OnTwo)
            .Method("Late", &Rider::Late);
        g_log = &log;
    }
    void TearDown() override
    {
        // Cleared before the engine goes, so nothing raised during its shutdown ends up in the
        // log, and no pointer to the fixture's log outlives the fixture.
        g_log = nullptr;
        engine.reset();
    }

    // A character with an animator and a PlayableAnimation configured before it is created.
    PlayableAnimation* Make(const std::string& name, std::vector<const AnimationClip*> clips, const AnimationClip* defaultClip,
                            Basalt::UpdateMode mode = Basalt::UpdateMode::Auto)
    {
        auto* go = Platform::GameObject::Create(name);
        // The object stays inactive while components are added and fields set, so the component
        // starts up at SetActive(true) with its clips, masks and mode in place. Activating earlier
        // would start it without a default clip.
        go->SetActive(false);
        go->AddComponent<Platform::Animator>();
        auto* pa = go->AddComponent<PlayableAnimation>();
        // The component's fields take non-const pointers, hence the casts. Null entries are passed
        // on as they are, which one test uses to put a null among the common clips.
        for (const AnimationClip* c : clips)
            pa->m_commonClips.push_back(const_cast<AnimationClip*>(c));
        pa->m_defaultClip = const_cast<AnimationClip*>(defaultClip);
        pa->m_allBodyMask = &whole;
        pa->m_upBodyMask = &upper;
        pa->m_updateMode = mode;
        go->SetActive(true);
        return pa;
    }
    void Frame(double dt = 0.1)
    {
        // The clock moves first, so the step that follows sees dt as elapsed time. In the other
        // order each step would work with the time of the frame before.
        clock.Advance(dt);
        engine->Step();
    }
    // Splits a span into equal steps. This matters because finishes, events and fades are worked
    // out per step: nine steps of 0.125 s do not give the same log as one step of 1.125 s.
    void Frames(int n, double dt = 0.1)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
    // "Clip weight" of each clip the animator reports.
    static std::vector<std::string> Reported(const PlayableAnimation& pa)
    {
        // Reads what the animator holds from its last step, in the order it reports the clips, so
        // a change made since then shows only after another frame.
        std::vector<std::string> out;
        for (const auto& s : pa.GetAnimator()->GetGraphClips())
            out.push_back(s.clip->Name() + " " + Num(s.weight));
        return out;
    }
    // Called after Make, so a callback raised during creation would not be in the log. Tests that
    // want only later entries also clear the log.
    void Record(PlayableAnimation& pa)
    {
        pa.AddAnimationStart(AnimationCallback::Lambda([](const std::string& n) { Note("start " + n); }));
        pa.AddAnimationFinished(AnimationCallback::Lambda([](const std::string& n) { Note("finish " + n); }));
    }
};

TEST_F(PlayableAnimationTest, CreationBuildsTheGraphPlaysTheDefaultClipAndTheAnimatorReportsIt)
{
    PlayableAnimation* pa = Make("Hero", { &idle, &run }, &idle);
    ASSERT_TRUE(pa->GetPlayableGraph().IsValid());
    EXPECT_TRUE(pa->GetPlayableGraph().IsPlaying());
    EXPECT_TRUE(pa->GetAnimator()->IsPlayedByGraph());
    EXPECT_TRUE(pa->IsAnimPlaying("Idle"));
    EXPECT_EQ(pa->LayerMixer().GetLayerMask(0), &whole);
    EXPECT_FLOAT_EQ(pa->LayerMixer().GetInputWeight(0), 1.0f);
    // 0.25 has an exact binary form, so the clip time can be compared as a double without a
    // tolerance.
    Frame(0.25);
    ASSERT_EQ(pa->GetAnimator()->GetGraphClips().size(), 1u);
    const auto& s = pa->GetAnimator()->GetGraphClips()[0];
    EXPECT_EQ(s.clip, &idle);
    EXPECT_DOUBLE_EQ(s.time, 0.25);
    EXPECT_FLOAT_EQ(s.weight, 1.0f);
    EXPECT_EQ(s.mask, &whole);
    pa->EnableUpBodyMask(true);
    // The new mask is read back from the animator's report, so a step is run first to refresh it.
    Frame();
    EXPECT_EQ(pa->GetAnimator()->GetGraphClips()[0].mask, &upper);
    EXPECT_EQ(pa->GetClip("Run"), &run);
    EXPECT_EQ(pa->GetClip("Nope"), nullptr);
}

TEST_F(PlayableAnimationTest, CrossFadeWeightsOverSteps)
{
    // One row per play speed, with the expected report after each of the five frames.
    struct Step {
        float speed;
        std::vector<std::string> reported; // after each 0.1 s frame
    };
    // The fade is 0.4 s long and runs at the clip's speed. At speed 1 a 0.1 s frame adds 0.1 / 0.4
    // = 0.25 to Run's weight, so four frames finish it; at speed 2 it adds 0.5 and two are enough.
    // The remaining frames show that the weight stays at 1.
    const Step cases[] = {
        { 1, { "Idle 0.75 Run 0.25", "Idle 0.50 Run 0.50", "Idle 0.25 Run 0.75", "Run 1.00", "Run 1.00" } },
        { 2, { "Idle 0.50 Run 0.50", "Run 1.00", "Run 1.00", "Run 1.00", "Run 1.00" } },
    };
    for (const Step& c : cases) {
        PlayableAnimation* pa = Make("Hero", { &idle, &run }, nullptr);
        pa->PlayAnimation(&idle, 1, true, true, 0);
        // Lets Idle run for a frame first, so the fade starts from a clip that is already being
        // reported.
        Frame(0.125);
        pa->PlayAnimation("Run", c.speed, true, true, 0.4f);
        EXPECT_TRUE(pa->MainLayer().IsTransition());
        std::vector<std::string> seen;
        for (int i = 0; i < 5; ++i) {
            Frame(0.1);
            std::vector<std::string> r = Reported(*pa);
            std::string line;
            for (const auto& part : r)
                line += (line.empty() ? "" : " ") + part;
            seen.push_back(line);
        }
        EXPECT_EQ(seen, c.reported) << "speed " << c.speed;
        EXPECT_FALSE(pa->MainLayer().IsTransition());
        // Removed at once, so the next row starts without an older character still being stepped
        // by the same engine.
        Platform::DestroyImmediate(&pa->GetGameObject());
    }
}

TEST_F(PlayableAnimationTest, OneShotFallsBackToTheLoopingClipWithItsFadeTime)
{
    PlayableAnimation* pa = Make("Hero", { &idle, &attack }, nullptr);
    Record(*pa);
    // The 0.3 s fade is stored with Idle's entry in the looping list. It is used later, when
    // Attack ends and the layer returns to Idle.
    pa->PlayAnimation(&idle, 1, true, true, 0.3f);
    pa->PlayAnimation(&attack, 1, true, true, 0);
    EXPECT_TRUE(pa->IsAnimPlaying("Attack"));
    EXPECT_FALSE(pa->MainLayer().IsTransition()); // fade 0: at once
    // "start Attack" still shows up after this clear, since the start is raised in a step and not
    // inside PlayAnimation.
    log.clear();
    // Eight steps of 0.125 s bring Attack to exactly 1 s, and the ninth reports the finish and
    // begins the fall-back.
    Frames(9, 0.125); // the step after its time reached 1 s
    EXPECT_THAT(log, ElementsAre("start Attack", "finish Attack"));
    EXPECT_TRUE(pa->IsAnimPlaying("Idle"));
    EXPECT_TRUE(pa->MainLayer().IsTransition());
    EXPECT_FLOAT_EQ(pa->MainLayer().TotalTransitionTime(), 0.3f);
    // Attack does not loop, so it was not added and Idle is the only clip to fall back to.
    ASSERT_EQ(pa->MainLayer().LoopAnimations().size(), 1u);
    // The finished one-shot still on the other port ends the cross-fade at its next step.
    Frame(0.125);
    // Only 0.125 s of the 0.3 s fade has passed, so this is an early end and not a fade that ran
    // its course.
    EXPECT_FALSE(pa->MainLayer().IsTransition());
    EXPECT_THAT(log, ElementsAre("start Attack", "finish Attack", "start Idle"));
    EXPECT_THAT(Reported(*pa), ElementsAre("Idle 1.00"));

    // The same clip again restarts it with no cross-fade.
    Frames(5, 0.125);
    // The five steps before this gave Idle a time above zero, which makes the 0.0 below proof of a
    // restart.
    pa->PlayAnimation(&idle, 1, true, true, 0.5f);
    EXPECT_FALSE(pa->MainLayer().IsTransition());
    EXPECT_EQ(pa->MainLayer().PlayerOn(pa->MainLayer().CurInputPort()).GetTime(), 0.0);
    EXPECT_FLOAT_EQ(pa->MainLayer().LoopAnimations()[0].fadeTime, 0.5f); // updated in place
}

TEST_F(PlayableAnimationTest, FinishIsReportedOnTheStepAfterTheTimePassesTheEnd)
{
    PlayableAnimation* pa = Make("Hero", { &attack }, nullptr);
    Record(*pa);
    // At speed 2 each 0.125 s step moves the clip by 0.25 s, so four steps reach the 1 s end. No
    // looping clip has been played, so there is nothing to fall back to.
    pa->PlayAnimation(&attack, 2, false, true, 0);
    Frames(4, 0.125); // its time reaches 1 s
    EXPECT_THAT(log, ElementsAre("start Attack"));
    Frame(0.125);
    EXPECT_THAT(log, ElementsAre("start Attack", "finish Attack"));
    Frames(3, 0.125);
    EXPECT_THAT(log, ElementsAre("start Attack", "finish Attack")); // once; it holds the end
    EXPECT_TRUE(pa->IsAnimPlaying("Attack"));
}

TEST_F(PlayableAnimationTest, PausePointsHoldAClipUntilTurnedOff)
{
    PlayableAnimation* pa = Make("Hero", { &attack, &idle }, &idle);
    Record(*pa);
    pa->AddPauseAnimInfo("Attack", 0.4f);
    // A pause point takes effect only while this switch is on, so storing the point and turning it
    // on are two separate calls.
    pa->SetNeedPauseAnim(true);
    float at = 0;
    EXPECT_TRUE(pa->GetPauseAnimInfo("Attack", at));
    EXPECT_FLOAT_EQ(at, 0.4f);
    pa->PlayAnimation(&attack, 1, true, true, 0);
    log.clear();
    // The clip goes 0.125, 0.25, 0.375, and the next step would pass 0.4, so it is held there.
    // Twenty steps are 2.5 s, far beyond the clip's length, yet no finish is logged.
    Frames(20, 0.125);
    EXPECT_NEAR(pa->MainLayer().PlayerOn(pa->MainLayer().CurInputPort()).GetTime(), 0.4, 1e-6);
    EXPECT_THAT(log, ElementsAre("start Attack"));
    pa->SetNeedPauseAnim(false);
    // From 0.4 s five steps give 1.025 s, the sixth reports the finish and falls back to Idle, and
    // the seventh ends the cross-fade and raises Idle's start.
    Frames(7, 0.125);
    EXPECT_THAT(log, ElementsAre("start Attack", "finish Attack", "start Idle"));
    pa->RemovePauseAnimInfo("Attack");
    EXPECT_FALSE(pa->GetPauseAnimInfo("Attack", at));
}

TEST_F(PlayableAnimationTest, StopFallsBackOrEndsAndClearEmptiesTheLayer)
{
    PlayableAnimation* pa = Make("Hero", { &idle, &run, &attack }, nullptr);
    pa->PlayAnimation(&idle, 1, true, true, 0);
    pa->PlayAnimation(&run, 1, true, true, 0);
    pa->PlayAnimation(&attack, 1, true, true, 0);
    // Idle and Run are kept in the order they were played, and Attack is left out because it does
    // not loop. The stops below work back through this list from its newest entry.
    ASSERT_EQ(pa->MainLayer().LoopAnimations().size(), 2u);
    pa->StopAnimation(&attack);
    EXPECT_TRUE(pa->IsAnimPlaying("Run"));
    pa->StopAnimation("Run"); // removed from the looping list, falls back to Idle
    EXPECT_TRUE(pa->IsAnimPlaying("Idle"));
    ASSERT_EQ(pa->MainLayer().LoopAnimations().size(), 1u);
    // With the last looping clip stopped there is nothing left to return to, so the layer ends and
    // both of its ports are emptied.
    pa->StopAnimation(&idle);
    EXPECT_FALSE(pa->MainLayer().IsActive());
    EXPECT_FALSE(pa->MainLayer().PlayerOn(0).IsValid());
    EXPECT_FALSE(pa->MainLayer().PlayerOn(1).IsValid());

    // Fills the looping list, the pause points and the pause switch again, so that Clear has
    // something of each to empty.
    pa->PlayAnimation(&idle, 1, true, true, 0);
    pa->AddPauseAnimInfo("Idle", 0.5f);
    pa->SetNeedPauseAnim(true);
    pa->Clear();
    EXPECT_FALSE(pa->MainLayer().IsActive());
    EXPECT_TRUE(pa->MainLayer().LoopAnimations().empty());
    EXPECT_FALSE(pa->MainLayer().NeedPauseAnim);
    float at = 0;
    EXPECT_FALSE(pa->GetPauseAnimInfo("Idle", at));
    Frame();
    EXPECT_TRUE(pa->GetAnimator()->GetGraphClips().empty());

    // Restart plays the default clip again.
    pa->m_defaultClip = &run;
    // Restart reads the default clip when it is called, so a clip assigned after creation is the
    // one that plays.
    pa->Restart();
    EXPECT_TRUE(pa->IsAnimPlaying("Run"));
}

TEST_F(PlayableAnimationTest, CommonClipsByNameWithTheLaterOneWinning)
{
    AnimationClip idle2 { "Idle", 2.0f, true };
    PlayableAnimation* pa = Make("Hero", { &idle, &idle2, nullptr }, nullptr);
    EXPECT_EQ(pa->GetClip("Idle"), &idle2);
    // Run is not among the common clips here. A clip passed by pointer needs no entry; only the
    // lookup by name does.
    pa->PlayAnimation(&run, 1, true, true, 0);
    ASSERT_EQ(pa->MainLayer().LoopAnimations().size(), 1u);
    // The new list replaces the old one and also empties the looping list, but the clip now
    // playing is left running, as the last check shows.
    pa->UpdateCommonClips({ &run });
    EXPECT_TRUE(pa->MainLayer().LoopAnimations().empty());
    EXPECT_EQ(pa->GetClip("Idle"), nullptr);
    pa->PlayAnimation("Idle"); // not found: nothing
    EXPECT_TRUE(pa->IsAnimPlaying("Run"));
}

TEST_F(PlayableAnimationTest, ClipEventsReachReceiversByParameterKind)
{
    AnimationClip dust { "Dust", 1, false };
    AnimationClip walk { "Walk", 1.0f, true,
        { Ev(0, "OnNone"), Ev(0.1f, "OnNone"), Ev(0.2f, "OnInt"), Ev(0.3f, "OnFloat"), Ev(0.4f, "OnText"), Ev(0.5f, "OnObject"),
          Ev(0.55f, "OnObject"), Ev(0.6f, "OnTwo"), Ev(0.7f, "Missing"), Ev(0.95f, "OnNone"), Ev(1.0f, "OnNone") } };
    {
        // Events are changed in a local copy and set back as a whole. The indexes follow the list
        // above: 2 is OnInt, 3 OnFloat, 4 OnText and 5 the first OnObject. The second OnObject, at
        // 0.55 s, is given no reference and arrives as null.
        auto events = walk.Events();
        events[2].intParameter = 7;
        events[3].floatParameter = 0.5f;
        events[4].stringParameter = "hi";
        events[5].objectReferenceParameter = "Dust";
        walk.SetEvents(events);
        walk.ResolveObjectReferences([&](const std::string&) -> Platform::Object* { return &dust; });
    }
    // Built by hand and not through Make, to place one rider before the PlayableAnimation and one
    // after it. Both have to be found, and are called in component order.
    auto* go = Platform::GameObject::Create("Hero");
    go->SetActive(false);
    go->AddComponent<Platform::Animator>();
    go->AddComponent<Rider>()->tag = "first";
    auto* pa = go->AddComponent<PlayableAnimation>();
    go->AddComponent<Rider>()->tag = "second";
    go->SetActive(true);

    // Playing the clip is what looks up receivers for its event names, so the table can be checked
    // before any frame has run.
    pa->PlayAnimation(&walk, 1, true, true, 0);
    const auto& receivers = pa->MainLayer().EventFunctions();
    EXPECT_FALSE(receivers.contains("OnTwo"));   // two parameters: skipped
    EXPECT_FALSE(receivers.contains("Missing")); // no receiver: no entry
    ASSERT_TRUE(receivers.contains("OnText"));
    EXPECT_EQ(receivers.at("OnText").size(), 2u);
    // The kind comes from the receiver's own parameter and decides which field of the event is
    // handed over. With kind 2, for instance, the event's floatParameter of 0.5 is logged as
    // "float 0.50".
    EXPECT_EQ(receivers.at("OnNone")[0].m_paramType, 0);
    EXPECT_EQ(receivers.at("OnInt")[0].m_paramType, 1);
    EXPECT_EQ(receivers.at("OnFloat")[0].m_paramType, 2);
    EXPECT_EQ(receivers.at("OnText")[0].m_paramType, 3);
    EXPECT_EQ(receivers.at("OnObject")[0].m_paramType, 4);

    Frames(9, 0.1); // to 0.9 s: every event in (0, 0.9]
    // The event at time 0 is left out because the first step's range is open at its start. OnTwo
    // and Missing lie within the range too, but have no receivers to call.
    EXPECT_THAT(log, ElementsAre("first none", "second none", "first int 7", "second int 7", "first float 0.50", "second float 0.50",
                                 "first text hi", "second text hi", "first object Dust", "second object Dust",
                                 "first object none", "second object none"));
    log.clear();
    Frame(0.15); // 0.9 -> 1.05 wraps: the event at 0.95 is missed, the one at the length never comes
    Frame(0.1);  // 0.05 -> 0.15: the one at 0.1 again, never the one at 0
    EXPECT_THAT(log, ElementsAre("first none", "second none"));
}

TEST_F(PlayableAnimationTest, ANameWithoutReceiversIsResolvedWhenALaterClipPlays)
{
    AnimationClip a { "A", 1.0f, true, { Ev(0.5f, "Late") } };
    AnimationClip b { "B", 1.0f, true, { Ev(0.5f, "Late") } };
    PlayableAnimation* pa = Make("Hero", {}, nullptr);
    pa->PlayAnimation(&a, 1, true, true, 0);
    EXPECT_FALSE(pa->MainLayer().EventFunctions().contains("Late"));
    // Added after the first lookup found nothing. That miss was not stored, so playing the second
    // clip searches again and finds this rider.
    pa->GetGameObject().AddComponent<Rider>()->tag = "added";
    pa->PlayAnimation(&b, 1, true, true, 0);
    EXPECT_TRUE(pa->MainLayer().EventFunctions().contains("Late"));
    // Six steps and not five, so the time is clearly past 0.5 s whatever rounding the repeated 0.1
    // s steps bring.
    Frames(6, 0.1);
    EXPECT_THAT(log, ElementsAre("added late"));
}

// A receiver resolved once and destroyed later is skipped and dropped, never called.
TEST_F(PlayableAnimationTest, AReceiverWhoseComponentIsGoneIsSkippedAndDropped)
{
    AnimationClip walk { "Walk", 1.0f, true, { Ev(0.5f, "OnNone") } };
    auto* go = Platform::GameObject::Create("Hero");
    go->SetActive(false);
    auto* first = go->AddComponent<Rider>();
    first->tag = "first";
    auto* pa = go->AddComponent<PlayableAnimation>();
    go->AddComponent<Rider>()->tag = "second";
    go->SetActive(true);
    pa->PlayAnimation(&walk, 1, true, true, 0);
    ASSERT_EQ(pa->MainLayer().EventFunctions().at("OnNone").size(), 2u);
    // The receivers were stored when the clip started, so one entry now refers to a component that
    // is going away. The event at 0.5 s has to pass over it and still reach the second rider.
    Platform::Destroy(first);
    Frames(6, 0.1);
    EXPECT_THAT(log, ElementsAre("second none"));
    EXPECT_EQ(pa->MainLayer().EventFunctions().at("OnNone").size(), 1u);
}

// The layer keeps its players' times, yet a time set from outside is where the next step goes on
// from; receivers found once are found again by name when their type is registered anew.
TEST_F(PlayableAnimationTest, PlayersMovedFromOutsideAndReceiversOfATypeRegisteredAgain)
{
    AnimationClip walk { "Walk", 1.0f, true, { Ev(0.25f, "OnInt"), Ev(0.85f, "OnInt") } };
    {
        auto events = walk.Events();
        // Both events carry a number and a text, so the same events can show which field is passed
        // once OnInt has been registered with another parameter type.
        events[0].intParameter = 1;
        events[0].stringParameter = "a";
        events[1].intParameter = 2;
        events[1].stringParameter = "b";
        walk.SetEvents(events);
    }
    PlayableAnimation* pa = Make("Hero", {}, nullptr, Basalt::UpdateMode::Manual);
    pa->GetGameObject().AddComponent<Rider>();
    pa->PlayAnimation(&walk, 1, true, true, 0);
    // A handle to the layer's own player, not a separate one: the time set through it below
    // changes where the layer continues.
    const Platform::AnimationClipPlayable player = pa->MainLayer().PlayerOn(pa->MainLayer().CurInputPort());
    pa->Evaluate(0.3f);
    player.SetTime(0.8);
    pa->Evaluate(0.1f); // from 0.8, not 0.3: the event at 0.85
    EXPECT_NEAR(player.GetTime(), 0.9, 1e-6);
    EXPECT_THAT(log, ElementsAre("rider int 1", "rider int 2"));

    log.clear();
    // Registered again, "OnInt" is now a method taking text: it is found again, with its kind.
    Platform::TypeRegistry::Register<Rider, Platform::Component>("Tests.Rider").Method("OnInt", &Rider::OnText);
    pa->Evaluate(0.4f); // 0.9 -> 1.3: wraps, nothing
    pa->Evaluate(0.6f); // 1.3 -> 1.9: (0.3, 0.9] of the second loop, the event at 0.85
    EXPECT_THAT(log, ElementsAre("rider text b"));
    EXPECT_EQ(pa->MainLayer().EventFunctions().at("OnInt")[0].m_paramType, 3);

    // Gone altogether: nothing is called.
    log.clear();
    Platform::TypeRegistry::Register<Rider, Platform::Component>("Tests.Rider");
    pa->Evaluate(1.0f);
    EXPECT_TRUE(log.empty());
}

// Destroyed under a playing layer, the graph leaves the layer as it was: no fall-back, no end.
TEST_F(PlayableAnimationTest, AGraphDestroyedUnderAPlayingLayerStopsItsSteps)
{
    // With a fade of 0.2 s, the 0.1 s evaluated below stops halfway through the cross-fade. With 0
    // the layer has already switched to Attack alone.
    for (const float fade : { 0.2f, 0.0f }) { // in a cross-fade, and on one player
        PlayableAnimation* pa = Make("Hero", { &idle }, &idle, Basalt::UpdateMode::Manual);
        Record(*pa);
        pa->PlayAnimation(&attack, 1, true, true, fade);
        pa->Evaluate(0.1f);
        pa->GetPlayableGraph().Destroy();
        log.clear();
        // Two seconds in all, twice Attack's length, so a layer that still stepped would have
        // reported a finish and gone back to Idle.
        for (int i = 0; i < 20; ++i)
            pa->Evaluate(0.1f);
        EXPECT_TRUE(log.empty()) << fade;
        EXPECT_EQ(pa->MainLayer().CurClip(), &attack) << fade;
        EXPECT_EQ(pa->MainLayer().IsTransition(), fade > 0) << fade;
    }
}

// Over many loops, at speeds and steps that do not divide the length, every event dispatched is
// one the rule picks: (pre, cur] with both times taken modulo the length, none on a wrap.
TEST_F(PlayableAnimationTest, ClipEventsOverManyLoopsFollowTheModuloRule)
{
    // 0.05 and 1.29 lie close to the two ends of the 1.3 s loop, where a step that wraps is most
    // likely to pass over them.
    const std::vector<float> times { 0.05f, 0.4f, 0.65f, 1.2f, 1.29f };
    std::vector<AnimationEvent> events;
    for (size_t i = 0; i < times.size(); ++i) {
        events.push_back(Ev(times[i], "OnInt"));
        // Each event carries its index, so the log tells which of the five was dispatched although
        // they share one method.
        events.back().intParameter = static_cast<int32_t>(i);
    }
    AnimationClip loop { "Loop", 1.3f, true, events };
    for (const float speed : { 1.0f, 0.7f, 2.5f }) {
        PlayableAnimation* pa = Make("Hero", {}, nullptr, Basalt::UpdateMode::Manual);
        pa->GetGameObject().AddComponent<Rider>();
        pa->PlayAnimation(&loop, speed, true, true, 0);
        log.clear();
        std::vector<std::string> expected;
        // A second clock kept by the test. The expected entries are worked out from it and not
        // from the player's time, so both have to agree through all 1200 steps.
        double t = 0;
        for (int i = 0; i < 1200; ++i) {
            // Mixing two step lengths keeps the steps from falling at the same places in each
            // loop.
            const float dt = i % 3 == 0 ? 1.0f / 60 : 1.0f / 45;
            const double cur = t + static_cast<double>(speed) * dt;
            // Uses the float 1.3f, as the clip does, because a double 1.3 differs slightly and
            // would drift from the clip's loop points.
            const double from = std::fmod(t, 1.3f), to = std::fmod(cur, 1.3f);
            // A step that wraps has from above to and expects nothing. At speed 2.5 a 1/45 s step
            // moves about 0.056 s, so 1.28 goes to about 0.036 and the event at 1.29 is skipped.
            if (from < to)
                for (size_t e = 0; e < times.size(); ++e)
                    if (from < times[e] && times[e] <= to)
                        expected.push_back("rider int " + std::to_string(e));
            t = cur;
            pa->Evaluate(dt);
        }
        EXPECT_EQ(log, expected) << speed;
        // Guards against an empty pass: two logs with hardly anything in them would also be equal.
        EXPECT_GT(expected.size(), 40u);
        Platform::DestroyImmediate(&pa->GetGameObject());
    }
}

TEST_F(PlayableAnimationTest, ManualModeAdvancesOnlyThroughEvaluate)
{
    PlayableAnimation* autoPa = Make("Auto", {}, &idle);
    PlayableAnimation* manual = Make("Manual", {}, &idle, Basalt::UpdateMode::Manual);
    // Both components live in the same engine and see the same three steps, so the difference in
    // their times comes from the update mode alone.
    Frames(3, 0.125);
    EXPECT_DOUBLE_EQ(autoPa->MainLayer().PlayerOn(autoPa->MainLayer().CurInputPort()).GetTime(), 0.375);
    EXPECT_DOUBLE_EQ(manual->MainLayer().PlayerOn(manual->MainLayer().CurInputPort()).GetTime(), 0.0);
    manual->Evaluate(0.25f);
    EXPECT_DOUBLE_EQ(manual->MainLayer().PlayerOn(manual->MainLayer().CurInputPort()).GetTime(), 0.25);
}

TEST_F(PlayableAnimationTest, ARelatedComponentMirrorsByNameAndIgnoresANameItLacks)
{
    AnimationClip weaponAttack { "Attack", 0.5f, false };
    AnimationClip weaponIdle { "Idle", 1.0f, true };
    // In manual mode the weapon is not advanced by the engine's steps, so any time it gains below
    // must have come through the hero.
    PlayableAnimation* weapon = Make("Weapon", { &weaponIdle, &weaponAttack }, &weaponIdle, Basalt::UpdateMode::Manual);
    PlayableAnimation* hero = Make("Hero", { &idle, &attack, &jump }, &idle);
    hero->m_relativePA = weapon;

    // The name is looked up in each component's own clips, so the weapon plays its own 0.5 s
    // "Attack" and not the hero's clip.
    hero->PlayAnimation("Attack", 1, true, true, 0);
    EXPECT_EQ(weapon->MainLayer().CurClip(), &weaponAttack);
    hero->PlayAnimation(&jump, 1, true, true, 0);
    EXPECT_TRUE(hero->IsAnimPlaying("Jump"));
    EXPECT_EQ(weapon->MainLayer().CurClip(), &weaponAttack); // it has no "Jump"
    Frames(2, 0.125); // the hero's Evaluate advances the weapon too
    // Two steps of 0.125 s, counted from the start of its Attack: the request for Jump neither
    // restarted nor stopped it.
    EXPECT_DOUBLE_EQ(weapon->MainLayer().PlayerOn(weapon->MainLayer().CurInputPort()).GetTime(), 0.25);
    // The hero is on Jump by now, yet the stop is still passed on by name, and it is the weapon
    // that was playing Attack.
    hero->StopAnimation(&attack);
    EXPECT_EQ(weapon->MainLayer().CurClip(), &weaponIdle); // mirrored stop, fell back
    hero->AddPauseAnimInfo("Idle", 0.2f);
    float at = 0;
    EXPECT_TRUE(weapon->GetPauseAnimInfo("Idle", at));
    hero->Clear();
    EXPECT_FALSE(weapon->MainLayer().IsActive());
    hero->Restart();
    EXPECT_EQ(weapon->MainLayer().CurClip(), &weaponIdle);
}

// Components that name themselves or each other: every walk visits each one once.
TEST_F(PlayableAnimationTest, RingsOfRelatedComponentsAreWalkedOnce)
{
    struct Case {
        const char* name;
        std::function<void(PlayableAnimation&)> command;
    };
    // Each command that is passed along to a related component. There is no check inside the loop:
    // returning from the call is the test, since a walk that did not notice the ring would not
    // end.
    const Case commands[] = {
        { "Evaluate", [](PlayableAnimation& p) { p.Evaluate(0.25f); } },
        { "PlayAnimation", [](PlayableAnimation& p) { p.PlayAnimation("Run", 1, true, true, 0); } },
        { "StopAnimation", [](PlayableAnimation& p) { p.StopAnimation("Idle"); } },
        { "Clear", [](PlayableAnimation& p) { p.Clear(); } },
        { "Restart", [](PlayableAnimation& p) { p.Restart(); } },
        { "AddPauseAnimInfo", [](PlayableAnimation& p) { p.AddPauseAnimInfo("Idle", 0.5f); } },
        { "RemovePauseAnimInfo", [](PlayableAnimation& p) { p.RemovePauseAnimInfo("Idle"); } },
        { "ClearPauseAnimInfos", [](PlayableAnimation& p) { p.ClearPauseAnimInfos(); } },
        { "NeedPauseAnim", [](PlayableAnimation& p) { p.SetNeedPauseAnim(true); } },
    };
    PlayableAnimation* self = Make("Self", { &idle, &run }, &idle, Basalt::UpdateMode::Manual);
    // The shortest ring, a component related to itself. A and B below form the next one, where B
    // is reached through A.
    self->m_relativePA = self;
    PlayableAnimation* a = Make("A", { &idle, &run }, &idle, Basalt::UpdateMode::Manual);
    PlayableAnimation* b = Make("B", { &idle, &run }, &idle, Basalt::UpdateMode::Manual);
    a->m_relativePA = b;
    b->m_relativePA = a;
    for (const Case& c : commands)
        for (PlayableAnimation* p : { self, a })
            c.command(*p);
    // Evaluate advanced each component once.
    for (PlayableAnimation* p : { self, a, b })
        p->Restart();
    // Self is advanced by its own call only, giving 0.25. A's call also advances B and B's also
    // advances A, so each of those two gets 0.25 twice, which is 0.5. The pause switch is still on
    // from the commands above, but no pause points are left to hold the clips.
    for (PlayableAnimation* p : { self, a, b })
        p->Evaluate(0.25f);
    for (PlayableAnimation* p : { self, a, b })
        EXPECT_DOUBLE_EQ(p->MainLayer().PlayerOn(p->MainLayer().CurInputPort()).GetTime(), p == self ? 0.25 : 0.5) << p->Name();
}

TEST_F(PlayableAnimationTest, DestroyingTheComponentDestroysItsGraphAndFreesTheAnimator)
{
    PlayableAnimation* pa = Make("Hero", {}, &idle);
    // The graph handle and the animator are fetched first, because the component can no longer be
    // asked for them once it is destroyed. The animator is a component of its own and stays on the
    // object.
    Platform::PlayableGraph graph = pa->GetPlayableGraph();
    Platform::Animator* animator = pa->GetAnimator();
    Platform::Destroy(pa);
    // Lets the engine carry out the destruction before the results are read.
    Frame();
    EXPECT_FALSE(graph.IsValid());
    EXPECT_FALSE(animator->IsPlayedByGraph());
    EXPECT_TRUE(animator->GetGraphClips().empty());
}

TEST_F(PlayableAnimationTest, CallbackListsAreRaisedOverASnapshot)
{
    PlayableAnimation* pa = Make("Hero", { &idle }, nullptr);
    AnimationCallback later = AnimationCallback::Lambda([](const std::string& n) { Note("later " + n); });
    // Declared before it is assigned because the lambda captures it by reference and needs the
    // finished callback to remove itself.
    AnimationCallback once;
    once = AnimationCallback::Lambda([&](const std::string& n) {
        Note("once " + n);
        pa->RemoveAnimationStart(once);
        pa->AddAnimationStart(later);
    });
    pa->AddAnimationStart(once);
    pa->AddAnimationStart(AnimationCallback::Lambda([](const std::string& n) { Note("always " + n); }));
    // Raised directly, so no clip has to play. The list changes during this call, yet "always" is
    // still reached and "later" has to wait for the next one.
    pa->OnAnimationStart("Idle");
    EXPECT_THAT(log, ElementsAre("once Idle", "always Idle"));
    log.clear();
    pa->OnAnimationStart("Idle");
    EXPECT_THAT(log, ElementsAre("always Idle", "later Idle"));
}

TEST_F(PlayableAnimationTest, ACallbackMayPlayTheNextClip)
{
    PlayableAnimation* pa = Make("Hero", { &idle, &attack, &jump }, &idle);
    // Plays a clip from inside the step that reports the finish. The layer must keep Jump
    // afterwards and not replace it with its own fall-back to Idle, the looping default clip.
    pa->AddAnimationFinished(AnimationCallback::Lambda([&](const std::string& n) {
        Note("finish " + n);
        if (n == "Attack")
            pa->PlayAnimation(&jump, 1, true, true, 0);
    }));
    pa->PlayAnimation(&attack, 1, true, true, 0);
    // Eight steps reach Attack's end at 1 s and the ninth raises the callback, so Jump has only
    // just begun when it is checked.
    Frames(9, 0.125);
    EXPECT_TRUE(pa->IsAnimPlaying("Jump"));
    EXPECT_THAT(log, ElementsAre("finish Attack"));
}

} // namespace
