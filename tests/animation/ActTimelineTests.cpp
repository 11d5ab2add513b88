// The action timeline: events of recording kinds read from JSON and driven by hand-made steps.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/act/ActObject.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <random>

using Basalt::Act::ActEvent;
using Basalt::Act::ActObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using nlohmann::json;

namespace {

// Drives an ActObject through hand-made Update steps and checks which hooks its events receive, in
// which order and at what time. The recording events write one line per hook through g_log, which
// SetUp points at the fixture's log; tests compare that log with lines worked out by hand. A test
// can also set a hook function that acts on the timeline from inside an event, to see how a walk
// copes with being changed under way. The random test replaces the hand-made expectation with a
// small model of the same rules.
std::vector<std::string>* g_log = nullptr;

// Two decimals hide float rounding, so a clock that adds 0.1f several times still prints as the
// round number a test expects. snprintf cuts a longer number to the buffer.
std::string Num(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Records its hooks as "label hook[ value]"; a test may hook any of them.
class RecordAct : public ActEvent {
public:
    std::string label;
    bool ready = true;
    static inline std::function<void(RecordAct&, const std::string& hook)> s_hook;

    void Note(const std::string& line)
    {
        if (g_log)
            g_log->push_back(label + " " + line);
        if (s_hook)
            s_hook(*this, line);
    }
    void OnLoadRes() override { Note("load"); }
    bool IsResReady() const override { return ready; }
    // The time comes from the timeline the event names, which need not be the one walking it, and
    // the event must be attached to one when it triggers.
    void OnTrigger() override { Note("trigger@" + Num(ActObj()->CurTime())); }
    void OnUpdate(float dt) override { Note("update " + Num(dt)); }
    void OnStop(bool interrupt) override { Note(interrupt ? "stop interrupt" : "stop"); }
    void OnRelease() override { Note("release"); }
    void Pause(bool isPause) override { Note(isPause ? "pause" : "resume"); }
};

// A second kind, and one derived from it, for the by-exact-type rules.
class OtherAct : public RecordAct {};
class DerivedAct final : public OtherAct {};
// Its duration is its own.
class LongAct final : public RecordAct {
public:
    // Wins over m_duration: an event triggered at 0.5 with m_duration 1 lasts until 3.5.
    float Duration() const override { return 3; }
};

// Gives each test a fresh timeline, a console with no old messages and an empty log. TearDown
// detaches the hook and the log first, while act still holds its events, so a hook that runs later
// records nothing and calls nothing belonging to the finished test.
class ActTimeline : public ::testing::Test {
public:
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    std::vector<std::string> log;
    ActObject act;

    void SetUp() override
    {
        // The path and the file under it must be in place before Log::Load. The Act section turns
        // console printing on because ConsoleTexts reads the timeline's messages from the console.
        Platform::Application::SetPersistentDataPath(dir / "persistent");
        dir.Write("persistent/log.config", "[Act]\nConsolePrinting = on\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        Platform::Console::ClearRecent();
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        Basalt::RegisterAnimationTypes();
        // Each kind is registered after its base. The fields label and ready are declared once
        // here, and the kinds derived from RecordAct are read from JSON with them too.
        Platform::TypeRegistry::Register<RecordAct, ActEvent>("Tests.RecordAct").Field("label", &RecordAct::label).Field("ready", &RecordAct::ready);
        Platform::TypeRegistry::Register<OtherAct, RecordAct>("Tests.OtherAct");
        Platform::TypeRegistry::Register<DerivedAct, OtherAct>("Tests.DerivedAct");
        Platform::TypeRegistry::Register<LongAct, RecordAct>("Tests.LongAct");
        g_log = &log;
        RecordAct::s_hook = nullptr;
    }
    void TearDown() override
    {
        RecordAct::s_hook = nullptr;
        g_log = nullptr;
        engine.reset();
        Basalt::Log::ResetFilesForTests();
        Platform::Application::SetPersistentDataPath("");
    }

    // One event's settings, filled by position in the tests, so the order of the fields matters.
    // The defaults make an enabled, interruptible event that runs from 0 to 0.5 and does not loop.
    struct Ev {
        std::string label;
        float trigger = 0;
        float duration = 0.5f;
        bool loop = false;
        bool interrupt = true;
        bool enable = true;
        const char* kind = "Tests.RecordAct";
        bool ready = true;
    };
    static std::string Text(const std::vector<Ev>& events)
    {
        // Made an array from the start, so that no events gives an empty list; a plain json value
        // would stay null. The keys below are the registered field names.
        json list = json::array();
        for (const Ev& e : events)
            list.push_back({ { "$type", e.kind }, { "label", e.label }, { "m_triggerTime", e.trigger }, { "m_duration", e.duration },
                             { "m_isLoop", e.loop }, { "m_canInterrupt", e.interrupt }, { "m_enable", e.enable }, { "ready", e.ready } });
        return json { { "events", list } }.dump();
    }
    void Load(const std::vector<Ev>& events, const Basalt::Act::ActEventTypes* ignore = nullptr)
    {
        // Init requests the resources of the events it reads, which logs a "load" line for each
        // that is not ignored. Those are dropped here, so a test's log starts with its play.
        act.Init("Slash", nullptr, Text(events), ignore);
        log.clear();
    }
    // Steps of dt until the play ends (or max steps); the seconds of steps taken.
    float RunToEnd(float dt, int max = 100)
    {
        // Counts the steps as passed in, before the play's speed is applied: three steps of 0.25
        // at speed 2 return 0.75 while CurTime reads 1.5. Returns 0 when nothing is playing.
        float total = 0;
        // The limit keeps a looping event, which does not end by time, from holding the test
        // forever.
        for (int i = 0; i < max && act.Enable(); ++i) {
            act.Update(dt);
            total += dt;
        }
        return total;
    }
    // The cast holds because the lists used here contain RecordAct or kinds derived from it. An
    // index past the end throws instead of reading outside the list.
    RecordAct& At(size_t i) { return static_cast<RecordAct&>(*act.EventList().at(i)); }
    static std::vector<std::string> ConsoleTexts()
    {
        std::vector<std::string> texts;
        for (const auto& m : Platform::Console::Recent())
            texts.push_back(m.message);
        return texts;
    }
};

TEST_F(ActTimeline, InitReadsKindsAttachesAndRequestsResourcesOfWhatIsNotIgnored)
{
    const Basalt::Act::ActEventTypes ignore = Basalt::Act::TypesOf<OtherAct>();
    act.Init("Slash", nullptr, Text({ { "a" }, { "b", 0.2f, 1, false, true, true, "Tests.OtherAct" }, { "c", 0, 0.5f, false, true, true, "Tests.DerivedAct" } }), &ignore);
    ASSERT_EQ(act.EventList().size(), 3u);
    EXPECT_EQ(act.Name(), "Slash");
    EXPECT_EQ(At(1).KindName(), "Tests.OtherAct");
    EXPECT_FLOAT_EQ(At(1).m_triggerTime, 0.2f);
    EXPECT_FALSE(At(0).IsIgnore());
    EXPECT_TRUE(At(1).IsIgnore());  // the exact type
    EXPECT_FALSE(At(2).IsIgnore()); // derived from it: not ignored
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(At(i).ActObj(), &act);
    // b is ignored, so its resources are not requested.
    EXPECT_THAT(log, ElementsAre("a load", "c load"));

    // Indented JSON that reads back to the same events.
    const std::string text = act.GetEventsString();
    EXPECT_THAT(text, HasSubstr("\n    \"events\": ["));
    // Read without the ignore set, the copy still gives the same text, so the ignore flag is not
    // part of it. Its own loads go to the shared log, which is why the log is checked before this.
    ActObject copy;
    copy.Init("Copy", nullptr, text);
    ASSERT_EQ(copy.EventList().size(), 3u);
    EXPECT_EQ(copy.GetEventsString(), text);
}

TEST_F(ActTimeline, ATextThatCannotBeUsedIsLoggedAndTheListKept)
{
    Load({ { "a" } });
    // Each text fails at a different stage: syntax, outer shape, kind, field value, element type.
    // A type that is registered but is not an act event gets the same message as an unknown one.
    const std::pair<const char*, const char*> bad[] = {
        { "{not json", "the text is not JSON" },
        { R"([{"$type":"Tests.RecordAct"}])", "the text is not an object with a list \"events\"" },
        { R"({"events":[{"$type":"Tests.Missing"}]})", "\"Tests.Missing\" is not a registered event kind" },
        { R"({"events":[{"$type":"Basalt.AnimatorEvent"}]})", "\"Basalt.AnimatorEvent\" is not a registered event kind" },
        { R"({"events":[{"$type":"Tests.RecordAct","m_duration":"long"}]})", "\"Tests.RecordAct\": field \"m_duration\" does not fit its value" },
        { R"({"events":[7]})", "an event is not an object" },
    };
    for (const auto& [text, why] : bad) {
        // Cleared for each text, so that exactly one message, the current one, must be found.
        Platform::Console::ClearRecent();
        act.Init("Broken", nullptr, text);
        ASSERT_EQ(act.EventList().size(), 1u) << text;
        EXPECT_EQ(At(0).label, "a");
        EXPECT_THAT(ConsoleTexts(), ElementsAre(HasSubstr(std::string("ActObject.Init() - Failed to read the events of \"Broken\": ") + why))) << text;
    }
    // An empty text is not an error: it keeps the list. Later tests use this to attach a timeline
    // to its events again.
    act.Init("Keep", nullptr, "");
    EXPECT_EQ(act.EventList().size(), 1u);
}

TEST_F(ActTimeline, SpeedTwoEndsAfterThreeQuartersOfASecond)
{
    Load({ { "a", 0.0f }, { "b", 1.0f } });
    int finished = 0;
    act.Play(2, [&](ActObject&) { ++finished; });
    EXPECT_FLOAT_EQ(RunToEnd(0.25f), 0.75f);
    EXPECT_FLOAT_EQ(act.CurTime(), 1.5f);
    EXPECT_EQ(finished, 1);
    // Each step moves the clock by 0.25 * 2 = 0.5. At 0.5 a triggers, updates and reaches its end
    // in one step; at 1.0 b triggers with nothing elapsed yet; at 1.5 it reaches 1.0 + 0.5 and the
    // play finishes.
    EXPECT_THAT(log, ElementsAre("a trigger@0.50", "a update 0.50", "a stop", "b trigger@1.00", "b update 0.00",
                                 "b update 0.50", "b stop"));
}

TEST_F(ActTimeline, FirstUpdateMeasuresFromTheTriggerTime)
{
    Load({ { "a", 0.3f, 1 } });
    act.Play();
    act.Update(0.2f);
    EXPECT_TRUE(log.empty());
    act.Update(0.2f);
    // The step from 0.2 to 0.4 passes the trigger time 0.3, so the first update is 0.4 - 0.3 =
    // 0.10, not the whole step. LastUpdateTime then holds the timeline's clock, not the time since
    // the trigger.
    EXPECT_THAT(log, ElementsAre("a trigger@0.40", "a update 0.10"));
    EXPECT_FLOAT_EQ(At(0).LastUpdateTime(), 0.4f);
}

TEST_F(ActTimeline, LoopingEventsHoldThePlayAndStopRespectsInterruptibility)
{
    struct Case {
        const char* name;
        bool interruptible;
        bool interrupt;
        bool endsAtOnce;
    };
    const Case cases[] = {
        { "interruptible, Stop(true)", true, true, true },
        { "not interruptible, Stop(true)", false, true, false },
        { "not interruptible, Stop(false)", false, false, true },
    };
    for (const Case& c : cases) {
        Load({ { "loop", 0, 0.5f, true, c.interruptible } });
        int finished = 0;
        act.Play(1, [&](ActObject&) { ++finished; });
        // Two seconds in all, four times the event's duration, so an event that did not loop would
        // have ended long before.
        for (int i = 0; i < 20; ++i)
            act.Update(0.1f);
        EXPECT_TRUE(act.Enable()) << c.name;
        act.Stop(c.interrupt);
        // Stop(true) stops the events but leaves the play to end in the next step, which finds
        // them all finished. Stop(false) ends it at once, so this step then does nothing.
        act.Update(0.1f);
        EXPECT_EQ(!act.Enable(), c.endsAtOnce) << c.name;
        EXPECT_EQ(finished, c.endsAtOnce ? 1 : 0) << c.name;
        act.Destroy(); // ends any play
        EXPECT_FALSE(act.Enable()) << c.name;
        // Destroy runs the callback for a play still going and not again for one that has ended,
        // so the count is 1 in all three cases.
        EXPECT_EQ(finished, 1) << c.name;
    }
}

TEST_F(ActTimeline, DisabledUnreadyAndIgnoredEventsNeverTriggerButEndByTime)
{
    const Basalt::Act::ActEventTypes ignore = Basalt::Act::TypesOf<LongAct>();
    Load({ { "off", 0, 0.5f, false, true, false }, { "unready", 0.2f, 0.5f, false, true, true, "Tests.RecordAct", false },
           { "long", 0.5f, 1, false, true, true, "Tests.LongAct" } },
         &ignore);
    EXPECT_FLOAT_EQ(act.Duration(), 3.5f); // the ignored event's own Duration counts
    act.Play();
    // "off" ends at 0.5 and "unready" at 0.7, seen by the step that reaches 0.75. The ignored
    // event counts as finished, so the play does not wait for the 3.5 that Duration reports.
    EXPECT_FLOAT_EQ(RunToEnd(0.25f), 0.75f);
    EXPECT_THAT(log, ElementsAre("off stop", "unready stop"));
    EXPECT_FALSE(At(1).HasTriggered());
    EXPECT_FALSE(At(2).HasLoadRes());
}

TEST_F(ActTimeline, FinishCallbackOnceParametersReadableInsideAndGoneAfter)
{
    Load({ { "a", 0, 0.2f } });
    auto* target = Platform::GameObject::Create("Target");
    std::vector<std::string> seen;
    act.AddParam("combo", 2);
    act.AddParam("combo", 3); // replaced
    act.TargetList().push_back(target);
    // Parameters and targets are set before Play, which keeps them. They are cleared after the
    // callback has returned, so it can still read both.
    act.Play(1, [&](ActObject& a) {
        seen.push_back("finished combo " + std::to_string(std::any_cast<int>(a.GetParam("combo"))) + " targets "
                       + std::to_string(a.TargetList().size()));
    });
    EXPECT_TRUE(act.HasParam("combo"));
    RunToEnd(0.1f);
    act.Stop(false); // after the end: nothing
    act.Update(0.1f);
    EXPECT_THAT(seen, ElementsAre("finished combo 3 targets 1"));
    EXPECT_FALSE(act.HasParam("combo"));
    EXPECT_FALSE(act.GetParam("combo").has_value());
    EXPECT_FALSE(act.GetParam("missing").has_value());
    EXPECT_TRUE(act.TargetList().empty());
}

// The finish callback is forgotten before it runs and parameters are cleared only when it did not
// start a new play: a combo chained from the callback keeps its own callback and parameters.
TEST_F(ActTimeline, ACallbackThatStartsTheNextPlayKeepsItsCallbackAndParameters)
{
    Load({ { "a", 0, 0.2f } });
    std::vector<std::string> seen;
    ActObject::FinishCallback second = [&](ActObject& a) {
        seen.push_back("second sees step " + std::to_string(std::any_cast<int>(a.GetParam("step"))));
    };
    act.AddParam("step", 1);
    act.Play(1, [&](ActObject& a) {
        seen.push_back("first sees step " + std::to_string(std::any_cast<int>(a.GetParam("step"))));
        a.AddParam("step", 2);
        a.Play(1, second);
    });
    // The limit of 3 matters: the first play ends in the second step and its callback starts the
    // next one, so Enable stays true. The third step already belongs to the second play, which is
    // stopped here halfway for the checks below.
    RunToEnd(0.1f, 3);
    EXPECT_THAT(seen, ElementsAre("first sees step 1"));
    ASSERT_TRUE(act.Enable()); // the second play runs
    EXPECT_TRUE(act.HasParam("step"));
    RunToEnd(0.1f);
    EXPECT_THAT(seen, ElementsAre("first sees step 1", "second sees step 2"));
    EXPECT_FALSE(act.HasParam("step"));
}

TEST_F(ActTimeline, StopEventsByExactTypeAndPauseReachesUnfinishedEventsOnly)
{
    Load({ { "plain", 0, 5 }, { "other", 0, 5, false, true, true, "Tests.OtherAct" }, { "derived", 0, 5, false, true, true, "Tests.DerivedAct" },
           { "short", 0, 0.1f } });
    act.StopEvents(Basalt::Act::TypesOf<OtherAct>()); // not playing: nothing
    act.Play();
    act.Update(0.2f);
    log.clear();
    act.StopEvents(Basalt::Act::TypesOf<OtherAct>());
    EXPECT_THAT(log, ElementsAre("other stop interrupt"));
    log.clear();
    act.Pause(true);
    // Two events are missing: "other" was stopped by hand just before, and "short" ended by time
    // in the step to 0.2.
    EXPECT_THAT(log, ElementsAre("plain pause", "derived pause"));
}

TEST_F(ActTimeline, DestroyReleasesEveryEventOnceAndClearsItsResourceFlag)
{
    Load({ { "a", 0, 1 }, { "b", 2, 1 } });
    act.Play();
    act.Update(0.5f);
    log.clear();
    // A hook that destroys the timeline again while it is being destroyed.
    RecordAct::s_hook = [&](RecordAct&, const std::string& hook) {
        if (hook == "stop interrupt")
            act.Destroy();
    };
    act.Destroy();
    // b waits for its trigger time 2 and has not run, yet it is stopped and released like a. The
    // nested Destroy from each stop hook adds no lines, so nothing is released twice.
    EXPECT_THAT(log, ElementsAre("a stop interrupt", "a release", "b stop interrupt", "b release"));
    EXPECT_FALSE(At(0).HasLoadRes());
    EXPECT_FALSE(act.Enable());
    // Played again: resources requested again.
    RecordAct::s_hook = nullptr;
    log.clear();
    act.Play();
    // Destroy cleared the resource flags, so Play has to ask for the resources again; without that
    // no "load" lines would appear.
    EXPECT_THAT(log, ElementsAre("a load", "b load"));
}

TEST_F(ActTimeline, HooksMayStopPauseDestroyOrReplaceTheirTimelineMidWalk)
{
    struct Case {
        const char* name;
        std::function<void(ActObject&)> action;
        std::vector<std::string> expected;
    };
    const std::string replacement = Text({ { "new", 0, 1 } });
    // The action runs inside a's trigger, before a's first update. Stop(false) stops the events
    // and then reports the finish, while Destroy reports it first; neither lets a update. Pause
    // does not cut the walk short: after both events are told, a still updates and b still
    // triggers in this step.
    const Case cases[] = {
        { "Stop(false)", [](ActObject& a) { a.Stop(false); }, { "a trigger@0.10", "a stop", "b stop", "finished" } },
        { "Destroy", [](ActObject& a) { a.Destroy(); },
          { "a trigger@0.10", "finished", "a stop interrupt", "a release", "b stop interrupt", "b release" } },
        { "Pause", [](ActObject& a) { a.Pause(true); },
          { "a trigger@0.10", "a pause", "b pause", "a update 0.10", "b trigger@0.10", "b update 0.10" } },
        { "Init with a new list", [&](ActObject& a) { a.Init("Slash", nullptr, replacement); },
          // The walk ends with the old list; the new one has not been played, so the play ends.
          { "a trigger@0.10", "new load", "a update 0.10", "finished" } },
    };
    for (const Case& c : cases) {
        Load({ { "a", 0, 1 }, { "b", 0, 1 } });
        bool once = true;
        RecordAct::s_hook = [&](RecordAct& e, const std::string& hook) {
            if (once && e.label == "a" && hook.starts_with("trigger")) {
                // Cleared before the action runs, because the action itself logs lines that come
                // back into this hook.
                once = false;
                c.action(act);
            }
        };
        act.Play(1, [&](ActObject&) { log.push_back("finished"); });
        log.clear();
        act.Update(0.1f);
        EXPECT_EQ(log, c.expected) << c.name;
        // The hook refers to this round's locals, so it must go before they do, and before Destroy
        // logs its lines.
        RecordAct::s_hook = nullptr;
        act.Destroy();
    }
}

// A step walks only the events due and running; what a hook changes meanwhile is still seen
// in that step, as a walk over the whole list would see it.
TEST_F(ActTimeline, HooksThatStartEventsOrStepOrReattachTheTimelineAreSeenInTheSameStep)
{
    struct Case {
        const char* name;
        std::function<void(ActObject&)> action; // on a's second update
        std::vector<std::string> expected;      // of the second step
    };
    const Case cases[] = {
        { "nothing", [](ActObject&) {}, { "a update 0.10", "c trigger@0.20", "c update 0.00" } },
        // b finished in the first step; started again it runs in this step, after a.
        { "Start of a finished later event", [&](ActObject&) { At(1).Start(); },
          { "a update 0.10", "b trigger@0.20", "b update 0.20", "b stop", "c trigger@0.20", "c update 0.00" } },
        { "Init keeping the list", [](ActObject& a) { a.Init("Slash", nullptr, ""); },
          { "a update 0.10", "c trigger@0.20", "c update 0.00" } },
        // The nested step walks everything at its own, later time, and the outer one ends there:
        // it would step what the nested one stepped back in time.
        { "Update", [](ActObject& a) { a.Update(0.1f); }, { "a update 0.10", "a update 0.20", "c trigger@0.30", "c update 0.10" } },
        { "Stop(true) of the rest", [](ActObject& a) { a.StopEvents(Basalt::Act::TypesOf<OtherAct>()); },
          { "a update 0.10", "c stop interrupt" } },
    };
    for (const Case& c : cases) {
        // b lasts 0.05 and is over in the first step, to 0.1. c triggers exactly where the second
        // step lands, at 0.2, so its first update is 0.00.
        Load({ { "a", 0, 1 }, { "b", 0, 0.05f }, { "c", 0.2f, 1, false, true, true, "Tests.OtherAct" } });
        int updates = 0;
        RecordAct::s_hook = [&](RecordAct& e, const std::string& hook) {
            // The second update of a falls in the second step. In the "Update" case the nested
            // step updates a a third time, which the count lets pass; otherwise it would nest
            // without end. That update reads 0.3 - 0.1 = 0.20, because a's last update time is not
            // yet moved on while its hook runs.
            if (e.label == "a" && hook.starts_with("update") && ++updates == 2)
                c.action(act);
        };
        act.Play();
        act.Update(0.1f);
        EXPECT_THAT(log, ElementsAre("a trigger@0.10", "a update 0.10", "b trigger@0.10", "b update 0.10", "b stop")) << c.name;
        log.clear();
        act.Update(0.1f);
        EXPECT_EQ(log, c.expected) << c.name;
        RecordAct::s_hook = nullptr;
        act.Destroy();
    }
}

TEST_F(ActTimeline, AnEventListedTwiceOrInTwoTimelinesEndsEachPlayOnce)
{
    auto a = std::make_shared<RecordAct>();
    a->label = "a";
    int finished = 0;
    act.Init("Twice", nullptr, std::vector<std::shared_ptr<ActEvent>> { a, a });
    log.clear();
    act.Play(1, [&](ActObject&) { ++finished; });
    act.Update(0.1f);
    act.Update(0.5f);
    // In the first step the second entry finds the event already updated to 0.1, so it adds an
    // update of 0.00. In the second step the first entry ends the event and the second passes it
    // over.
    EXPECT_THAT(log, ElementsAre("a trigger@0.10", "a update 0.10", "a update 0.00", "a update 0.50", "a stop"));
    EXPECT_FALSE(act.Enable());
    EXPECT_EQ(finished, 1);

    // Attached to a second timeline since, it reports there; the first still sees it finish.
    ActObject other;
    other.Init("Other", nullptr, std::vector<std::shared_ptr<ActEvent>> { a });
    act.Init("Once", nullptr, std::vector<std::shared_ptr<ActEvent>> { a });
    // Keeps the list but attaches its event again, so a now names other while act still has it in
    // its list.
    other.Init("Other", nullptr, "");
    ASSERT_EQ(a->ActObj(), &other);
    log.clear();
    act.Play(1, [&](ActObject&) { ++finished; });
    act.Update(0.3f);
    act.Update(0.3f);
    // (Its hooks read the clock of the timeline it names: the other one, at 0.)
    EXPECT_THAT(log, ElementsAre("a trigger@0.00", "a update 0.30", "a update 0.30", "a stop"));
    EXPECT_FALSE(act.Enable());
    EXPECT_EQ(finished, 2);
}

// A step walks a short list of the events due and running and looks at the rest only when a
// trigger time comes or an event starts again. Against a plain model of the rules — every event
// in list order, every step — over random timelines and random steps, stops, replays and
// restarts of single events, both must hook the same things in the same order.
TEST_F(ActTimeline, StepsMatchAPlainWalkOfTheRulesOverRandomPlays)
{
    // One event as the rules see it. It starts out finished because nothing runs before the first
    // Play.
    struct Model {
        float trigger, duration;
        bool loop, interrupt, enable, ready;
        bool triggered = false, finished = true;
        float last = 0;
    };
    // A fixed seed gives the same run each time with the same standard library, so the round and
    // op in a failure message can be reached again.
    std::mt19937 rng(11);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int round = 0; round < 40; ++round) {
        std::vector<Ev> specs;
        std::vector<Model> model;
        const int count = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i) {
            // Trigger times on a grid, some shared, so that steps land on them exactly too.
            const float trigger = static_cast<float>(rng() % 12) * 0.125f;
            // A duration of 0 makes the event trigger, update and stop within a single step. The
            // trigger grid of 0.125 is exact in binary, so steps of 0.125 reach trigger times
            // without rounding.
            const float duration = chance(20) ? 0 : real(0.05f, 1.2f);
            // The values in the braces are drawn left to right, so the random sequence stays in
            // step with the fields: loop, interrupt, enable.
            Ev e { "e" + std::to_string(i), trigger, duration, chance(25), chance(70), chance(90) };
            e.ready = chance(90);
            specs.push_back(e);
            model.push_back({ trigger, duration, e.loop, e.interrupt, e.enable, e.ready });
        }
        Load(specs);
        bool playing = false;
        float clock = 0, speed = 1;
        std::vector<std::string> expected;
        auto note = [&](size_t i, const std::string& what) { expected.push_back(specs[i].label + " " + what); };
        auto stopEvent = [&](size_t i, bool interrupt) {
            Model& m = model[i];
            // An event that is not interruptible resists an interrupting stop only once it has
            // triggered; while it still waits, it is stopped like the rest.
            if (m.finished || (interrupt && m.triggered && !m.interrupt))
                return;
            m.finished = true;
            note(i, interrupt ? "stop interrupt" : "stop");
        };
        auto end = [&] {
            playing = false;
            expected.push_back("finished");
        };
        for (int op = 0; op < 150; ++op) {
            const int pick = static_cast<int>(rng() % 100);
            if (pick < 70) { // a step
                const float dt = chance(30) ? 0.125f : real(0, 0.2f);
                act.Update(dt);
                // The timeline is stepped even when idle, where it must log nothing, so the
                // model's clock and events stay as they are.
                if (!playing)
                    continue;
                clock += speed * dt;
                for (size_t i = 0; i < model.size(); ++i) {
                    Model& m = model[i];
                    if (m.finished || clock < m.trigger)
                        continue;
                    if (m.ready && m.enable) {
                        if (!m.triggered) {
                            m.triggered = true;
                            note(i, "trigger@" + Num(clock));
                        }
                        // At the first update last still holds the trigger time, which gives the
                        // time since the trigger rather than since the previous step.
                        note(i, "update " + Num(clock - m.last));
                        m.last = clock;
                    }
                    // Outside the ready and enable test, so an event that never triggers still
                    // ends by time and does not hold up the play. A looping one is left for a
                    // stop.
                    if (!m.loop && clock >= m.trigger + m.duration && !m.finished) {
                        m.finished = true;
                        note(i, "stop");
                    }
                }
                // Checked only in a step: events stopped one by one, or by an interrupting stop,
                // leave the play running until the next step finds none unfinished.
                if (std::all_of(model.begin(), model.end(), [](const Model& m) { return m.finished; }))
                    end();
            } else if (pick < 78) { // the timeline stopped
                const bool interrupt = chance(60);
                act.Stop(interrupt);
                if (!playing)
                    continue;
                for (size_t i = 0; i < model.size(); ++i)
                    stopEvent(i, interrupt);
                if (!interrupt)
                    end();
            } else if (pick < 86) { // played (again)
                speed = chance(50) ? 1.0f : 2.0f;
                // Playing over a running play logs neither stops nor a finish for the old one. The
                // model therefore just resets its events and adds nothing to the expected lines.
                act.Play(speed, [&](ActObject&) { log.push_back("finished"); });
                playing = true;
                clock = 0;
                for (Model& m : model) {
                    m.triggered = false;
                    m.finished = false;
                    m.last = m.trigger;
                }
            } else { // one event stopped or started again by hand
                const size_t i = rng() % model.size();
                if (chance(50)) {
                    const bool interrupt = chance(50);
                    // A single event can be stopped whether or not the timeline plays; the play
                    // itself is not ended here.
                    At(i).Stop(interrupt);
                    stopEvent(i, interrupt);
                } else {
                    // On an idle timeline this leaves the event unfinished but starts no play, so
                    // playing is not touched and steps pass it by until Play.
                    At(i).Start();
                    model[i].triggered = false;
                    model[i].finished = false;
                    model[i].last = model[i].trigger;
                }
            }
            // Neither log is cleared within a round, so each comparison covers everything since
            // Load and a difference shows with its history.
            ASSERT_EQ(log, expected) << "round " << round << " op " << op;
            ASSERT_EQ(act.Enable(), playing) << "round " << round << " op " << op;
        }
        act.Destroy();
    }
}

TEST_F(ActTimeline, IgnoreFlagSetMarksFinishedAndCodeMadeEventsAttach)
{
    auto a = std::make_shared<RecordAct>();
    a->label = "a";
    auto b = std::make_shared<OtherAct>();
    b->label = "b";
    // The null entry is left out of the list, so two events remain.
    act.Init("Code", nullptr, std::vector<std::shared_ptr<ActEvent>> { a, nullptr, b });
    EXPECT_EQ(act.EventList().size(), 2u);
    act.Play();
    EXPECT_FALSE(a->IsFinished());
    // Setting the flag finishes the event whichever value is given, even false. With both events
    // set, the next step finds nothing left to run.
    a->SetIsIgnore(false);
    EXPECT_TRUE(a->IsFinished());
    b->SetIsIgnore(true);
    act.Update(0.1f);
    EXPECT_FALSE(act.Enable()); // everything counts as finished by its flag
    EXPECT_FLOAT_EQ(ActObject().Duration(), 0.0f);
}

TEST_F(ActTimeline, EventsThatOutliveTheirTimelineOrAreReplacedLetGoOfIt)
{
    auto kept = std::make_shared<RecordAct>();
    kept->label = "kept";
    auto dropped = std::make_shared<RecordAct>();
    dropped->label = "dropped";
    {
        ActObject local;
        local.Init("Local", nullptr, std::vector<std::shared_ptr<ActEvent>> { dropped });
        EXPECT_EQ(dropped->ActObj(), &local);
        // Replacing the list detaches the old event at once, although the test still owns it.
        local.Init("Local", nullptr, std::vector<std::shared_ptr<ActEvent>> { kept });
        EXPECT_EQ(dropped->ActObj(), nullptr);
        // Left playing, so that the timeline is destroyed in the middle of a play while the test
        // still holds its event.
        local.Play();
    }
    EXPECT_EQ(kept->ActObj(), nullptr);
    // OnStop does not read the timeline, so the event can be stopped without one; OnTrigger could
    // not run here, since it asks ActObj for the time.
    kept->Stop(true); // its timeline is gone: nothing to tell
    EXPECT_TRUE(kept->IsFinished());
}

} // namespace
