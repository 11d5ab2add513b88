// The animator, its controllers and clips, and the fixed name hash, run frame by frame on a
// manual clock.
#include "EngineFixture.h"

#include "platform/AnimationClip.h"
#include "platform/Animator.h"
#include "platform/AnimatorController.h"
#include "platform/Console.h"
#include "platform/Routine.h"

#include <gmock/gmock.h>

using namespace Platform;
using ::testing::HasSubstr;

namespace {

// Stored event data holds these values: they must never change.
TEST(AnimatorHash, PinnedValues)
{
    // The last entry is UTF-8 with bytes above 0x7F, which pins how they enter the hash where char
    // may be signed or unsigned. Its hex escape ends at the "r", which is no hex digit.
    const std::pair<const char*, int32_t> pinned[] = {
        { "", -2128831035 },
        { "a", -468965076 },
        { "Idle", 1168775091 },
        { "Run", -1923619222 },
        { "Base Layer.Idle", -853148385 },
        { "Base Layer.Run", -1785057002 },
        { "Speed", 174817312 },
        { "h\xc3\xa9ros", 1847534097 },
    };
    for (const auto& [text, hash] : pinned)
        EXPECT_EQ(Animator::StringToHash(text), hash) << text;
}

TEST(AnimationClip, ParseAcceptsAndRefuses)
{
    // The unknown key "extra" must be ignored and not refused.
    auto clip = AnimationClip::Parse("run", R"({"name":"Run","length":0.8,"loop":true,"extra":1})");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "Run");
    EXPECT_FLOAT_EQ(clip->Length(), 0.8f);
    EXPECT_TRUE(clip->IsLooping());
    // Reads back what ToJson wrote. The lengths are then compared exactly, not with a tolerance,
    // so the text must carry enough digits to restore the same float.
    auto again = AnimationClip::Parse("run", clip->ToJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Length(), clip->Length());
    // The smallest lengths a float holds read, and write back to themselves.
    for (const char* length : { "1e-45", "1e-40", "1e6" }) {
        auto tiny = AnimationClip::Parse("tiny", std::string(R"({"name":"T","length":)") + length + "}");
        ASSERT_TRUE(tiny) << length;
        EXPECT_GT(tiny->Length(), 0) << length;
        auto back = AnimationClip::Parse("tiny", tiny->ToJson());
        ASSERT_TRUE(back) << length;
        EXPECT_EQ(back->ToJson(), tiny->ToJson()) << length;
    }

    // Each entry pairs a document with a part of the message it must give, so a refusal for
    // another reason does not pass.
    const std::pair<const char*, const char*> bad[] = {
        { "not json", "not a JSON object" },
        { "[1]", "not a JSON object" },
        { R"({"length":1})", "\"name\"" },
        { R"({"name":"","length":1})", "\"name\"" },
        { R"({"name":"A"})", "\"length\"" },
        { R"({"name":"A","length":0})", "above 0" },
        { R"({"name":"A","length":-1})", "above 0" },
        { R"({"name":"A","length":"1"})", "\"length\"" },
        { R"({"name":"A","length":1,"loop":1})", "\"loop\"" },
        // Above 0 as written, but 0 (or an infinity) as the float the clip keeps.
        { R"({"name":"A","length":1e-66})", "above 0" },
        { R"({"name":"A","length":1e39})", "above 0" },
        { R"({"name":"A","length":1000001})", "at most 1000000" },
    };
    for (const auto& [text, why] : bad) {
        // Declared inside the loop so that the message of an earlier document cannot satisfy the
        // check for this one.
        std::string error;
        EXPECT_FALSE(AnimationClip::Parse("clip", text, &error)) << text;
        EXPECT_THAT(error, HasSubstr(why)) << text;
    }
}

// The controller behind most tests below. Transitions without a "duration" switch at once; only
// Run to Idle blends, over 0.5 s. Aim has no clip and Fire names one that SetUp does not supply,
// both on purpose. Land leads back to Idle only when Mode is below -10, so at the default 0 a test
// can stay in Land as long as it likes. "Upper" names no default state and starts in Wave, its
// only one.
constexpr const char* CONTROLLER = R"({
  "parameters": [
    { "name": "Speed", "type": "Float", "default": 0 },
    { "name": "Mode", "type": "Int", "default": 0 },
    { "name": "Armed", "type": "Bool" },
    { "name": "Jump", "type": "Trigger" }
  ],
  "layers": [
    { "name": "Base Layer", "defaultState": "Idle",
      "states": [
        { "name": "Idle", "clip": "Idle" },
        { "name": "Run", "clip": "Run", "speed": 2 },
        { "name": "Jump", "clip": "Once" },
        { "name": "Land", "clip": "Once" },
        { "name": "Aim" },
        { "name": "Fire", "clip": "Missing" }
      ],
      "transitions": [
        { "from": "Idle", "to": "Run", "conditions": [ { "parameter": "Speed", "mode": "Greater", "threshold": 0.5 } ] },
        { "from": "Run", "to": "Idle", "duration": 0.5, "conditions": [ { "parameter": "Speed", "mode": "Less", "threshold": 0.5 } ] },
        { "any": true, "to": "Jump", "conditions": [ { "parameter": "Jump", "mode": "Trigger" } ] },
        { "from": "Jump", "to": "Land", "exitTime": 1, "offset": 0.25 },
        { "from": "Idle", "to": "Aim", "conditions": [ { "parameter": "Armed", "mode": "True" } ] },
        { "from": "Aim", "to": "Idle", "conditions": [ { "parameter": "Armed", "mode": "False" } ] },
        { "from": "Idle", "to": "Fire", "conditions": [ { "parameter": "Mode", "mode": "Equals", "threshold": 3 } ] },
        { "from": "Fire", "to": "Idle", "conditions": [ { "parameter": "Mode", "mode": "NotEqual", "threshold": 3 } ] },
        { "from": "Idle", "to": "Land", "conditions": [ { "parameter": "Mode", "mode": "Greater", "threshold": 10 } ] },
        { "from": "Land", "to": "Idle", "conditions": [ { "parameter": "Mode", "mode": "Less", "threshold": -10 } ] }
      ] },
    { "name": "Upper", "states": [ { "name": "Wave", "clip": "Idle" } ] }
  ]
})";

// Fixture that sets up one game object with CONTROLLER and three clips for each test. It bears the
// same name as the component and hides it from here on, which is why the code below writes
// Platform::Animator in full. The fixture owns the controller and the clips; the animator pointer
// is only borrowed from the game object.
class Animator : public TestSupport::EngineTest {
protected:
    std::unique_ptr<AnimatorController> controller;
    std::vector<std::unique_ptr<AnimationClip>> clips;
    Platform::Animator* animator = nullptr;

    void SetUp() override
    {
        std::string error;
        controller = AnimatorController::Parse("Hero", CONTROLLER, &error);
        ASSERT_TRUE(controller) << error;
        // The lengths make the sums easy: Idle takes 1 s per pass, Run 2 s at speed 2 and so also
        // 1 s, and Once 0.5 s without looping.
        clips.push_back(std::make_unique<AnimationClip>("Idle", 1.0f, true));
        clips.push_back(std::make_unique<AnimationClip>("Run", 2.0f, true));
        clips.push_back(std::make_unique<AnimationClip>("Once", 0.5f, false));
        // Cleared before SetController and not after it, because the warning about the clip
        // "Missing" is raised there and a test looks for it.
        Console::ClearRecent();
        animator = GameObject::Create("Hero")->AddComponent<Platform::Animator>();
        animator->SetController(*controller, { clips[0].get(), clips[1].get(), clips[2].get() });
    }

    // Turns the hash of the current state back into its name by hashing each state name of the
    // layer, which gives readable failures. The layer must exist in the controller, since it is
    // used directly as an index; "?" means that no state matched.
    std::string Current(int layer = 0) const
    {
        const AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(layer);
        for (const auto& s : controller->Layers()[layer].states)
            if (info.shortNameHash == Platform::Animator::StringToHash(s.name))
                return s.name;
        return "?";
    }
    // Looks for the text anywhere in a warning still held by the console, so it also finds
    // warnings from before the call under test unless ClearRecent ran in between. Messages of
    // other types do not count.
    static bool Warned(const std::string& text)
    {
        for (const auto& m : Console::Recent())
            if (m.type == LogType::Warning && m.message.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(Animator, SnapshotsCarryBothHashesLengthAndLoop)
{
    // This warning comes from SetController in SetUp, not from anything in this test.
    EXPECT_TRUE(Warned("names the clip \"Missing\", which was not given"));
    EXPECT_EQ(animator->GetLayerCount(), 2);
    const AnimatorStateInfo idle = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(idle.fullPathHash, Platform::Animator::StringToHash("Base Layer.Idle"));
    EXPECT_EQ(idle.shortNameHash, Platform::Animator::StringToHash("Idle"));
    EXPECT_TRUE(idle.loop);
    EXPECT_FLOAT_EQ(idle.length, 1.0f);
    EXPECT_TRUE(idle.IsName("Idle"));
    EXPECT_TRUE(idle.IsName("Base Layer.Idle"));
    EXPECT_FALSE(idle.IsName("Run"));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(1).fullPathHash, Platform::Animator::StringToHash("Upper.Wave"));
    // The controller has layers 0 and 1 only. A layer out of range gives a snapshot with hash 0,
    // as does the next state below when no transition runs.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(2).fullPathHash, 0);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).fullPathHash, 0);

    // Play takes effect at once: the snapshot on the next line already shows Run although no frame
    // has passed.
    animator->Play("Run");
    const AnimatorStateInfo run = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_FLOAT_EQ(run.length, 1.0f); // a 2 s clip at speed 2
}

TEST_F(Animator, AdvancesInScaledTimeAfterRoutinesAndBeforeLateHooks)
{
    // Both hooks append to the same vector, so after one frame seen[0] is the value in the update
    // and seen[1] the value in the late update.
    struct Probe : Component {
        Platform::Animator* animator = nullptr;
        std::vector<float>* seen = nullptr;
        void OnUpdate() override { seen->push_back(animator->GetCurrentAnimatorStateInfo(0).normalizedTime); }
        void OnLateUpdate() override { seen->push_back(animator->GetCurrentAnimatorStateInfo(0).normalizedTime); }
    };
    std::vector<float> seen;
    auto* probe = animator->GetGameObject().AddComponent<Probe>();
    probe->animator = animator;
    probe->seen = &seen;
    std::vector<float> inRoutine;
    // The pointers are passed as arguments and not captured: a coroutine keeps copies of its
    // parameters, while captures would live in the lambda object, which is gone after this
    // statement.
    probe->StartRoutine([](Platform::Animator* a, std::vector<float>* out) -> Routine {
        for (;;) {
            co_await Wait::NextFrame();
            out->push_back(a->GetCurrentAnimatorStateInfo(0).normalizedTime);
        }
    }(animator, &inRoutine));
    Frame(0.25); // the probe starts in this frame's start phase
    // Drops the values of the starting frame, so that the next frame leaves exactly two hook
    // values and one from the routine. Idle stands at 0.25 by now.
    seen.clear();
    inRoutine.clear();
    Frame(0.25);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(inRoutine.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0], 0.25f);       // update: before this frame's step
    EXPECT_FLOAT_EQ(inRoutine[0], 0.25f);  // routines: still before it
    EXPECT_FLOAT_EQ(seen[1], 0.5f);        // late update: after it
    Time::SetTimeScale(0.5f);
    // Half a second at time scale 0.5 moves the 1 s clip by 0.25, from 0.5 to 0.75.
    Frame(0.5);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f);
    // A disabled animator keeps its state and time; the next frame must leave 0.75 as it is.
    animator->SetEnabled(false);
    Frame(0.5);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f);
}

TEST_F(Animator, TransitionForEachConditionKind)
{
    struct Case {
        const char* name;
        std::function<void(Platform::Animator&)> set;
        const char* target;
        std::function<void(Platform::Animator&)> undo;
    };
    // Each set opens a transition out of Idle and each undo opens the one back, so the undo steps
    // also cover Less, False and NotEqual. The last undo needs -11 and not 0, because Land goes
    // back only when Mode is below -10.
    const Case cases[] = {
        { "float greater", [](auto& a) { a.SetFloat("Speed", 0.75f); }, "Run", [](auto& a) { a.SetFloat("Speed", 0.25f); } },
        { "bool true", [](auto& a) { a.SetBool("Armed", true); }, "Aim", [](auto& a) { a.SetBool("Armed", false); } },
        { "int equal", [](auto& a) { a.SetInteger("Mode", 3); }, "Fire", [](auto& a) { a.SetInteger("Mode", 0); } },
        { "int greater", [](auto& a) { a.SetInteger("Mode", 11); }, "Land", [](auto& a) { a.SetInteger("Mode", -11); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the layer in a known state; the frame after it proves that no condition left from
        // the previous case still moves it.
        animator->Play("Idle");
        Frame(0.125);
        ASSERT_EQ(Current(), "Idle");
        c.set(*animator);
        Frame(0.125);
        EXPECT_EQ(Current(), c.target);
        c.undo(*animator);
        // Eight frames make 1 s, enough for the 0.5 s blend with room to spare; the other ways
        // back switch at once.
        Frames(8, 0.125); // Run -> Idle takes a 0.5 s transition
        EXPECT_EQ(Current(), "Idle");
        // Clears the -11 left by the last case, so that Mode is neutral again.
        animator->SetInteger("Mode", 0);
    }
    // Float equal to the threshold is not greater.
    animator->SetFloat("Speed", 0.5f);
    Frame(0.125);
    EXPECT_EQ(Current(), "Idle");
}

TEST_F(Animator, TriggerIsConsumedOnceAndExitTimeWaits)
{
    // Setting the trigger only records it; the state changes in the next frame, which also resets
    // the parameter's boolValue.
    animator->SetTrigger("Jump");
    Frame(0.125);
    EXPECT_EQ(Current(), "Jump");
    EXPECT_FALSE(animator->FindParameter("Jump")->boolValue);
    // The any-state transition does not restart Jump, and the consumed trigger is gone.
    Frame(0.125);
    EXPECT_EQ(Current(), "Jump");
    // Jump began at 0 in the frame that switched to it, without taking over that frame's time. One
    // further frame of 0.125 s over a 0.5 s clip gives 0.25.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
    // Jump -> Land waits for exit time 1 (a 0.5 s clip), then starts Land at its offset 0.25.
    Frames(2, 0.125);
    EXPECT_EQ(Current(), "Jump");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f);
    // This step brings Jump from 0.75 to 1, its exit time, and the switch follows in the same
    // frame. Land then stands exactly at its offset.
    Frame(0.125);
    EXPECT_EQ(Current(), "Land");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
}

TEST_F(Animator, NonLoopingStateHoldsAndKeepsCounting)
{
    animator->Play("Land");
    // Land has one way out, on Mode below -10, and Mode is 0, so it stays through all six frames.
    Frames(6, 0.125); // 0.75 s of a 0.5 s clip
    const AnimatorStateInfo held = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_FALSE(held.loop);
    // The time of a clip that does not loop is not clamped at 1: 0.75 s over 0.5 s gives 1.5. Exit
    // times above 1 could not be reached otherwise.
    EXPECT_FLOAT_EQ(held.normalizedTime, 1.5f);
    // A state without a clip plays as a one-second, non-looping clip.
    animator->SetBool("Armed", true); // Aim -> Idle waits for Armed false
    animator->Play("Aim");
    Frames(3, 0.5);
    const AnimatorStateInfo aim = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_FALSE(aim.loop);
    EXPECT_FLOAT_EQ(aim.length, 1.0f);
    EXPECT_FLOAT_EQ(aim.normalizedTime, 1.5f);
}

TEST_F(Animator, TransitionRunsUninterruptedAndReportsItsTarget)
{
    animator->Play("Run");
    // 0.25 is below the threshold of 0.5, which opens the way from Run to Idle.
    animator->SetFloat("Speed", 0.25f);
    Frame(0.125); // Run -> Idle starts (0.5 s)
    ASSERT_TRUE(animator->IsInTransition(0));
    EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).shortNameHash, Platform::Animator::StringToHash("Idle"));
    animator->SetTrigger("Jump"); // an any-state transition may not interrupt it
    Frame(0.25);
    EXPECT_TRUE(animator->IsInTransition(0));
    const AnimatorTransitionInfo info = animator->GetAnimatorTransitionInfo(0);
    // The frame that started the transition adds nothing to it, so only the last 0.25 s counts:
    // 0.25 of 0.5 s is half way.
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.5f);
    EXPECT_FLOAT_EQ(info.duration, 0.5f);
    EXPECT_FALSE(info.fromCode);
    // While a transition runs the source remains the current state and the target is reported as
    // the next one, already advancing: 0.25 s of the 1 s Idle clip.
    EXPECT_EQ(Current(), "Run");
    EXPECT_FLOAT_EQ(animator->GetNextAnimatorStateInfo(0).normalizedTime, 0.25f);
    Frame(0.25); // the transition completes, then the waiting trigger starts Jump
    EXPECT_FALSE(animator->IsInTransition(0));
    // The trigger set earlier was neither lost nor used up while it was blocked. Any to Jump has
    // no duration, so no transition is running after the switch.
    EXPECT_EQ(Current(), "Jump");
}

TEST_F(Animator, CrossFadeAndPlayFromCode)
{
    // The arguments after the name are the duration, the layer, where -1 leaves the choice to the
    // lookup, and the start time within Land. As with Play, the result shows before a frame has
    // run.
    animator->CrossFade("Land", 0.25f, -1, 0.5f);
    ASSERT_TRUE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->GetAnimatorTransitionInfo(0).fromCode);
    EXPECT_FLOAT_EQ(animator->GetNextAnimatorStateInfo(0).normalizedTime, 0.5f);
    Frame(0.125);
    EXPECT_EQ(Current(), "Idle");
    Frame(0.125);
    EXPECT_EQ(Current(), "Land");
    // Land advanced during the whole fade: it started at 0.5 and 0.25 s of its 0.5 s clip adds
    // another 0.5.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);
    // A hash of the full path works as well as a name. With layer -1 the state is found in the
    // second layer, and the first one is not touched.
    animator->Play(Platform::Animator::StringToHash("Upper.Wave"), -1, 0.5f);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.5f);
    // An unknown state gives a warning and nothing else; the layer stays in Land.
    animator->Play("Nowhere");
    EXPECT_TRUE(Warned("Animator.Play() - no state \"Nowhere\""));
    EXPECT_EQ(Current(), "Land");
}

TEST_F(Animator, TwoLayersAdvanceIndependently)
{
    animator->Play("Wave", 1, 0.5f);
    animator->SetFloat("Speed", 1);
    // Layer 0 switches to Run in this frame and starts it at 0, while Wave on layer 1 simply moves
    // on from 0.5 to 0.75.
    Frame(0.25);
    EXPECT_EQ(Current(0), "Run");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.75f);
    Frame(0.5);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f); // Run: 1 s per pass
    // Wave plays the looping Idle clip, yet its normalized time goes on past 1 and does not wrap
    // to 0.25: whole passes are kept in the count.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 1.25f);
    EXPECT_EQ(animator->GetLayerName(1), "Upper");
    EXPECT_EQ(animator->GetLayerIndex("Upper"), 1);
}

TEST_F(Animator, ParametersByNameAndHashWarnOnUnknownOrWrongType)
{
    const int32_t speed = Platform::Animator::StringToHash("Speed");
    // Names and hashes reach the same parameter, so a value set by hash is read back by name here,
    // and the other way round for Mode.
    animator->SetFloat(speed, 2.5f);
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 2.5f);
    animator->SetInteger("Mode", 7);
    EXPECT_EQ(animator->GetInteger(Platform::Animator::StringToHash("Mode")), 7);

    Console::ClearRecent();
    // Mode is an Int. The call must warn and change nothing, which the check for the 7 set above
    // confirms.
    animator->SetFloat("Mode", 1);
    EXPECT_TRUE(Warned("Animator.SetFloat() - parameter \"Mode\" is a Int, not a Float."));
    EXPECT_EQ(animator->GetInteger("Mode"), 7);
    animator->SetBool("Nope", true);
    EXPECT_TRUE(Warned("Animator.SetBool() - parameter \"Nope\" does not exist."));
    // No parameter has this hash, so the getter warns and falls back to false.
    EXPECT_FALSE(animator->GetBool(12345));
    EXPECT_TRUE(Warned("Animator.GetBool() - parameter with hash 12345 does not exist."));
    // The refused SetBool on "Nope" must not have created a parameter; the controller declares
    // four.
    EXPECT_EQ(animator->Parameters().size(), 4u);
}

TEST(AnimatorController, ParseRefusesMalformedDocuments)
{
    std::string error;
    auto ok = AnimatorController::Parse("Hero", CONTROLLER, &error);
    ASSERT_TRUE(ok) << error;
    // Compares the output of two ToJson calls, not the output with CONTROLLER, whose layout and
    // omitted fields need not come back as written.
    auto again = AnimatorController::Parse("Hero", ok->ToJson(), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->ToJson(), ok->ToJson());

    // The expected text tells apart rules that lie close together. "repeated" is asked of states,
    // parameters and layers in turn, and a condition can fail on an unknown parameter, on a mode
    // that its type does not allow, or on a threshold. 2147483648 is one more than the largest
    // 32-bit int.
    const std::pair<const char*, const char*> bad[] = {
        { "{", "not a JSON object" },
        { R"({"layers":[]})", "no layers" },
        { R"({"layers":[{"name":"L","states":[]}]})", "no states" },
        { R"({"layers":[{"name":"L","states":[{"name":"A"},{"name":"A"}]}]})", "repeated" },
        { R"({"layers":[{"name":"L","states":[{"name":"A","speed":0}]}]})", "\"speed\"" },
        { R"({"layers":[{"name":"L","defaultState":"B","states":[{"name":"A"}]}]})", "default state" },
        { R"({"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"from":"A","to":"B"}]}]})", "no such state" },
        { R"({"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"from":"C","to":"A"}]}]})", "no state \"C\"" },
        { R"({"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"any":true,"to":"A","conditions":[{"parameter":"P","mode":"True"}]}]}]})", "unknown parameter" },
        { R"({"parameters":[{"name":"P","type":"Float"}],"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"any":true,"to":"A","conditions":[{"parameter":"P","mode":"Equals","threshold":1}]}]}]})", "does not fit" },
        { R"({"parameters":[{"name":"P","type":"Int"}],"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"any":true,"to":"A","conditions":[{"parameter":"P","mode":"Greater","threshold":1.5}]}]}]})", "whole number" },
        { R"({"parameters":[{"name":"P","type":"Colour"}],"layers":[{"name":"L","states":[{"name":"A"}]}]})", "unknown type" },
        { R"({"parameters":[{"name":"P","type":"Bool"},{"name":"P","type":"Int"}],"layers":[{"name":"L","states":[{"name":"A"}]}]})", "repeated" },
        { R"({"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"from":"A","to":"A","duration":-1}]}]})", "\"duration\"" },
        { R"({"layers":[{"name":"L","states":[{"name":"A"}]},{"name":"L","states":[{"name":"A"}]}]})", "repeated" },
        // Numbers are checked as the floats kept: too small for a float is 0, too large infinite.
        { R"({"layers":[{"name":"L","states":[{"name":"A","speed":1e-60}]}]})", "\"speed\" is out of range" },
        { R"({"layers":[{"name":"L","states":[{"name":"A","speed":1e39}]}]})", "\"speed\" is out of range" },
        { R"({"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"from":"A","to":"A","offset":1e39}]}]})", "\"offset\"" },
        { R"({"parameters":[{"name":"P","type":"Float","default":1e39}],"layers":[{"name":"L","states":[{"name":"A"}]}]})", "\"default\"" },
        { R"({"parameters":[{"name":"P","type":"Float"}],"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"any":true,"to":"A","conditions":[{"parameter":"P","mode":"Less","threshold":-1e39}]}]}]})", "\"threshold\"" },
        { R"({"parameters":[{"name":"P","type":"Int"}],"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"any":true,"to":"A","conditions":[{"parameter":"P","mode":"Equals","threshold":2147483648}]}]}]})", "32-bit whole number" },
    };
    for (const auto& [text, why] : bad) {
        // error is shared by all passes, so it is emptied first; an old message could otherwise
        // match the text expected now.
        error.clear();
        EXPECT_FALSE(AnimatorController::Parse("c", text, &error)) << text;
        EXPECT_THAT(error, HasSubstr(why)) << text;
    }
}

// Int thresholds are compared exactly, also where a float would round them: to a neighbour
// beyond 2^24, and INT32_MAX to 2^31, which no int holds.
TEST_F(Animator, IntThresholdsAreKeptWhole)
{
    struct Case {
        int32_t threshold;
        int32_t near; // a value a float threshold would take for the threshold itself
    };
    // As floats, both numbers of a row become the same value: 16777217 rounds to 16777216, and
    // 2147483646 and 2147483647 both round to 2^31. The smallest int is written as a difference
    // because 2147483648 itself does not fit an int.
    const Case cases[] = {
        { 16777217, 16777216 },
        { -16777217, -16777216 },
        { 2147483647, 2147483646 },
        { -2147483647 - 1, -2147483647 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        // Two states with opposite conditions on the same threshold: A goes to B when N equals it
        // and B goes back when N does not. The current state therefore shows how the comparison
        // came out.
        const std::string text = R"({"parameters":[{"name":"N","type":"Int"}],"layers":[{"name":"L","states":[{"name":"A"},{"name":"B"}],
            "transitions":[{"from":"A","to":"B","conditions":[{"parameter":"N","mode":"Equals","threshold":)"
            + std::to_string(c.threshold) + R"(}]},{"from":"B","to":"A","conditions":[{"parameter":"N","mode":"NotEqual","threshold":)"
            + std::to_string(c.threshold) + "}]}]}]}";
        std::string error;
        auto read = AnimatorController::Parse("Whole", text, &error);
        ASSERT_TRUE(read) << error;
        // Parses the written text again and runs the animator on that copy, so a threshold rounded
        // in ToJson would be caught as well as one rounded in Parse.
        auto again = AnimatorController::Parse("Whole", read->ToJson(), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->ToJson(), read->ToJson());
        EXPECT_EQ(again->Layers()[0].transitions[0].conditions[0].threshold, c.threshold);

        auto* whole = GameObject::Create("Whole")->AddComponent<Platform::Animator>();
        // No clips are needed, since neither state names one.
        whole->SetController(*again, {});
        // Takes a new snapshot at each call, because the state changes between the checks.
        const auto state = [&] { return whole->GetCurrentAnimatorStateInfo(0).shortNameHash; };
        whole->SetInteger("N", c.near);
        Frame(0.1);
        EXPECT_EQ(state(), Platform::Animator::StringToHash("A")) << "a neighbour is not equal";
        whole->SetInteger("N", c.threshold);
        Frame(0.1);
        EXPECT_EQ(state(), Platform::Animator::StringToHash("B"));
        // Compared as floats, this neighbour would still equal the threshold, NotEqual would fail
        // and the layer would stay in B.
        whole->SetInteger("N", c.near);
        Frame(0.1);
        EXPECT_EQ(state(), Platform::Animator::StringToHash("A"));
    }
}

} // namespace
