// The animator event emitter on the real animator, frame by frame on a manual clock, with a
// recording event kind and a recording handler.
#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/diagnostics/Log.h"
#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <limits>
#include <utility>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using nlohmann::json;

namespace {

// Points at the fixture's log from SetUp to TearDown and is null otherwise, in which case Record
// drops the line.
std::vector<std::string>* g_log = nullptr;

// Seconds since the engine started, to three decimals. The default frame of 0.125 s is an exact
// binary fraction, so the stamps in the expected lists carry no rounding drift.
std::string Stamp()
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", Platform::Time::TimeSinceStart());
    return buf;
}

void Record(const std::string& line)
{
    if (g_log)
        g_log->push_back(line);
}

// Records Start ("label@time", with the caller when it is not the emitter's own object), Stop and
// LoadTemplate; a test may hook Start.
class RecordEvent final : public Basalt::AnimatorEvent {
public:
    std::string label;
    // Held by shared pointer because loading can put one of the emitter's variables here, and
    // several events then refer to the same object.
    std::shared_ptr<Basalt::VarFloat> amount = std::make_shared<Basalt::VarFloat>();
    // One hook for all events of this kind, whatever emitter they belong to. It must be cleared
    // between tests, since it usually captures a test's locals or the fixture.
    static inline std::function<void(RecordEvent&)> s_onStart;

    void Start(Platform::GameObject* caller) override
    {
        std::string line = label + "@" + Stamp();
        if (caller && caller->Name() != "Hero")
            line += " on " + caller->Name();
        Record(line);
        // Called after the line is recorded, so whatever the hook causes appears in the log behind
        // the start that caused it.
        if (s_onStart)
            s_onStart(*this);
    }
    void Stop() override { Record("stop " + label); }
    void LoadTemplate() override { Record("load " + label); }
    void Destroy() override { Record("destroy " + label); }
};

class RecordingHandler final : public Basalt::IAnimatorEventHandler {
public:
    // The label of the event to refuse. Empty refuses no labelled event.
    std::string veto;
    std::function<void()> onEnter;
    void OnStateEnter(const std::string& name) override
    {
        Record("enter " + name + "@" + Stamp());
        // The entry is in the log before the hook runs, so a reload made by the hook is logged
        // after it.
        if (onEnter)
            onEnter();
    }
    void OnStateExit(const std::string& name) override { Record("exit " + name + "@" + Stamp()); }
    bool OnEventStart(Basalt::AnimatorEvent& evt) override
    {
        // The cast is unchecked: a test that uses this handler may load no event kind other than
        // RecordEvent. Returning false keeps this one event from starting and leaves the others
        // alone.
        return static_cast<RecordEvent&>(evt).label != veto;
    }
};

// Loop and Other play the same looping clip and Once the one that holds at its end. The state
// paths used for hashing begin with the layer name, as in "Base.Loop". The one transition takes
// 0.5 s and waits for the trigger Go; other changes of state are made by the tests in code.
constexpr const char* CONTROLLER = R"({
  "parameters": [ { "name": "Speed", "type": "Float" }, { "name": "Count", "type": "Int" },
                  { "name": "Flag", "type": "Bool" }, { "name": "Go", "type": "Trigger" } ],
  "layers": [
    { "name": "Base", "defaultState": "Loop",
      "states": [ { "name": "Loop", "clip": "Loop" }, { "name": "Once", "clip": "Once" },
                  { "name": "Other", "clip": "Loop" } ],
      "transitions": [ { "from": "Loop", "to": "Other", "duration": 0.5,
                         "conditions": [ { "parameter": "Go", "mode": "Trigger" } ] } ] }
  ]
})";

constexpr const char* TWO_LAYERS = R"({
  "layers": [ { "name": "Base", "states": [ { "name": "Loop", "clip": "Loop" } ] },
              { "name": "Top", "states": [ { "name": "Wave", "clip": "Loop" } ] } ]
})";

// Filled by position in the tests, so the order of the fields matters: { "crit", 0.6f, true } is a
// critical event, { "stoppable", 0.9f, false, true } one that the animator stops.
struct Ev {
    std::string label;
    float time = 0;
    bool critical = false;
    bool stop = false;
    // Further keys for the event, such as a condition, an owner or a value for "amount".
    json extra = json::object();
};

json EventJson(const Ev& e)
{
    // Starts from the extra keys and then sets the common ones, so extra cannot replace the label,
    // the time or the two flags.
    json j = e.extra;
    j["$type"] = "Tests.RecordEvent";
    j["label"] = e.label;
    j["normalizedTime"] = e.time;
    j["critical"] = e.critical;
    j["stopByAnimator"] = e.stop;
    return j;
}

json StateJson(const std::string& path, int variant, const std::vector<Ev>& events)
{
    json list = json::array();
    for (const Ev& e : events)
        list.push_back(EventJson(e));
    // "Base.Loop" gives the name "Loop". For a path without a dot, npos + 1 wraps to 0 and the
    // whole path is the name.
    const std::string name = path.substr(path.find('.') + 1);
    // The key is made from the full path and the variant, while the name is the short one. The
    // layer is written as 0 even for paths such as "Top.Wave"; the tests with several layers rely
    // on the hash to tell the states apart.
    return { { "name", name }, { "index", variant }, { "layer", 0 },
             { "stateNameHash", Basalt::StateKey(Platform::Animator::StringToHash(path), variant) },
             { "events", list } };
}

std::string States(std::vector<json> states)
{
    return json { { "states", states } }.dump();
}

// Gives each test a fresh engine with one character, Hero, that has an animator and an emitter. A
// test describes its states with StateJson, hands them over with Load, moves time with Frame or
// Frames and compares the log. The clips, the controller and the assets are members, and TearDown
// ends the engine before any of them goes.
class AnimatorEventEmitter : public ::testing::Test {
public:
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    std::unique_ptr<Platform::AnimatorController> controller;
    // One second long, so normalized time and seconds are the same number in the expected stamps
    // at normal speed.
    Platform::AnimationClip loopClip { "Loop", 1.0f, true };
    Platform::AnimationClip onceClip { "Once", 1.0f, false };
    std::unique_ptr<Basalt::AnimatorEventAsset> asset = std::make_unique<Basalt::AnimatorEventAsset>("HeroEvents");
    std::unique_ptr<Basalt::AnimatorEventAsset> extension = std::make_unique<Basalt::AnimatorEventAsset>("Extra");
    // These three are plain pointers that the fixture never deletes. SetUp fills them anew after
    // each new engine, and they must not be used once the engine or the object is gone.
    Platform::GameObject* hero = nullptr;
    Platform::Animator* animator = nullptr;
    Basalt::AnimatorEventEmitter* emitter = nullptr;
    RecordingHandler handler;
    std::vector<std::string> log;

    void SetUp() override
    {
        // The path has to be set, and log.config written below it, before Log::Load reads the
        // settings. Console printing for AnimatorEvent is what lets ConsoleTexts see the emitter's
        // messages.
        Platform::Application::SetPersistentDataPath(dir / "persistent");
        dir.Write("persistent/log.config", "[AnimatorEvent]\nConsolePrinting = on\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        Platform::Console::ClearRecent();
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        Basalt::RegisterAnimationTypes();
        // Makes "$type": "Tests.RecordEvent" loadable as an animator event, with label and amount
        // read from the JSON. The base type's own fields, such as normalizedTime, need no mention
        // here.
        Platform::TypeRegistry::Register<RecordEvent, Basalt::AnimatorEvent>("Tests.RecordEvent")
            .Field("label", &RecordEvent::label)
            .Field("amount", &RecordEvent::amount);
        controller = Platform::AnimatorController::Parse("Hero", CONTROLLER);
        // A fatal failure ends SetUp here, before the pointers below are filled.
        ASSERT_TRUE(controller);
        g_log = &log;
        RecordEvent::s_onStart = nullptr;
        hero = MakeCharacter("Hero");
        animator = hero->GetComponent<Platform::Animator>();
        emitter = hero->GetComponent<Basalt::AnimatorEventEmitter>();
        // An empty but valid list. A test that needs variables replaces this text before it calls
        // Load.
        asset->variableJson = R"({"variables":[]})";
    }
    void TearDown() override
    {
        // Dropped before the engine goes, because the hook may refer to locals of a test body that
        // has already returned.
        RecordEvent::s_onStart = nullptr;
        // Goes before g_log is cleared, so events destroyed with the engine are still written to a
        // log that exists.
        engine.reset();
        g_log = nullptr;
        Basalt::Log::ResetFilesForTests();
        Platform::Application::SetPersistentDataPath("");
    }

    // Each character gets the same controller and clips, so several of them play in step. A second
    // character has no data source and fires nothing of its own unless a test gives it one.
    Platform::GameObject* MakeCharacter(const std::string& name)
    {
        auto* go = Platform::GameObject::Create(name);
        go->AddComponent<Platform::Animator>()->SetController(*controller, { &loopClip, &onceClip });
        go->AddComponent<Basalt::AnimatorEventEmitter>();
        return go;
    }
    void Load(std::vector<json> states)
    {
        asset->stateJson = States(std::move(states));
        emitter->dataSource = asset.get();
        // LoadData preloads the templates, which records "load" lines; the log is cleared after it
        // so that a test sees just what its frames produce. When this assertion fails it leaves
        // Load but not the test that called it.
        ASSERT_TRUE(emitter->LoadData(true));
        log.clear();
    }
    void Frame(double dt = 0.125)
    {
        // The clock moves before the step, so the first frame of a test already stands at 0.125
        // and not at 0.
        clock.Advance(dt);
        engine->Step();
    }
    void Frames(int n, double dt = 0.125)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
    static std::vector<std::string> ConsoleTexts()
    {
        std::vector<std::string> texts;
        for (const auto& m : Platform::Console::Recent())
            texts.push_back(m.message);
        return texts;
    }
};

TEST_F(AnimatorEventEmitter, LoopingStateFiresAtZeroAndAtOneOnEveryLoop)
{
    Load({ StateJson("Base.Loop", 0, { { "zero", 0.0f }, { "one", 1.0f } }) });
    // Three seconds, so three loops. In the frame at 1.000 the finished loop is closed with its
    // end included, which fires "one". The new loop has covered no time yet, so "zero" waits for
    // the frame at 1.125.
    Frames(24);
    EXPECT_THAT(log, ElementsAre("zero@0.125", "one@1.000", "zero@1.125", "one@2.000", "zero@2.125", "one@3.000"));
}

TEST_F(AnimatorEventEmitter, SeveralLoopsInOneFrameFireEachEventOnce)
{
    Load({ StateJson("Base.Loop", 0, { { "a", 0.25f }, { "b", 0.75f } }) });
    Frame();          // 0.125
    Frame(2.5);       // 2.625: two loops at once
    Frame(1.0);       // 3.625: one loop, the two windows
    Frame(0.25);      // 3.875: b again, in the frame after it is reached (windows end before their end)
    // The jump to 2.625 passes both events more than once and still fires each a single time. At
    // 3.625 the rest of the old loop, from 0.625 to 1, comes before the start of the new one, from
    // 0 to 0.625, which puts b ahead of a.
    EXPECT_THAT(log, ElementsAre("a@2.625", "b@2.625", "b@3.625", "a@3.625", "b@3.875"));
}

TEST_F(AnimatorEventEmitter, HeldNonLoopingStateFiresOnceAndLateEventsAreDelayed)
{
    // Play comes before Load and the first frame, so Loop is never seen by the emitter.
    animator->Play("Once");
    Load({ StateJson("Base.Once", 0, { { "mid", 0.5f }, { "end", 1.0f }, { "late", 1.5f } }) });
    // Five seconds, far longer than the clip, to show that a state held at its end does not fire
    // its events again.
    Frames(40);
    // "late" is scheduled 0.5 × 1 s after the pass ends; the scheduling frame counts down too.
    EXPECT_THAT(log, ElementsAre("mid@0.625", "end@1.000", "late@1.375"));
    EXPECT_TRUE(emitter->DelayList().empty());
}

TEST_F(AnimatorEventEmitter, LeavingAStateEarly)
{
    // In this test "plain" and "loopCrit" must not appear in the log: the first is not critical,
    // and the second belongs to a looping state, for which leaving early runs no remainder.
    animator->Play("Once");
    Load({ StateJson("Base.Once", 0,
                     { { "early", 0.2f }, { "crit", 0.6f, true }, { "plain", 0.8f }, { "stoppable", 0.9f, false, true },
                       { "critLate", 1.5f, true } }),
           StateJson("Base.Loop", 0, { { "loopCrit", 0.8f, true }, { "loopStop", 0.9f, false, true } }),
           StateJson("Base.Other", 0, { { "other", 0.0f } }) });
    Frames(3, 0.125); // Once at 0.375
    animator->Play("Loop");
    Frame(); // leaves Once early: its critical remainder at once, critLate delayed, stoppable stopped
    Frames(3);
    animator->Play("Other");
    Frame(); // leaves the looping state early: no remainder, its stoppable event stopped
    Frames(3);
    // At 0.500 Once has been left at 0.375. "crit" at 0.6 is still ahead and fires at once, and
    // "stoppable" is stopped although it never started. "critLate" lies 0.5 s beyond the end;
    // counted down by 0.125 from the frame at 0.500 on, it is due at 0.875.
    EXPECT_THAT(log, ElementsAre("early@0.250", "crit@0.500", "stop stoppable", "critLate@0.875", "stop loopStop",
                                 "other@1.000"));
}

TEST_F(AnimatorEventEmitter, TransitionTargetFiresDuringTheTransitionAndNotAgain)
{
    emitter->set_handler(&handler);
    Load({ StateJson("Base.Loop", 0, { { "loop", 0.5f } }), StateJson("Base.Other", 0, { { "b", 0.1f }, { "b2", 0.4f } }) });
    Frame(); // 0.125: enters Loop
    // The trigger is read by the animator in the next step, so the transition starts in the frame
    // at 0.25.
    animator->SetTrigger("Go");
    Frame(); // 0.25: the 0.5 s transition starts; Other is followed from 0
    Frames(9);
    // b and b2 fire while the transition runs (b2 in the frame it completes, from the followed
    // time), not again when Other becomes current; b next fires on Other's next loop.
    EXPECT_THAT(log, ElementsAre("enter Loop@0.125", "exit Loop@0.250", "enter Other@0.250", "b@0.375", "loop@0.625",
                                 "b2@0.750", "b@1.375"));
}

TEST_F(AnimatorEventEmitter, VariantScheduledByTheClockOnlyWithAHandler)
{
    Load({ StateJson("Base.Other", 0, { { "plain", 0.3f } }), StateJson("Base.Other", 2, { { "v", 0.5f } }),
           StateJson("Base.Loop", 0, { { "loop", 0.5f } }), StateJson("Base.Loop", 1, { { "loopVariant", 0.5f } }) });
    emitter->SetStateIndex("Other", 2);
    emitter->SetStateIndex("Loop", 1); // Loop plays on layer 0: ignored
    Frames(2); // Loop 0.25
    animator->Play("Other");
    // One second in Other, long enough for both 0.3 and 0.5. Neither "plain" nor "v" is logged, as
    // the chosen variant takes the place of the plain list.
    Frames(8); // no handler: the variant fires nothing
    emitter->set_handler(&handler);
    // Loop starts at 0.25 of its clip, so it stands at 0.375 in the frame at 1.375 and its event
    // at 0.5 fires at 1.625.
    animator->Play("Loop", 0, 0.25f);
    Frames(3); // Loop keeps its plain events
    animator->Play("Other");
    Frames(8); // v: (0.5 - 0.125) x 1 s after entry, the entry frame counting down too
    // The handler is told of the exit from Other although it was set after that state had been
    // entered. Entering Other at 1.750 leaves a delay of 0.375 s, of which that frame takes 0.125,
    // so "v" comes two frames later at 2.000.
    EXPECT_THAT(log, ElementsAre("exit Other@1.375", "enter Loop@1.375", "loop@1.625", "exit Loop@1.750",
                                 "enter Other@1.750", "v@2.000"));
}

TEST_F(AnimatorEventEmitter, FloatGreaterThanBlocksAtTheValueAndTheHandlerVetoesOneEvent)
{
    // Parameter type 1 is Float and mode 2 is GreaterThan, so the event asks for Speed > 0.5.
    json blocked = { { "condition", { { "conditions", { { { "conditionParam", "Speed" }, { "conditionParamType", 1 },
                                                          { "conditionMode", 2 }, { "floatValue", 0.5 } } } } } } };
    Load({ StateJson("Base.Loop", 0, { { "fast", 0.5f, false, false, blocked }, { "vetoed", 0.5f }, { "kept", 0.5f } }) });
    emitter->set_handler(&handler);
    handler.veto = "vetoed";
    animator->SetFloat("Speed", 0.5f);
    Frames(8);
    animator->SetFloat("Speed", 0.6f);
    Frames(8);
    // In the first loop Speed equals 0.5 and the strict comparison fails. In the second it is 0.6
    // and "fast" fires. The three events share one time and start in the order of the list;
    // refusing the middle one does not keep "kept" from starting.
    EXPECT_THAT(log, ElementsAre("enter Loop@0.125", "kept@0.625", "fast@1.625", "kept@1.625"));
}

TEST_F(AnimatorEventEmitter, EnterAndExitSequence)
{
    // One frame of a running sequence. A step goes on from the state the step before left behind,
    // so the steps cannot be reordered or run alone, and each adds 0.125 to the stamps.
    struct Step {
        const char* what;
        std::function<void(AnimatorEventEmitter&)> act;
        std::vector<std::string> expected;
    };
    emitter->set_handler(&handler);
    // The plain states have no events, so the log holds the reports of the handler and the one
    // variant event.
    Load({ StateJson("Base.Loop", 0, {}), StateJson("Base.Other", 0, {}), StateJson("Base.Once", 0, {}),
           StateJson("Base.Once", 1, { { "variant", 0.0f } }) });
    const Step steps[] = {
        { "first frame", [](auto&) {}, { "enter Loop@0.125" } },
        { "same state", [](auto&) {}, {} },
        { "switch by code", [](auto& t) { t.animator->Play("Once"); }, { "exit Loop@0.375", "enter Once@0.375" } },
        { "transition by code",
          [](auto& t) { t.animator->CrossFade("Other", 0.25f); },
          { "exit Once@0.500", "enter Other@0.500" } },
        { "transition completes", [](auto&) {}, {} },
        { "variant state",
          [](auto& t) {
              t.emitter->SetStateIndex("Once", 1);
              t.animator->Play("Once");
          },
          { "exit Other@0.750", "enter Once@0.750", "variant@0.750" } },
        // The delayed event left the empty text as the held name; the critical remainder of the
        // unfinished Once names it again before the exit is reported.
        { "after a delayed event", [](auto& t) { t.animator->Play("Loop"); }, { "exit Once@0.875", "enter Loop@0.875" } },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The lambdas in the table capture nothing and reach the emitter and the animator through
        // the fixture passed here.
        s.act(*this);
        Frame();
        EXPECT_THAT(log, ElementsAreArray(s.expected));
        log.clear();
    }
}

TEST_F(AnimatorEventEmitter, SpecifySceneObjectAsksEachObjectsOwnEmitter)
{
    Platform::GameObject* friendly = MakeCharacter("Friend");
    Platform::GameObject* guarded = MakeCharacter("Guarded");
    Platform::GameObject* plain = Platform::GameObject::Create("Plain");
    RecordingHandler guard;
    guard.veto = "hit";
    guarded->GetComponent<Basalt::AnimatorEventEmitter>()->set_handler(&guard);
    // Owner option 1 directs the event at a list of scene objects instead of the emitter's own
    // object. The list is empty in the JSON, since live objects can only be added after loading.
    Load({ StateJson("Base.Loop", 0, { { "hit", 0.5f, false, false, { { "owner", { { "ownerOption", 1 }, { "sceneObject", { { "$type", "VarSceneObjects" }, { "name", "" }, { "value", json::array() } } } } } } } }) });
    RecordEvent& evt = static_cast<RecordEvent&>(*(*emitter->states()[0]->events)[0]);
    ASSERT_TRUE(evt.owner.sceneObject);
    // The null entry is passed over. The cast gives all elements of the braced list one type,
    // which the loop needs.
    for (Platform::GameObject* go : { friendly, static_cast<Platform::GameObject*>(nullptr), guarded, plain })
        evt.owner.sceneObject->Add(go);
    Frames(5);
    // The event starts once for each object that lets it. Friend has an emitter without a handler
    // and Plain has no emitter, so both accept; Guarded's own handler refuses. Hero's emitter has
    // no handler and has no say here.
    EXPECT_THAT(log, ElementsAre("hit@0.625 on Friend", "hit@0.625 on Plain"));
}

TEST_F(AnimatorEventEmitter, ConditionTable)
{
    struct Case {
        int type;
        // For Int the rows show 0 equal, 1 not equal, 2 greater, 3 less, 4 greater or equal, 5
        // less or equal. With Count = 3, mode 4 holds against 3 and fails against 4.
        int mode;
        double floatValue;
        int intValue;
        bool boolValue;
        bool holds;
    };
    // Test reads the parameters straight from the animator, so no frame has to run after they are
    // set.
    animator->SetFloat("Speed", 2);
    animator->SetInteger("Count", 3);
    animator->SetBool("Flag", true);
    const Case cases[] = {
        // Int against Count = 3
        { 0, 0, 0, 3, false, true }, { 0, 0, 0, 4, false, false }, { 0, 1, 0, 3, false, false }, { 0, 1, 0, 4, false, true },
        { 0, 2, 0, 2, false, true }, { 0, 2, 0, 3, false, false }, { 0, 3, 0, 4, false, true }, { 0, 3, 0, 3, false, false },
        { 0, 4, 0, 3, false, true }, { 0, 4, 0, 4, false, false }, { 0, 5, 0, 3, false, true }, { 0, 5, 0, 2, false, false },
        { 0, 9, 0, 99, false, true }, // an unknown mode passes
        // Float against Speed = 2: only GreaterThan and LessThan are tested
        { 1, 2, 1.5, 0, false, true }, { 1, 2, 2, 0, false, false }, { 1, 3, 2.5, 0, false, true }, { 1, 3, 2, 0, false, false },
        { 1, 0, 7, 0, false, true }, { 1, 4, 7, 0, false, true },
        // Bool against Flag = true, any mode
        { 2, 0, 0, 0, true, true }, { 2, 0, 0, 0, false, false }, { 2, 3, 0, 0, false, false },
        // another type value is skipped
        { 7, 0, 0, 0, false, true },
    };
    const char* names[] = { "Count", "Speed", "Flag" };
    for (const Case& c : cases) {
        Basalt::EventCondition condition;
        // The type picks the parameter's name. Type 7 lies outside the array and takes "Count"
        // instead, so the index stays in range.
        condition.conditions.push_back({ c.type >= 0 && c.type <= 2 ? names[c.type] : "Count",
                                         static_cast<Basalt::EventConditionParamTypes>(c.type),
                                         static_cast<Basalt::EventConditionModes>(c.mode), static_cast<float>(c.floatValue),
                                         c.intValue, c.boolValue });
        EXPECT_EQ(condition.Test(animator), c.holds) << "type " << c.type << " mode " << c.mode;
        // A failing entry ends the test; an entry without a name is skipped.
        condition.conditions.insert(condition.conditions.begin(), { "", Basalt::EventConditionParamTypes::Int,
                                                                    Basalt::EventConditionModes::Equal, 0, 12345, false });
        // The entry put in front compares with 12345 and would fail if it were tested, so an
        // unchanged result shows that an entry without a name does not count.
        EXPECT_EQ(condition.Test(animator), c.holds);
    }
    // No entries means nothing to fail, so the event may fire.
    EXPECT_TRUE(Basalt::EventCondition {}.Test(animator));
}

TEST_F(AnimatorEventEmitter, DuplicateKeysKeepTheFirstWithTheExactMessage)
{
    Load({ StateJson("Base.Loop", 0, { { "first", 0.5f } }), StateJson("Base.Loop", 0, { { "second", 0.5f } }) });
    // The text before the dash is the name of the object that owns the emitter. The load itself
    // still succeeds, which Load asserts.
    EXPECT_THAT(ConsoleTexts(), testing::Contains(HasSubstr("Hero - Loop(0) and Loop(0) has same hash!")));
    Frames(5);
    EXPECT_THAT(log, ElementsAre("first@0.625"));
}

TEST_F(AnimatorEventEmitter, UnparsableDataLeavesTheEmitterEmpty)
{
    // Good data first, so that the failed loads below have states to remove.
    Load({ StateJson("Base.Loop", 0, { { "a", 0.5f } }) });
    // Besides broken JSON the texts cover an unregistered kind, a registered type that is not an
    // event, fields of the wrong type and a missing "states" list. Each must fail the whole load,
    // not just the entry concerned.
    const std::string unparsable[] = {
        "not json",
        R"({"states":[{"name":"Loop","events":[{"$type":"Tests.Unregistered","normalizedTime":0.5}]}]})",
        R"({"states":[{"name":"Loop","events":[{"$type":"Basalt.AnimatorEventEmitter"}]}]})",
        R"({"states":[{"name":"Loop","events":[{"$type":"Tests.RecordEvent","normalizedTime":"soon"}]}]})",
        R"({"states":[{"name":"Loop","index":"x"}]})",
        R"({"nostates":[]})",
        // Beyond a float's range: an infinity, which would be saved as null.
        R"({"states":[{"name":"Loop","events":[{"$type":"Tests.RecordEvent","normalizedTime":1e39}]}]})",
        R"({"states":[{"name":"Loop","events":[{"$type":"Tests.RecordEvent","condition":{"conditions":[{"floatValue":-1e39}]}}]}]})",
        // Reading a variable field copies its value: nested without end, it must not get there.
        R"({"states":[{"name":"Loop","events":[{"$type":"Tests.RecordEvent","amount":{"value":)" + std::string(20000, '[')
            + std::string(20000, ']') + "}}]}]}",
    };
    for (const std::string& text : unparsable) {
        // Cleared for each text, so that a message left by an earlier one cannot satisfy the
        // check.
        Platform::Console::ClearRecent();
        asset->stateJson = text;
        // The text is cut for the failure message because the nested case is over 40000 characters
        // long.
        EXPECT_FALSE(emitter->LoadData(true)) << text.substr(0, 200);
        EXPECT_THAT(ConsoleTexts(), testing::Contains(HasSubstr("Failed to Load AnimatorStates on HeroEvents.")));
        EXPECT_EQ(emitter->states().Count(), 0);
        EXPECT_TRUE(emitter->DataDict().empty());
    }
    Frames(8);
    EXPECT_TRUE(log.empty());
    emitter->dataSource.Reset();
    // A missing data source also makes the load fail.
    EXPECT_FALSE(emitter->LoadData(true));
}

TEST_F(AnimatorEventEmitter, ExtensionStatesAndVariablesAndSharedVariables)
{
    asset->variableJson = R"({"variables":[{"$type":"VarFloat","useVariable":false,"name":"power","value":2},
                                           {"$type":"VarInt","name":"hits","value":1}]})";
    extension->stateJson = States({ StateJson("Base.Other", 0, { { "ext", 0.5f } }) });
    extension->variableJson = R"({"variables":[{"$type":"VarFloat","name":"power","value":9},
                                               {"$type":"VarFloat","name":"hits","value":5},
                                               {"$type":"VarBool","name":"extra","value":true}]})";
    // Set before Load, as the extension's states and variables are merged into the emitter's while
    // loading.
    emitter->extensionData = extension.get();
    // With useVariable the event takes the emitter's variable named "power", and the 0 written
    // here is not kept. Without it, as in "own" below, the event keeps a variable of its own with
    // its own value, even under the same name.
    json shared = { { "amount", { { "$type", "VarFloat" }, { "useVariable", true }, { "name", "power" }, { "value", 0 } } } };
    json own = { { "amount", { { "useVariable", false }, { "name", "power" }, { "value", 4 } } } };
    Load({ StateJson("Base.Loop", 0, { { "a", 0.5f, false, false, shared }, { "b", 0.6f, false, false, shared },
                                       { "c", 0.7f, false, false, own } }) });
    const auto& vars = *emitter->variables();
    std::vector<std::string> kinds;
    for (const auto& v : vars.variables)
        kinds.push_back(std::string(v->KindName()) + " " + v->name);
    // Same name and type kept once; the same name with another type is added; "Owner" last.
    EXPECT_THAT(kinds, ElementsAre("VarFloat power", "VarInt hits", "VarFloat hits", "VarBool extra", "VarSceneObject Owner"));
    // The asset's value 2 stands; the extension's 9 was dropped with its duplicate.
    EXPECT_EQ(vars.GetFloat("power")->value, 2);
    auto owner = vars.GetVariable<Basalt::VarSceneObject>("Owner");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->value.Get(), hero);

    ASSERT_EQ(emitter->states().Count(), 2);
    const auto& events = *emitter->states()[0]->events;
    auto& a = static_cast<RecordEvent&>(*events[0]);
    auto& b = static_cast<RecordEvent&>(*events[1]);
    auto& c = static_cast<RecordEvent&>(*events[2]);
    // Compares the pointers, not the values: a and b hold the very object in the variable list,
    // which is why writing through a is seen through b below while c keeps its 4.
    EXPECT_EQ(a.amount, vars.GetFloat("power"));
    EXPECT_EQ(a.amount, b.amount);
    EXPECT_NE(c.amount, a.amount);
    a.amount->value = 7;
    EXPECT_EQ(b.amount->value, 7);
    EXPECT_EQ(c.amount->value, 4);

    animator->Play("Other");
    Frames(5);
    // A state that came from the extension plays like any other.
    EXPECT_THAT(log, ElementsAre("ext@0.625"));
}

TEST_F(AnimatorEventEmitter, PreloadAndLoadTemplates)
{
    asset->stateJson = States({ StateJson("Base.Loop", 0, { { "a", 0.5f }, { "off", 0.6f, false, false, { { "isEnable", false } } } }),
                                StateJson("Base.Once", 1, { { "b", 0.5f } }),
                                { { "name", "Bare" }, { "stateNameHash", 5 } } });
    // Done by hand instead of through Load, which would clear the "load" lines this test is about.
    // "off" is disabled and is not preloaded, whereas the event of Once's variant 1 is, though
    // that variant is not selected.
    emitter->dataSource = asset.get();
    ASSERT_TRUE(emitter->LoadData(true));
    EXPECT_THAT(log, ElementsAre("load a", "load b"));
    log.clear();
    Platform::Console::ClearRecent();
    const std::vector<std::string> names { "Once" };
    // Given names, LoadTemplates takes the matching states whatever their variant, here variant 1
    // of Once. The call below asks for one state by name and variant.
    emitter->LoadTemplates(&names);
    emitter->LoadTemplates("Loop", 0);
    EXPECT_THAT(log, ElementsAre("load b", "load a"));
    // Bare has no event list. It is reported although neither call asks for it, and it does not
    // stop the others from loading.
    EXPECT_THAT(ConsoleTexts(), testing::Contains(HasSubstr("LoadTemplates - event load failed. (Bare)")));
    emitter->dataSource.Reset();
    emitter->LoadData(true);
    Platform::Console::ClearRecent();
    emitter->LoadAllTemplates();
    EXPECT_THAT(ConsoleTexts(), testing::Contains(HasSubstr("event data is null!")));
}

TEST_F(AnimatorEventEmitter, SaveDataSortsDropsOwnerAndReloads)
{
    Load({ StateJson("Base.Loop", 0, { { "late", 0.75f }, { "early", 0.25f } }) });
    // Sorts the events and writes the asset's texts. "Owner" is left out of the saved variables
    // but stays in the emitter's own list.
    emitter->SaveData();
    const json saved = json::parse(asset->stateJson);
    EXPECT_EQ(saved["states"][0]["events"][0]["label"], "early");
    EXPECT_EQ(saved["states"][0]["events"][1]["label"], "late");
    EXPECT_EQ(asset->variableJson.find("Owner"), std::string::npos);
    ASSERT_TRUE(emitter->variables()->GetVariable("Owner"));
    // Sorted in place, not reloaded yet: each event still fires at its own time.
    Frames(8);
    EXPECT_THAT(log, ElementsAre("early@0.375", "late@0.875"));
    ASSERT_TRUE(emitter->LoadData(true));
    log.clear();
    Frames(8);
    // Reloading does not restart the animator, so the events come in the next loop, one second
    // after their earlier stamps.
    EXPECT_THAT(log, ElementsAre("early@1.375", "late@1.875"));
}

// The largest numbers a float holds are saved as themselves and load again.
TEST_F(AnimatorEventEmitter, NumbersAtTheEdgeOfAFloatSurviveSavingAndLoading)
{
    // The largest finite float, about 3.4e38. It must pass where the 1e39 of the unparsable cases
    // is refused.
    constexpr float most = std::numeric_limits<float>::max();
    json extra = { { "amount", { { "$type", "VarFloat" }, { "useVariable", false }, { "name", "a" }, { "value", -most } } },
        { "condition", { { "conditions", { { { "conditionParam", "Speed" }, { "conditionParamType", 1 }, { "conditionMode", 2 },
                                                { "floatValue", most } } } } } } };
    Load({ StateJson("Base.Loop", 0, { { "edge", most, false, false, extra } }) });
    emitter->SaveData();
    const json saved = json::parse(asset->stateJson);
    const json& event = saved["states"][0]["events"][0];
    EXPECT_EQ(event["normalizedTime"].get<double>(), static_cast<double>(most));
    EXPECT_EQ(event["condition"]["conditions"][0]["floatValue"].get<double>(), static_cast<double>(most));
    // A variable's value is saved in its shortest text form, 3.4028235e38, just above the float.
    EXPECT_EQ(static_cast<float>(event["amount"]["value"].get<double>()), -most);
    ASSERT_TRUE(emitter->LoadData(true));
    EXPECT_EQ(emitter->states().Count(), 1);
    const std::string first = asset->stateJson;
    emitter->SaveData();
    // Saving what was just loaded gives the same text, so repeated saves do not drift.
    EXPECT_EQ(asset->stateJson, first);
}

TEST_F(AnimatorEventEmitter, ClearAndReloadFromInsideStartDuringTheDelayPass)
{
    animator->Play("Once");
    Load({ StateJson("Base.Once", 0, { { "d1", 1.25f }, { "d2", 1.25f }, { "d3", 1.5f } }) });
    // d1 and d2 lie 0.25 s past the end of the clip and d3 0.5 s, so d1 and d2 fall due in the
    // same frame, at 1.125. The hook empties the list while the emitter is going through it; d2,
    // due right then, must not start.
    RecordEvent::s_onStart = [this](RecordEvent& evt) {
        if (evt.label == "d1") {
            emitter->ClearDelayEvent();
            emitter->LoadData(true); // destroys nothing the pass still holds
        }
    };
    Frames(8); // the pass ends: three delayed items
    int32_t index = -1;
    ASSERT_TRUE(emitter->HasDelayEvent("Once", index));
    // The second argument receives the variant of the state whose delayed event was found.
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(emitter->HasDelayEvent("Loop", index));
    Frames(8);
    // The reload preloads the new states; d2 and d3 went with the cleared list.
    EXPECT_THAT(log, ElementsAre("d1@1.125", "load d1", "load d2", "load d3"));
    EXPECT_TRUE(emitter->DelayList().empty());
    // An empty text and not an absent value: a delayed event leaves the name set but blank.
    EXPECT_EQ(emitter->firingStateName(), std::optional<std::string_view>(""));
}

// What a handler or an event changes in the middle of a window: the rest of the window reads the
// state's own list, and the next frame the data as it then is.
TEST_F(AnimatorEventEmitter, ChangesFromInsideTheWindow)
{
    struct Case {
        const char* what;
        bool onEnter; // from the handler's entry report, else from the Start of "a"
        std::function<void(AnimatorEventEmitter&)> change;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "reload from the entry report", true, [](auto& t) { t.emitter->LoadData(true); },
          { "enter Loop@0.125", "load a", "load b", "a@0.125", "b@0.125", "a@1.125", "b@1.125" } },
        { "drop from the entry report", true,
          [](auto& t) {
              // With the data source gone the load fails and leaves no states, yet both events of
              // the window in progress still fire. After it there is nothing left to fire at
              // 1.125.
              t.emitter->dataSource.Reset();
              t.emitter->LoadData(true);
          },
          { "enter Loop@0.125", "a@0.125", "b@0.125" } },
        { "reload from a Start", false, [](auto& t) { t.emitter->LoadData(true); },
          { "a@0.125", "load a", "load b", "b@0.125", "a@1.125", "load a", "load b", "b@1.125" } },
        { "the next event taken out by a Start", false,
          [](auto& t) {
              auto& list = *t.emitter->states()[0]->events;
              // "a" starts once per loop. Without this check the second start would take "a"
              // itself out of the list.
              if (list.size() == 2)
                  list.pop_back();
          },
          { "a@0.125", "a@1.125" } },
        { "the state cleared by a Start", false, [](auto& t) { t.emitter->states()[0]->Clear(); },
          { "a@0.125", "destroy a", "destroy b" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp for the test, so each case ends that engine and
        // builds another. Stamps begin again at 0.125 because they count from the start of the
        // engine, although the clock object goes on.
        TearDown();
        SetUp();
        // The handler is a fixture member that SetUp does not reset, so the hook of the case
        // before has to be removed here.
        handler.onEnter = nullptr;
        // Both events are at 0, so they share the window of the entry frame. Load also clears
        // whatever the old engine logged as it went down.
        Load({ StateJson("Base.Loop", 0, { { "a", 0.0f }, { "b", 0.0f } }) });
        bool once = false;
        if (c.onEnter) {
            emitter->set_handler(&handler);
            handler.onEnter = [&] {
                // exchange returns the old value, so the change is made at the first entry and not
                // at a later one.
                if (!std::exchange(once, true))
                    c.change(*this);
            };
        } else {
            RecordEvent::s_onStart = [&](RecordEvent& evt) {
                if (evt.label == "a")
                    c.change(*this);
            };
        }
        Frames(16);
        EXPECT_THAT(log, ElementsAreArray(c.expected));
    }
    // The hook refers to locals that end with the loop, and the handler outlives them.
    handler.onEnter = nullptr;
}

TEST_F(AnimatorEventEmitter, AnimatorDestroyedFromInsideStart)
{
    json guarded = { { "condition", { { "conditions", { { { "conditionParam", "Speed" }, { "conditionParamType", 1 },
                                                          { "conditionMode", 3 }, { "floatValue", 1 } } } } } } };
    Load({ StateJson("Base.Loop", 0, { { "a", 0.5f }, { "b", 0.5f, false, false, guarded } }) });
    RecordEvent::s_onStart = [this](RecordEvent& evt) {
        if (evt.label == "a")
            Platform::DestroyImmediate(animator);
    };
    // Two seconds cover a second loop, in which "a" would fire at 1.625 if the emitter still had
    // an animator. The fixture's animator pointer must not be used after this.
    Frames(16);
    // b's condition is tested on no animator (it holds); after that the emitter has none.
    EXPECT_THAT(log, ElementsAre("a@0.625", "b@0.625"));
    EXPECT_EQ(emitter->GetAnimator(), nullptr);
}

// Past the layers tracked inside the emitter, and a controller change that adds layers keeping
// what the first layers saw.
TEST_F(AnimatorEventEmitter, SixLayersAfterTwo)
{
    json layers = json::array();
    for (const char* name : { "Base", "L1", "L2", "L3", "L4", "L5" })
        layers.push_back({ { "name", name }, { "states", { { { "name", "Loop" }, { "clip", "Loop" } } } } });
    auto six = Platform::AnimatorController::Parse("Six", json { { "layers", layers } }.dump());
    auto two = Platform::AnimatorController::Parse("TwoLayers", TWO_LAYERS);
    ASSERT_TRUE(six && two);
    animator->SetController(*two, { &loopClip });
    // The states of L4 and L5 are loaded while the controller has just two layers. They are
    // matched by hash once those layers exist, and although all are named Loop, the layer name in
    // the path keeps their hashes apart.
    Load({ StateJson("Base.Loop", 0, { { "zero", 0.0f }, { "base", 0.5f } }),
           StateJson("L5.Loop", 0, { { "five0", 0.0f }, { "five", 0.25f } }),
           StateJson("L4.Loop", 0, { { "four", 0.75f } }) });
    Frames(2); // 0.25
    animator->SetController(*six, { &loopClip }); // every layer starts again at 0
    Frames(8);
    // Base was followed from before the change: its 0.0 is not reached again in this loop.
    EXPECT_THAT(log, ElementsAre("zero@0.125", "five0@0.375", "five@0.625", "base@0.875", "four@1.125"));
}

TEST_F(AnimatorEventEmitter, DestroyFromInsideStartClearsEveryEvent)
{
    Load({ StateJson("Base.Loop", 0, { { "boom", 0.5f }, { "after", 0.5f } }) });
    RecordEvent::s_onStart = [this](RecordEvent& evt) {
        if (evt.label == "boom")
            Platform::Destroy(hero);
    };
    Frames(8);
    // Destroy takes effect after the emitter is done with the window, so "after" still starts.
    // Each event is then destroyed once, and none fires in the frames that follow.
    EXPECT_THAT(log, ElementsAre("boom@0.625", "after@0.625", "destroy boom", "destroy after"));
}

TEST_F(AnimatorEventEmitter, TwoLayersAndCurrentDuringTheStep)
{
    std::vector<Basalt::AnimatorEventEmitter*> seen;
    // Notes the static current pointer while an event starts, the moment when an event may want to
    // know which emitter is running it.
    RecordEvent::s_onStart = [&seen](RecordEvent&) { seen.push_back(Basalt::AnimatorEventEmitter::current); };
    auto twoLayers = Platform::AnimatorController::Parse("TwoLayers", TWO_LAYERS);
    ASSERT_TRUE(twoLayers);
    animator->SetController(*twoLayers, { &loopClip });
    Load({ StateJson("Base.Loop", 0, { { "base", 0.5f } }), StateJson("Top.Wave", 0, { { "top", 0.25f } }) });
    Frames(5);
    EXPECT_THAT(log, ElementsAre("top@0.375", "base@0.625"));
    EXPECT_THAT(seen, ElementsAre(emitter, emitter));
    // The pointer is set just for the emitter's step; outside it there is no current emitter.
    EXPECT_EQ(Basalt::AnimatorEventEmitter::current, nullptr);
}

} // namespace
